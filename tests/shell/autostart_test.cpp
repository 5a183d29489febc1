#include "shell/autostart.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/files/file_identity.h"
#include "platform/run/process_runner.h"
#include "platform/xdg/xdg_autostart.h"
#include "shell/autostart_marker.h"
#include "shell/current_exe.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using platform::AutostartState;

// The program in a home of its own: data folder, configuration folder.
class Autostart : public testing::Test {
 protected:
  fs::path folder() const { return root / "config/autostart"; }
  fs::path entry() const { return folder() / "talvo.desktop"; }
  std::string entry_text() const { return test::read_file(entry()); }
  void write_entry(const std::string& text) const {
    root.write("config/autostart/talvo.desktop", text);
  }
  void mark_initialised() const { root.write("local/TALVO/.autostart_init", "1"); }
  std::optional<platform::FileIdentity> entry_identity() const {
    return platform::identity_of(entry());
  }

  test::TempFolder root;
  test::TempFolder outside;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment home{"HOME", (root / "home").string()};
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
  const std::string exe = current_exe_string();
};

TEST_F(Autostart, TheFirstStartWritesAPrivateEntryAndMarksItself) {
  maintain_autostart();
  EXPECT_EQ(entry_text(), platform::autostart_entry_text(exe));
  EXPECT_EQ(fs::status(entry()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::read_file(autostart_init_marker()), "1");
  EXPECT_FALSE(autostart_is_off());
  EXPECT_EQ(autostart_enabled(), true);
  // Nothing but the entry: no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(Autostart, ACurrentEntryIsLeftAsItIs) {
  maintain_autostart();
  const auto written = entry_identity();
  maintain_autostart();
  maintain_autostart();
  EXPECT_EQ(entry_identity(), written);
}

TEST_F(Autostart, AnEntryThatStartsSomethingElseIsRewritten) {
  mark_initialised();
  const std::vector<std::string> others = {"/old/place/talvo --minimized",
                                           fmt::format("\"{}\"", exe), exe + " --minimized --x",
                                           "\"unclosed --minimized"};
  for (const std::string& exec : others) {
    write_entry("[Desktop Entry]\nType=Application\nName=TALVO Antivirus\nExec=" + exec + "\n");
    EXPECT_EQ(autostart_enabled(), true) << exec;  // whatever it starts, it is there
    maintain_autostart();
    EXPECT_EQ(entry_text(), platform::autostart_entry_text(exe)) << exec;
  }
}

TEST_F(Autostart, ALinkPlantedInItsPlaceIsReplacedAndRemovedNeverFollowed) {
  mark_initialised();
  const fs::path target = outside.write("target.desktop", "keep");
  fs::create_directories(folder());
  fs::create_symlink(target, entry());
  maintain_autostart();
  EXPECT_FALSE(fs::is_symlink(entry()));
  EXPECT_EQ(entry_text(), platform::autostart_entry_text(exe));
  EXPECT_EQ(test::read_file(target), "keep");

  fs::remove(entry());
  fs::create_symlink(target, entry());
  EXPECT_EQ(set_autostart_job(false), false);
  EXPECT_FALSE(fs::exists(fs::symlink_status(entry())));
  EXPECT_EQ(test::read_file(target), "keep");
}

TEST_F(Autostart, SwitchingOffRemovesTheEntryAndLaterStartsLeaveItOff) {
  maintain_autostart();
  EXPECT_EQ(set_autostart_job(false), false);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_TRUE(autostart_is_off());
  EXPECT_EQ(test::read_file(autostart_off_marker()), "1");

  maintain_autostart();
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(autostart_enabled(), false);

  EXPECT_EQ(set_autostart_job(true), true);
  EXPECT_EQ(entry_text(), platform::autostart_entry_text(exe));
  EXPECT_FALSE(autostart_is_off());
}

TEST_F(Autostart, AnEntryRemovedOrSwitchedOffByOtherMeansIsNotRestored) {
  mark_initialised();
  maintain_autostart();
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(autostart_enabled(), false);

  for (const std::string off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=TALVO Antivirus\nExec=" + exe + " --minimized\n" +
        off + "\n";
    write_entry(text);
    EXPECT_EQ(autostart_enabled(), false) << off;
    maintain_autostart();
    EXPECT_EQ(entry_text(), text) << off;
  }
}

// XDG_CONFIG_HOME/autostart is a link to itself: nothing there can be read or
// written.
TEST_F(Autostart, FailuresGiveTheFrenchMessageAndTheFirstStartIsNotRepeated) {
  fs::create_directories(root / "config");
  fs::create_symlink("autostart", folder());
  maintain_autostart();
  EXPECT_TRUE(fs::exists(autostart_init_marker()));
  const auto on = set_autostart_job(true);
  ASSERT_FALSE(on);
  EXPECT_TRUE(on.error().starts_with("Activation du démarrage automatique impossible : "))
      << on.error();
  const auto off = set_autostart_job(false);
  ASSERT_FALSE(off);
  EXPECT_TRUE(off.error().starts_with("Désactivation impossible : ")) << off.error();
  EXPECT_FALSE(autostart_is_off());
  const auto state = autostart_enabled();
  ASSERT_FALSE(state);
  EXPECT_TRUE(state.error().starts_with("État du démarrage automatique illisible : "))
      << state.error();

  // Once the folder can be written, the next start does not switch on again:
  // the first start happened.
  fs::remove(folder());
  maintain_autostart();
  EXPECT_FALSE(fs::exists(folder()));
}

// A path that needs quoting in a desktop entry: blanks, quotes, an
// apostrophe, a backslash, a percent sign.
const std::string kOddFolder = "a b\\c\"d'e$f%g";

TEST(AutostartEntry, RoundTripsAnExecutablePathThatNeedsQuoting) {
  const test::TempFolder root;
  const std::string exe = (root / kOddFolder / "talvo").string();
  ASSERT_TRUE(platform::write_autostart_entry(root / "autostart", exe));
  const auto state = platform::read_autostart_entry(root / "autostart", exe);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state, AutostartState::current);
  EXPECT_EQ(platform::read_autostart_entry(root / "autostart", exe + " "), AutostartState::stale);
  const std::string text = test::read_file(root / "autostart/talvo.desktop");
  EXPECT_NE(text.find("\nExec=\"" + root.path().string() +
                      "/a b\\\\\\\\c\\\\\"d'e\\\\$f%%g/talvo\" --minimized\n"),
            std::string::npos)
      << text;
}

TEST(AutostartEntry, PassesDesktopFileValidate) {
  const test::TempFolder root;
  ASSERT_TRUE(platform::write_autostart_entry(root.path(), (root / kOddFolder / "talvo").string()));
  const auto checked =
      platform::run_process("desktop-file-validate", {(root / "talvo.desktop").string()});
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->exit_code, 0) << checked->standard_output << checked->standard_error;
  EXPECT_EQ(checked->standard_output + checked->standard_error, "");
}

// GLib's own reader starts what the entry names, with its one argument. (GLib
// looks the program up before it reads %% as %, so the path here holds none.)
TEST(AutostartEntry, TheDesktopsOwnLauncherStartsTheExecutableMinimized) {
  const test::TempFolder root;
  test::Standin standin;
  const fs::path exe = root / "a b\\c\"d'e$f" / "talvo";
  standin.add_program(exe);
  ASSERT_TRUE(platform::write_autostart_entry(root.path(), exe.string()));
  const auto launched = platform::run_process("gio", {"launch", (root / "talvo.desktop").string()});
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_EQ(launched->exit_code, 0) << launched->standard_error;
  EXPECT_TRUE(test::eventually([&] { return !standin.calls("talvo").empty(); }));
  EXPECT_EQ(standin.calls("talvo"), (std::vector<std::vector<std::string>>{{"--minimized"}}));
}

}  // namespace
}  // namespace talvo
