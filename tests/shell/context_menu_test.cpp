#include "shell/context_menu.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/files/file_identity.h"
#include "platform/run/process_runner.h"
#include "platform/xdg/desktop_entry.h"
#include "platform/xdg/file_manager_actions.h"
#include "shell/current_exe.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

// The ScopedEnvironment members are declared after root, so root exists when their values are
// built from its path.
class ContextMenu : public testing::Test {
 protected:
  // Where register_context_menu keeps the executable it last registered; cases compare it with exe
  // or seed it to pick a branch.
  fs::path marker() const { return root / "local/TALVO/.shellmenu_exe"; }
  fs::path script() const { return root / "data/nautilus/scripts/Analyser avec TALVO Antivirus"; }
  fs::path service_menu() const { return root / "data/kio/servicemenus/talvo-scan.desktop"; }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment home{"HOME", (root / "home").string()};
  test::ScopedEnvironment data{"XDG_DATA_HOME", (root / "data").string()};
  // The running binary's own path stands for the executable both actions must start.
  const std::string exe = current_exe_string();
};

TEST_F(ContextMenu, TheFirstStartWritesBothActionsThenRemembersThePath) {
  register_context_menu();
  EXPECT_EQ(test::read_file(script()), platform::nautilus_script_text(exe));
  EXPECT_EQ(test::read_file(service_menu()), platform::kde_service_menu_text(exe));
  for (const fs::path& action : {script(), service_menu()}) {
    // owner_all alone: the owner may read, write and run each action, and group and others get
    // nothing.
    EXPECT_EQ(fs::status(action).permissions(), fs::perms::owner_all) << action;
  }
  // The marker holds exactly exe, with no newline after it.
  EXPECT_EQ(test::read_file(marker()), exe);

  // Removed by hand: a start with the same executable costs one marker read.
  fs::remove(script());
  // The marker already names exe, so nothing is rewritten and the removed script stays gone.
  register_context_menu();
  EXPECT_FALSE(fs::exists(script()));
}

TEST_F(ContextMenu, AMarkerWithBlanksAroundThePathIsCurrent) {
  // Leading blanks and a trailing CR LF are trimmed before the comparison, so this marker matches
  // and nothing is written.
  root.write("local/TALVO/.shellmenu_exe", "  " + exe + "\r\n");
  register_context_menu();
  EXPECT_FALSE(fs::exists(script()));
}

TEST_F(ContextMenu, AMarkerInAnotherLetterCaseWritesAgain) {
  std::string other = exe;
  // Upper-casing every byte gives a path that differs only in case; the comparison keeps case, so
  // both actions are written again and the marker takes the exact path.
  for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  root.write("local/TALVO/.shellmenu_exe", other);
  register_context_menu();
  EXPECT_TRUE(fs::exists(service_menu()));
  EXPECT_EQ(test::read_file(marker()), exe);
}

TEST_F(ContextMenu, AFailedActionStopsTheRestAndKeepsTheOldMarker) {
  root.write("local/TALVO/.shellmenu_exe", "/old/talvo");
  // A plain file where the nautilus folder must be makes the script write fail.
  root.write("data/nautilus", "not a folder");
  register_context_menu();
  // The script's failure keeps the service menu from being written, and the marker keeps the old
  // path, so the next start tries again.
  EXPECT_FALSE(fs::exists(service_menu()));
  EXPECT_EQ(test::read_file(marker()), "/old/talvo");
}

TEST_F(ContextMenu, ALinkInAnActionsPlaceIsReplacedNeverFollowed) {
  const test::TempFolder outside;
  const fs::path target = outside.write("target", "keep");
  fs::create_directories(script().parent_path());
  fs::create_symlink(target, script());
  register_context_menu();
  EXPECT_FALSE(fs::is_symlink(script()));
  // The link itself was replaced by a regular file; the file it pointed at still reads keep.
  EXPECT_EQ(test::read_file(target), "keep");
}

// The folder names a user may meet: blanks, quotes, a leading dash, bytes that
// are not UTF-8.
const std::vector<std::string> kOddNames = {"Mes documents", "l'été \"2024\"", "-n", "caf\xE9 \xFF",
                                            "a\\b $HOME *"};

class NautilusScript : public testing::Test {
 protected:
  NautilusScript() {
    standin.add_program(exe);
    EXPECT_TRUE(platform::register_file_manager_actions(root / "data", exe.string()));
    fs::create_directories(open_folder);
  }

  // Runs the script as Nautilus does: the chosen names as arguments, the open
  // folder as working folder. Answers what reached the program.
  Calls run(const std::vector<std::string>& chosen) {
    // env -C sets the working folder before the script starts; the script is given by its full
    // path.
    std::vector<std::string> command = {"-C", open_folder.string(),
                                        (root / "data/nautilus/scripts/Analyser avec TALVO "
                                                "Antivirus")
                                            .string()};
    command.insert(command.end(), chosen.begin(), chosen.end());
    const auto ran = platform::run_process("env", command);
    // A failed start or a non-zero exit is reported with the runner's error or the script's
    // standard error.
    EXPECT_TRUE(ran && ran->exit_code == 0) << (ran ? ran->standard_error : ran.error());
    // Calls pile up across runs within one case, one argument list per start, so a case can index
    // the i-th run.
    return standin.calls("talvo");
  }

  test::TempFolder root;
  test::Standin standin;
  // Quotes and a space in the executable path require the script to quote it when starting it.
  const fs::path exe = root / "l'app \"TALVO\"" / "talvo";
  const fs::path open_folder = root / "ouvert";
};

TEST_F(NautilusScript, HandsTheFirstChosenFolderWhole) {
  for (const std::string& name : kOddNames) fs::create_directories(open_folder / name);
  // Run i hands the i-th odd name followed by autre; the i-th call must name only that first
  // folder, joined to the open folder.
  for (std::size_t i = 0; i < kOddNames.size(); ++i) {
    // A relative name lies in the open folder.
    EXPECT_EQ(run({kOddNames[i], "autre"}).at(i),
              (std::vector<std::string>{"--scan", (open_folder / kOddNames[i]).string()}))
        << kOddNames[i];
  }
  const std::string absolute = (open_folder / kOddNames[1]).string();
  // An absolute choice is passed as it stands, not joined to the open folder.
  EXPECT_EQ(run({absolute}).back(), (std::vector<std::string>{"--scan", absolute}));
}

// A file is scanned itself, not the folder it lies in.
TEST_F(NautilusScript, HandsAChosenFileItself) {
  root.write("ouvert/fichier.txt", "x");
  root.write("ouvert/-n.txt", "x");
  fs::create_directories(open_folder / "dossier");
  // A file chosen first gives exactly one call, for the file itself.
  EXPECT_EQ(run({"fichier.txt", "dossier"}),
            (Calls{{"--scan", (open_folder / "fichier.txt").string()}}));
  // A name with a leading dash reaches talvo as a path, not as an option.
  EXPECT_EQ(run({"-n.txt"}).back(),
            (std::vector<std::string>{"--scan", (open_folder / "-n.txt").string()}));
}

TEST_F(NautilusScript, WithNothingChosenHandsTheOpenFolder) {
  EXPECT_EQ(run({}), (Calls{{"--scan", open_folder.string()}}));
}

TEST(KdeServiceMenu, StartsTheExecutableWithTheFolderInPlaceOfItsFieldCode) {
  // Quotes, a backslash and a percent sign in the path exercise every kind of escaping the Exec
  // line needs.
  const std::string exe = "/opt/l'app \"TALVO\"\\100%/talvo";
  const std::string text = platform::kde_service_menu_text(exe);
  const auto entry = platform::DesktopEntry::read(text);
  ASSERT_TRUE(entry) << entry.error();
  // Read back, the Exec line gives the exact path as one argument, and %f stays a field code.
  EXPECT_EQ(entry->exec_arguments(), (std::vector<std::string>{exe, "--scan", "%f"}));
  // The action KDE offers runs the same line.
  EXPECT_EQ(entry->text("Exec", "Desktop Action talvoScan"), entry->text("Exec"));
  // The action is offered for folders only.
  EXPECT_EQ(entry->text("MimeType"), "inode/directory;");
  EXPECT_EQ(entry->text("Actions"), "talvoScan;");
}

TEST(KdeServiceMenu, PassesDesktopFileValidate) {
  const test::TempFolder root;
  ASSERT_TRUE(platform::register_file_manager_actions(root.path(), "/opt/a b/talvo"));
  const auto checked = platform::run_process(
      "desktop-file-validate", {(root / "kio/servicemenus/talvo-scan.desktop").string()});
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->exit_code, 0) << checked->standard_output << checked->standard_error;
  // Any output fails the case, even with exit code 0, so warnings count too.
  EXPECT_EQ(checked->standard_output + checked->standard_error, "");
}

}  // namespace
}  // namespace talvo
