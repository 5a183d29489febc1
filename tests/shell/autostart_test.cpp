/*
 * Tests how the program keeps its desktop autostart entry: maintain_autostart at each start,
 * set_autostart_job for the user's switch and autostart_enabled for reading. The platform
 * functions that write, read and refuse entries are checked against desktop-file-validate, gio
 * launch and a GLib reading of the same file. The fixture points LOCALAPPDATA, HOME and
 * XDG_CONFIG_HOME into a temporary root. The entry therefore lands at
 * config/autostart/talvo.desktop and the markers below local/TALVO. The first start writes the
 * entry and an init marker. Later starts only refresh an entry that is present and on, and never
 * restore one that was removed or switched off.
 */
#include "shell/autostart.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/glib_reading.h"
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
  // Writes the marker a first start leaves behind, so maintain_autostart behaves as on any later
  // start.
  void mark_initialised() const { root.write("local/TALVO/.autostart_init", "1"); }
  std::string exe_name() const { return fs::path(exe).filename().native(); }
  std::optional<platform::FileIdentity> entry_identity() const {
    return platform::identity_of(entry());
  }

  // The environment members are built after `root`, so each variable is set from a folder path
  // that already exists.
  test::TempFolder root;
  test::TempFolder outside;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment home{"HOME", (root / "home").string()};
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
  const std::string exe = current_exe_string();
};

// After a first start the entry holds exactly autostart_entry_text(exe) with owner-only read and
// write permission. The init marker holds "1", the switch does not read as off, and the entry is
// the only file in its folder.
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

// The entry's file identity is unchanged after two more starts, so a current entry is not
// rewritten.
TEST_F(Autostart, ACurrentEntryIsLeftAsItIs) {
  maintain_autostart();
  const auto written = entry_identity();
  maintain_autostart();
  maintain_autostart();
  EXPECT_EQ(entry_identity(), written);
}

// Each of these Exec lines reads as enabled yet is replaced by the current text: an old path, the
// quoted exe without --minimized, an extra argument, and an unclosed quote.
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

// A symlink in the entry's place is replaced by a regular file and its target keeps "keep".
// Switching off removes the link itself, which symlink_status shows, and the target stays
// untouched.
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

// Switching off removes the entry and writes an off marker holding "1". Later starts keep it off,
// and switching on again rewrites the entry and clears the off state.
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

// With the init marker present, a missing entry is not created. An entry with Hidden=true or
// X-GNOME-Autostart-enabled=false reads as off, and the next start leaves its text byte for byte.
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
  // The autostart folder is a link to itself, so every read and write inside it fails.
  fs::create_directories(root / "config");
  fs::create_symlink("autostart", folder());
  maintain_autostart();
  // The init marker is written even though the entry could not be.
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
  // Cuts the odd name at the '%', so the first executable's path needs quoting but can still be
  // started.
  const std::string quoted_folder = kOddFolder.substr(0, kOddFolder.find('%'));
  const std::string exe = root.write(quoted_folder + "/talvo", "#!/bin/sh\n").string();
  fs::permissions(exe, fs::perms::owner_all);
  ASSERT_TRUE(platform::write_autostart_entry(root / "autostart", exe));
  const auto state = platform::read_autostart_entry(root / "autostart", exe);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state, AutostartState::current);
  // An entry written for one path reads as stale for any other path, here the same path with a
  // trailing blank.
  EXPECT_EQ(platform::read_autostart_entry(root / "autostart", exe + " "), AutostartState::stale);

  // A percent sign is written %%, which GLib looks the program up with as it
  // stands: the session cannot start such a path, so it never reads current.
  const std::string odd = root.write(kOddFolder + "/talvo", "#!/bin/sh\n").string();
  fs::permissions(odd, fs::perms::owner_all);
  ASSERT_TRUE(platform::write_autostart_entry(root / "odd", odd));
  const std::string text = test::read_file(root / "odd/talvo.desktop");
  // Inside the quoted Exec value each backslash of the path becomes four. A quote and a '$' each
  // get two backslashes before them, and the '%' is doubled.
  EXPECT_NE(text.find("\nExec=\"" + root.path().string() +
                      "/a b\\\\\\\\c\\\\\"d'e\\\\$f%%g/talvo\" --minimized\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(platform::read_autostart_entry(root / "odd", odd), AutostartState::stale);
}

// The entry passes only if the validator exits 0 and prints nothing at all, warnings included.
TEST(AutostartEntry, PassesDesktopFileValidate) {
  const test::TempFolder root;
  ASSERT_TRUE(platform::write_autostart_entry(root.path(), (root / kOddFolder / "talvo").string()));
  const auto checked =
      platform::run_process("desktop-file-validate", {(root / "talvo.desktop").string()});
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->exit_code, 0) << checked->standard_output << checked->standard_error;
  EXPECT_EQ(checked->standard_output + checked->standard_error, "");
}

// GLib's own reader starts what the entry names, with its one argument.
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

// The program's own entry read back as the session reads it, beside GLib's
// own answer for the same file: a program the session cannot start from its
// entry never reads as started.
struct OwnEntryCase {
  std::string name;
  std::string folder;    // where the executable lies, below the test's folder
  std::string switches;  // lines laid over the written entry
  AutostartState state;
};

// Gives each parametrised case its name in gtest output.
void PrintTo(const OwnEntryCase& c, std::ostream* out) {
  *out << c.name;
}

class OwnEntryAgreesWithGlib : public testing::TestWithParam<OwnEntryCase> {};

TEST_P(OwnEntryAgreesWithGlib, OnWhetherTheSessionStartsTheProgram) {
  const test::TempFolder root;
  const fs::path exe = root / GetParam().folder / "talvo";
  root.write((fs::path(GetParam().folder) / "talvo").native(), "#!/bin/sh\n");
  fs::permissions(exe, fs::perms::owner_all);
  ASSERT_TRUE(platform::write_autostart_entry(root / "autostart", exe.native()));
  const fs::path entry = root / "autostart" / "talvo.desktop";
  if (!GetParam().switches.empty()) {
    // Lines from `switches` are appended after the entry as written.
    root.write("autostart/talvo.desktop", test::read_file(entry) + GetParam().switches);
  }

  const auto state = platform::read_autostart_entry(root / "autostart", exe.native());
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state, GetParam().state);
  // The entry reads as current exactly when GLib's reading of the file would start it.
  EXPECT_EQ(*state == AutostartState::current, test::glib_reading(entry).starts());
}

// A '%' in the path or a path that is not valid UTF-8 reads as stale. Hidden=1 reads as absent.
// X-GNOME-Autostart-enabled=1 reads as current, but the value "yes" reads as absent.
INSTANTIATE_TEST_SUITE_P(
    Disagreements, OwnEntryAgreesWithGlib,
    testing::Values(OwnEntryCase{"PathThatNeedsQuoting", "a b\\c\"d'e$f", "",
                                 AutostartState::current},
                    OwnEntryCase{"PercentInThePath", "100%", "", AutostartState::stale},
                    OwnEntryCase{"PathNotUtf8", "caf\xE9", "", AutostartState::stale},
                    OwnEntryCase{"HiddenOne", "bin", "Hidden=1\n", AutostartState::absent},
                    OwnEntryCase{"AutostartEnabledOne", "bin", "X-GNOME-Autostart-enabled=1\n",
                                 AutostartState::current},
                    OwnEntryCase{"AutostartEnabledOtherWord", "bin",
                                 "X-GNOME-Autostart-enabled=yes\n", AutostartState::absent}),
    test::CaseName());

TEST(AutostartRefusal, SaysWhyTheSessionCannotStartThePath) {
  const test::TempFolder root;
  // A plain startable path gets no refusal. A '%' path is reported with its '%' doubled, as it
  // appears in Exec. A path that is not valid UTF-8 gets the unreadable-Exec message.
  EXPECT_EQ(platform::autostart_refusal("/bin/sh"), std::nullopt);
  EXPECT_EQ(platform::autostart_refusal((root / "100%/talvo").native()),
            "le programme « " + (root / "100%%/talvo").native() + " » est introuvable");
  const auto not_utf8 = platform::autostart_refusal((root / "caf\xE9/talvo").native());
  ASSERT_TRUE(not_utf8);
  EXPECT_TRUE(not_utf8->starts_with("la ligne Exec est illisible (")) << *not_utf8;
}

// The switch of a program kept where the session cannot start it from: this
// test program, started again from a folder whose name holds a %, runs the
// case below in a home of its own.
TEST_F(Autostart, AProgramTheSessionCannotStartIsNeverSwitchedOn) {
  const fs::path odd = outside / "100%" / exe_name();
  fs::create_directories(odd.parent_path());
  std::error_code linked;
  // Hard-links the test program into the odd folder and copies it there if the link cannot be
  // made.
  fs::create_hard_link(exe, odd, linked);
  if (linked) fs::copy_file(exe, odd);
  const test::ScopedEnvironment temp("TMPDIR", outside.path().native());
  const auto ran = platform::run_process(odd.native(), {"--gtest_filter=AutostartFromAnOddPath.*"});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->exit_code, 0) << ran->standard_output << ran->standard_error;
  // Requires one passing test and no skipped test, so the odd-path case really ran in the child
  // process instead of skipping.
  EXPECT_NE(ran->standard_output.find("[  PASSED  ] 1 test"), std::string::npos)
      << ran->standard_output;
  EXPECT_EQ(ran->standard_output.find("SKIPPED"), std::string::npos) << ran->standard_output;
}

class AutostartFromAnOddPath : public Autostart {};

// Played by this test program started from a folder whose name holds a %.
TEST_F(AutostartFromAnOddPath, SaysWhyAndReadsNotOn) {
  // In the ordinary run the executable is not below a "100%" folder, so this case skips itself.
  if (exe.find("/100%/") == std::string::npos) GTEST_SKIP() << "only run from the odd folder";
  // Built from the path with its '%' doubled: the executable's grandparent folder, then "100%%",
  // then the executable's name.
  const std::string refusal =
      "La session ne peut pas lancer ce programme : le programme « " +
      std::string(fs::path(exe).parent_path().parent_path() / "100%%" / exe_name()) +
      " » est introuvable.";
  // Switching on is refused with that message and no entry is left. An entry written directly for
  // the same path reads as the same refusal, and switching off still removes it.
  EXPECT_EQ(set_autostart_job(true), std::unexpected(refusal));
  EXPECT_FALSE(fs::exists(entry()));

  // An entry written for it before reads as what it is, never as on.
  ASSERT_TRUE(platform::write_autostart_entry(folder(), exe));
  EXPECT_EQ(autostart_enabled(), std::unexpected(refusal));
  EXPECT_EQ(set_autostart_job(false), false);
  EXPECT_FALSE(fs::exists(entry()));
}

}  // namespace
}  // namespace talvo
