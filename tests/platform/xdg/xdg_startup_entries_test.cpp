// XDG autostart entries read from fixture folders: the user's, two system
// folders, and the desktop the session says it is.
#include "platform/xdg/xdg_startup_entries.h"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/glib_reading.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// A desktop entry with its group header, Type=Application and Name=Programme, then the caller's
// keys. Name is what "display" reports.
std::string entry(std::string_view keys) {
  return "[Desktop Entry]\nType=Application\nName=Programme\n" + std::string(keys);
}

// One user folder and two system folders holding an entry for each state the listing
// distinguishes.
class AutostartEntries : public testing::Test {
 protected:
  AutostartEntries() {
    root.write("bin/present", "#!/bin/sh\n");
    // Owner read, write and execute, so TryExec and Exec can name a program that exists and may be
    // run.
    fs::permissions(root / "bin/present", fs::perms::owner_all);
    // The user's own entries.
    root.write("user/notes.desktop", entry("Exec=true --tray\n"));
    // Hidden=true: listed, but off.
    root.write("user/off.desktop", entry("Exec=true\nHidden=true\n"));
    // The GNOME switch set to false: listed, but off.
    root.write("user/gnome-off.desktop", entry("Exec=true\nX-GNOME-Autostart-enabled=false\n"));
    root.write("user/talvo.desktop", entry("Exec=" + present() + " --minimized\n"));
    // Not a .desktop file: absent from the listing.
    root.write("user/readme.txt", "pas une entrée");
    // No [Desktop Entry] group: absent from the listing.
    root.write("user/link-less.desktop", "[Other]\nExec=x\n");
    // Type=Link: absent from the listing.
    root.write("user/script.desktop", "[Desktop Entry]\nType=Link\nURL=x\n");
    // A user's file that only switches a system entry off.
    root.write("user/agent.desktop", "[Desktop Entry]\nHidden=true\n");
    // System entries; the first folder wins.
    root.write("etc1/agent.desktop", entry("Exec=" + present() + "\n"));
    // Doubled backslashes and two trailing blanks. The listed command has each doubled backslash
    // read as one and the blanks dropped. etc2's entry of the same name is never shown, since etc1
    // comes first.
    root.write("etc1/quoted.desktop", entry("Exec=sh -c \"echo \\\\\"a=b\\\\\" > /dev/null\"  \n"));
    root.write("etc2/quoted.desktop", entry("Exec=ignored\n"));
    // OnlyShowIn names neither of the session's desktops, so it is refused.
    root.write("etc2/kde-only.desktop", entry("Exec=true\nOnlyShowIn=KDE;\n"));
    // NotShowIn names GNOME, one of the session's desktops, so it is refused.
    root.write("etc2/not-here.desktop", entry("Exec=true\nNotShowIn=GNOME;Unity;\n"));
    // TryExec names a file that does not exist: off, with the path in the refusal.
    root.write("etc2/gone.desktop", entry("Exec=true\nTryExec=/nonexistent/gone\n"));
    root.write("etc2/tried.desktop", entry("Exec=true\nTryExec=" + present() + "\n"));
  }

  std::string present() const { return (root / "bin/present").string(); }

  // The desktop names match the colon-split XDG_CURRENT_DESKTOP in the last test of this file.
  AutostartFolders folders() const {
    return {.user = root / "user",
            .system = {root / "etc1", root / "etc2"},
            .desktops = {"ubuntu", "GNOME"}};
  }

  // A failed listing is recorded without stopping the test, and an empty vector is returned so
  // callers can still iterate.
  std::vector<StartupProgram> listed() const {
    auto programs = list_startup_programs(folders());
    EXPECT_TRUE(programs) << programs.error();
    return programs.value_or(std::vector<StartupProgram>{});
  }

  // Each call lists the folders again, so after a switch it sees the new state. When the name is
  // missing it records a failure and returns a default entry.
  StartupProgram find(std::string_view name) const {
    for (const StartupProgram& program : listed()) {
      if (program.name == name) return program;
    }
    ADD_FAILURE() << "not listed: " << name;
    return {};
  }

  test::TempFolder root;
};

// Ten rows: the user's entries by name, then the system's by name. HKCU and HKLM are only this
// test's labels for user and system. agent appears once, as a system entry switched off by the
// user's Hidden-only file.
TEST_F(AutostartEntries, ListsTheUsersThenTheSystemsWithTheirStates) {
  std::vector<std::string> rows;
  for (const StartupProgram& program : listed()) {
    rows.push_back(
        program.name + (program.system ? " HKLM " : " HKCU ") + (program.enabled ? "on" : "off") +
        (program.refusal.empty() ? "" : " (" + program.refusal + ")") + " | " + program.command);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "gnome-off HKCU off | true",
                      "notes HKCU on | true --tray",
                      "off HKCU off | true",
                      "talvo HKCU on | " + present() + " --minimized",
                      "agent HKLM off | " + present(),
                      "gone HKLM off (le programme « /nonexistent/gone » de TryExec est "
                      "introuvable) | true",
                      "kde-only HKLM off (l’entrée est réservée à d’autres bureaux (KDE)) | true",
                      "not-here HKLM off (l’entrée exclut ce bureau (GNOME)) | true",
                      "quoted HKLM on | sh -c \"echo \\\"a=b\\\" > /dev/null\"",
                      "tried HKLM on | true",
                  }));
  // agent's file is etc1's entry, not the user's file that hides it.
  EXPECT_EQ(find("agent").file, root / "etc1" / "agent.desktop");
  EXPECT_EQ(find("notes").file, root / "user" / "notes.desktop");
  EXPECT_EQ(find("notes").file_name, "notes.desktop");
  // display is the entry's Name value.
  EXPECT_EQ(find("notes").display, "Programme");
}

// With no current desktop, an OnlyShowIn entry matches nothing and is refused, while a NotShowIn
// entry excludes nothing and is not refused.
TEST_F(AutostartEntries, WithoutADesktopOnlyShowInEntriesDoNotStart) {
  AutostartFolders none = folders();
  none.desktops.clear();
  const auto programs = list_startup_programs(none);
  ASSERT_TRUE(programs) << programs.error();
  for (const StartupProgram& program : *programs) {
    if (program.name == "kde-only") {
      EXPECT_FALSE(program.refusal.empty());
    }
    if (program.name == "not-here") {
      EXPECT_TRUE(program.refusal.empty());
    }
  }
}

// Folders that do not exist give an empty list, not a failure.
TEST_F(AutostartEntries, MissingFoldersHoldNoEntries) {
  const auto programs = list_startup_programs(
      {.user = root / "nothing", .system = {root / "neither"}, .desktops = {}});
  ASSERT_TRUE(programs) << programs.error();
  EXPECT_TRUE(programs->empty());
}

// A line without '=' makes the file unreadable. It becomes one row, off, with a refusal that
// starts with a fixed text, and the other ten rows are unchanged, eleven in all.
TEST_F(AutostartEntries, AnEntryThatCannotBeReadIsOneRowThatSaysWhy) {
  root.write("etc2/broken.desktop", entry("Exec=true\njunk\n"));
  const StartupProgram broken = find("broken");
  EXPECT_FALSE(broken.enabled);
  EXPECT_TRUE(broken.refusal.starts_with("l’entrée est illisible (")) << broken.refusal;
  EXPECT_EQ(listed().size(), 11u) << "the others are listed as usual";
  EXPECT_TRUE(find("notes").enabled);
}

// Entries past the cap, a small one here: not read, and not said not to
// start, since the session reads them whole.
TEST_F(AutostartEntries, AnEntryPastTheCapIsListedUnread) {
  // A 128 KiB comment line, twice the 64 KiB cap passed below.
  const std::string padding = "Comment=" + std::string(128 * 1024, 'x') + "\n";
  root.write("etc2/huge.desktop", entry("Exec=true\n" + padding));
  root.write("user/mine.desktop", entry("Exec=true\n" + padding));
  const auto programs = list_startup_programs(folders(), 64 * 1024);
  ASSERT_TRUE(programs) << programs.error();
  std::vector<std::string> rows;
  for (const StartupProgram& program : *programs) {
    // Keeps only the rows the listing did not read.
    if (program.unread.empty()) continue;
    rows.push_back(program.name + (program.enabled ? " on " : " off ") + program.unread +
                   program.refusal);
  }
  // Both stay on with no refusal (nothing follows the unread text), and the user's row comes
  // before the system's.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "mine on l’entrée dépasse 64 Kio et n’a pas été lue ici",
                      "huge on l’entrée dépasse 64 Kio et n’a pas été lue ici",
                  }));
  // The ten usual rows plus the two unread ones.
  EXPECT_EQ(programs->size(), 12u) << "the others are listed as usual";
}

TEST_F(AutostartEntries, AFolderThatCannotBeReadFailsTheListing) {
  fs::remove_all(root / "etc2");
  // Makes etc2 a link to the relative name "etc2", that is, to itself. The folder cannot be
  // opened, so the whole listing fails with that folder's path and the system's message.
  fs::create_directory_symlink("etc2", root / "etc2");
  const auto programs = list_startup_programs(folders());
  ASSERT_FALSE(programs);
  EXPECT_EQ(programs.error(),
            (root / "etc2").string() + " : Trop de niveaux de liens symboliques (os error 40)");
}

// In the user's own file, switching off appends Hidden=true. Switching gnome-off on rewrites its
// GNOME key to true in place and appends Hidden=false.
TEST_F(AutostartEntries, SwitchingTheUsersOwnEntryChangesItInPlace) {
  ASSERT_TRUE(switch_startup_program(find("notes"), false, folders()));
  EXPECT_EQ(test::read_file(root / "user/notes.desktop"), entry("Exec=true --tray\nHidden=true\n"));
  EXPECT_FALSE(find("notes").enabled);

  ASSERT_TRUE(switch_startup_program(find("gnome-off"), true, folders()));
  EXPECT_EQ(test::read_file(root / "user/gnome-off.desktop"),
            entry("Exec=true\nX-GNOME-Autostart-enabled=true\nHidden=false\n"));
  EXPECT_TRUE(find("gnome-off").enabled);
}

// Off, the user's file of the name holds what the session needs to take it
// for an entry, and Hidden; on, it goes and the system's entry holds again.
TEST_F(AutostartEntries, SwitchingASystemEntryWritesOnlyTheSwitch) {
  // Kept so the system file can be shown to be unchanged by the switch.
  const std::string system_text = test::read_file(root / "etc1/quoted.desktop");
  ASSERT_TRUE(switch_startup_program(find("quoted"), false, folders()));
  // The user's file holds only the group, Type, Name and Hidden, with no Exec line.
  EXPECT_EQ(test::read_file(root / "user/quoted.desktop"),
            "[Desktop Entry]\nType=Application\nName=Programme\nHidden=true\n");
  EXPECT_EQ(test::read_file(root / "etc1/quoted.desktop"), system_text);
  const test::GlibReading glib = test::glib_reading(root / "user/quoted.desktop");
  EXPECT_TRUE(glib.application && glib.hidden) << glib.load_error;
  const StartupProgram switched = find("quoted");
  EXPECT_TRUE(switched.system);
  EXPECT_FALSE(switched.enabled);
  // The listing still shows the system entry's command, read from etc1.
  EXPECT_EQ(switched.command, "sh -c \"echo \\\"a=b\\\" > /dev/null\"");

  // A user's file that only switches the entry goes.
  ASSERT_TRUE(switch_startup_program(find("agent"), true, folders()));
  // agent's user file held only Hidden, so switching on removes it rather than writing
  // Hidden=false.
  EXPECT_FALSE(fs::exists(root / "user/agent.desktop"));
  EXPECT_TRUE(find("agent").enabled);
}

// A link at the user's entry is replaced by a regular file, with owner-only mode, that holds the
// target's text plus Hidden=true, while the target keeps its text.
TEST_F(AutostartEntries, TheSwitchReplacesALinkAndNeverWritesThroughIt) {
  fs::remove(root / "user/notes.desktop");
  const fs::path elsewhere = root.write("elsewhere/notes.desktop", entry("Exec=true\n"));
  fs::create_symlink(elsewhere, root / "user/notes.desktop");
  ASSERT_TRUE(switch_startup_program(find("notes"), false, folders()));
  EXPECT_FALSE(fs::is_symlink(root / "user/notes.desktop"));
  EXPECT_EQ(test::read_file(root / "user/notes.desktop"), entry("Exec=true\nHidden=true\n"));
  EXPECT_EQ(test::read_file(elsewhere), entry("Exec=true\n"));
  struct stat info {};
  // stat follows links, but after the switch the name holds a regular file, so it reads that
  // file's own mode.
  ASSERT_EQ(::stat((root / "user/notes.desktop").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A user folder that does not exist does not fail the listing. The first switch creates the nested
// folders and writes the hiding file there.
TEST_F(AutostartEntries, TheUsersFolderIsMadeForTheFirstCopy) {
  AutostartFolders fresh = folders();
  fresh.user = root / "new-home/.config/autostart";
  const auto programs = list_startup_programs(fresh);
  ASSERT_TRUE(programs) << programs.error();
  const auto agent = std::find_if(programs->begin(), programs->end(),
                                  [](const StartupProgram& one) { return one.name == "agent"; });
  ASSERT_NE(agent, programs->end());
  EXPECT_TRUE(agent->enabled);
  ASSERT_TRUE(switch_startup_program(*agent, false, fresh));
  EXPECT_EQ(test::read_file(fresh.user / "agent.desktop"),
            "[Desktop Entry]\nType=Application\nName=Programme\nHidden=true\n");
}

// Two file names that differ only in an invalid byte are listed under one shown name, yet stay two
// entries, ordered by file_name bytes (\xfe before \xff). Switching one writes only its own file.
TEST_F(AutostartEntries, FileNamesThatReadAlikeStayTwoEntries) {
  root.write("user/tw\xff.desktop", entry("Exec=true\nName=Un\n"));
  root.write("user/tw\xfe.desktop", entry("Exec=true\nName=Deux\n"));
  std::vector<StartupProgram> alike;
  for (const StartupProgram& program : listed()) {
    if (program.name == "tw\xEF\xBF\xBD") alike.push_back(program);
  }
  ASSERT_EQ(alike.size(), 2u);
  EXPECT_EQ(alike[0].file_name, "tw\xfe.desktop");
  EXPECT_EQ(alike[1].file_name, "tw\xff.desktop");
  // Switches the second entry, whose file name ends in \xff.
  ASSERT_TRUE(switch_startup_program(alike[1], false, folders()));
  EXPECT_NE(test::read_file(root / "user/tw\xff.desktop").find("Hidden=true"), std::string::npos);
  EXPECT_EQ(test::read_file(root / "user/tw\xfe.desktop").find("Hidden"), std::string::npos);
}

// A system entry far larger than any the desktop writes, as padding hides
// one: switched off for the user, GLib then reads the user's file as an
// entry that is hidden, whether this program could read the system's whole
// or not; switched on again, no user's file is left.
struct LargeEntryCase {
  std::string name;
  // A function, so the multi-megabyte text is built only when its case runs.
  std::function<std::string()> system;
  // Defaults to the program's own cap; the PastTheCap case lowers it.
  std::uint64_t cap = kStartupEntryCap;
};

void PrintTo(const LargeEntryCase& c, std::ostream* out) {
  *out << c.name;
}

// Exec plus a comment line of size 'x' characters.
std::string padded_entry(std::size_t size) {
  return entry("Exec=true --large\n# " + std::string(size, 'x') + "\n");
}

// Exec plus count distinct X-KeyN=v keys, from X-Key0 up to X-Key(count-1).
std::string entry_of_many_keys(int count) {
  std::string keys = "Exec=true --large\n";
  for (int key = 0; key < count; ++key) keys += "X-Key" + std::to_string(key) + "=v\n";
  return entry(keys);
}

// The one entry of a fixture session.
StartupProgram only_entry(const AutostartFolders& folders, std::uint64_t cap) {
  // Expects exactly one program. It returns a default entry when the listing failed or is empty,
  // so later checks fail rather than read past the end.
  const auto programs = list_startup_programs(folders, cap);
  EXPECT_TRUE(programs && programs->size() == 1u);
  return programs && !programs->empty() ? programs->front() : StartupProgram{};
}

class LargeSystemEntry : public testing::TestWithParam<LargeEntryCase> {};

// GLib starts the system file, and the program lists it on with no refusal. Off writes a user file
// that GLib reads as hidden; on removes it, and the system file still starts.
TEST_P(LargeSystemEntry, IsSwitchedOffForTheUserAndGlibReadsItHidden) {
  const test::TempFolder root;
  const fs::path system_file = root.write("etc/big.desktop", GetParam().system());
  const AutostartFolders folders{
      .user = root / "user", .system = {root / "etc"}, .desktops = {"GNOME"}};
  const std::uint64_t cap = GetParam().cap;
  ASSERT_TRUE(test::glib_reading(system_file).starts());
  const StartupProgram before = only_entry(folders, cap);
  EXPECT_TRUE(before.enabled);
  EXPECT_EQ(before.refusal, "");

  ASSERT_TRUE(switch_startup_program(before, false, folders, cap));
  const test::GlibReading user = test::glib_reading(root / "user/big.desktop");
  EXPECT_TRUE(user.application && user.hidden) << user.load_error;
  // Under 100 bytes: the user's file carries none of the system entry's padding.
  EXPECT_LT(fs::file_size(root / "user/big.desktop"), 100u);
  const StartupProgram off = only_entry(folders, cap);
  EXPECT_FALSE(off.enabled);
  EXPECT_EQ(off.unread, before.unread) << "an entry too large to show says so, off too";

  ASSERT_TRUE(switch_startup_program(off, true, folders, cap));
  EXPECT_FALSE(fs::exists(root / "user/big.desktop"));
  EXPECT_TRUE(test::glib_reading(system_file).starts());
  EXPECT_TRUE(only_entry(folders, cap).enabled);
}

// A 2 MB entry and one of 100,000 keys under the default cap, the same 2 MB entry with a 64 KiB
// cap so the program does not read it, and a 50 MiB entry past the 16 MiB that the next test's
// message names.
INSTANTIATE_TEST_SUITE_P(
    Entries, LargeSystemEntry,
    testing::Values(
        LargeEntryCase{"TwoMegabytes", [] { return padded_entry(2'000'000); }},
        LargeEntryCase{"HundredThousandKeys", [] { return entry_of_many_keys(100'000); }},
        LargeEntryCase{"PastTheCap", [] { return padded_entry(2'000'000); }, 64 * 1024},
        LargeEntryCase{"FiftyMebibytes", [] { return padded_entry(std::size_t{50} << 20); }}),
    test::CaseName());

// The user's own entry of 50 MiB, which the session reads and starts: off,
// it is set aside under a name no session reads (only "*.desktop" are
// entries), unread and unchanged; the list shows it off and too large to
// show; on, it is back under its own name.
TEST(LargeUserEntry, IsSetAsideAndComesBack) {
  const test::TempFolder root;
  const fs::path own = root.write("user/big.desktop", padded_entry(std::size_t{50} << 20));
  const std::uintmax_t size = fs::file_size(own);
  const AutostartFolders folders{.user = root / "user", .system = {}, .desktops = {"GNOME"}};
  ASSERT_TRUE(test::glib_reading(own).starts());
  // Too large to read, yet listed as on, since the session would read and start it.
  const StartupProgram before = only_entry(folders, kStartupEntryCap);
  EXPECT_TRUE(before.enabled);
  EXPECT_EQ(before.unread, "l’entrée dépasse 16 Mio et n’a pas été lue ici");

  // Off renames the file to big.desktop.talvo-off with the same size, rather than rewriting 50
  // MiB.
  ASSERT_TRUE(switch_startup_program(before, false, folders));
  EXPECT_FALSE(fs::exists(own));
  const fs::path aside = root / "user/big.desktop.talvo-off";
  ASSERT_EQ(fs::file_size(aside), size);
  // No file name ends in ".desktop", so no session takes any file left in the folder for an entry.
  for (const fs::directory_entry& file : fs::directory_iterator(root / "user")) {
    EXPECT_FALSE(file.path().native().ends_with(".desktop")) << file.path();
  }
  // The set-aside file is still listed under its entry's name, as the user's, off, pointing at the
  // renamed file.
  const StartupProgram off = only_entry(folders, kStartupEntryCap);
  EXPECT_EQ(off.name, "big");
  EXPECT_FALSE(off.system);
  EXPECT_FALSE(off.enabled);
  EXPECT_TRUE(off.set_aside);
  EXPECT_EQ(off.file, aside);
  EXPECT_EQ(off.unread, before.unread);

  // On renames it back to big.desktop, with the same size.
  ASSERT_TRUE(switch_startup_program(off, true, folders));
  EXPECT_FALSE(fs::exists(aside));
  ASSERT_EQ(fs::file_size(own), size);
  EXPECT_TRUE(test::glib_reading(own).starts());
  EXPECT_TRUE(only_entry(folders, kStartupEntryCap).enabled);
}

// The user's entry too large to read that replaces a system entry of its
// name: off, it is set aside and the system's is switched off in its place;
// on, the user's comes back.
TEST(LargeUserEntry, OverASystemEntryIsSetAsideAndTheSystemsSwitchedOff) {
  const test::TempFolder root;
  // 200,000 bytes, past the 64 KiB cap below, over a system entry of the same name.
  const fs::path own = root.write("user/agent.desktop", padded_entry(200'000));
  root.write("etc/agent.desktop", entry("Exec=true --system\n"));
  const AutostartFolders folders{
      .user = root / "user", .system = {root / "etc"}, .desktops = {"GNOME"}};
  constexpr std::uint64_t cap = 64 * 1024;
  const StartupProgram before = only_entry(folders, cap);
  // The listing reports this entry as the system's, even though the user's file of the name
  // exists.
  EXPECT_TRUE(before.system);
  EXPECT_TRUE(before.enabled);
  EXPECT_FALSE(before.unread.empty());

  // Off moves the user's file to .talvo-off unchanged, and writes at its name a small file that
  // GLib reads as a hidden application.
  ASSERT_TRUE(switch_startup_program(before, false, folders, cap));
  const test::GlibReading user = test::glib_reading(own);
  EXPECT_TRUE(user.application && user.hidden) << user.load_error;
  EXPECT_EQ(test::read_file(root / "user/agent.desktop.talvo-off"), padded_entry(200'000));
  EXPECT_FALSE(only_entry(folders, cap).enabled);

  // On restores the user's file byte for byte and removes the set-aside copy.
  ASSERT_TRUE(switch_startup_program(only_entry(folders, cap), true, folders, cap));
  EXPECT_EQ(test::read_file(own), padded_entry(200'000));
  EXPECT_FALSE(fs::exists(root / "user/agent.desktop.talvo-off"));
  EXPECT_TRUE(only_entry(folders, cap).enabled);
}

// Off, then on again: what is left in the user's folder. A system entry is
// the system's again, with no user's copy to hide its later changes, unless
// the user's file holds more than the switch or the system's own entry is
// off; the user's own entry stays, switched back.
struct OffOnCase {
  // The case's name, printed by PrintTo and used by test::CaseName.
  std::string name;
  std::string system;  // none when empty
  std::string user;    // the user's file before, none when empty
  std::string left;    // the user's file after, none when empty
};

void PrintTo(const OffOnCase& c, std::ostream* out) {
  *out << c.name;
}

class OffThenOn : public testing::TestWithParam<OffOnCase> {};

// Switches the only entry off, then on, both from a fresh listing. The user's file left must match
// "left", and GLib must start whichever file the session reads.
TEST_P(OffThenOn, LeavesNoCopyThatOnlyUndidTheSwitch) {
  const test::TempFolder root;
  const OffOnCase& c = GetParam();
  if (!c.system.empty()) root.write("etc/x.desktop", c.system);
  if (!c.user.empty()) root.write("user/x.desktop", c.user);
  const AutostartFolders folders{
      .user = root / "user", .system = {root / "etc"}, .desktops = {"GNOME"}};
  ASSERT_TRUE(switch_startup_program(only_entry(folders, kStartupEntryCap), false, folders));
  EXPECT_FALSE(only_entry(folders, kStartupEntryCap).enabled);
  ASSERT_TRUE(switch_startup_program(only_entry(folders, kStartupEntryCap), true, folders));
  EXPECT_TRUE(only_entry(folders, kStartupEntryCap).enabled);
  const fs::path user_file = root / "user/x.desktop";
  // A missing file compares as "", matching "none when empty".
  EXPECT_EQ(fs::exists(user_file) ? test::read_file(user_file) : "", c.left);
  // The session reads the user's file when there is one, else the system's.
  const fs::path read = fs::exists(user_file) ? user_file : root / "etc/x.desktop";
  EXPECT_TRUE(test::glib_reading(read).starts());
}

// A copy that differs from the system entry only by Hidden, or by comment lines, is removed. A
// copy with another command or a key of its own stays, with Hidden=false. When the system entry is
// hidden or switched off itself, the copy stays, since without it the entry would not start.
INSTANTIATE_TEST_SUITE_P(
    Entries, OffThenOn,
    testing::Values(
        OffOnCase{"SystemEntry", entry("Exec=true\n"), "", ""},
        OffOnCase{"SystemEntryWithItsSwitchOn",
                  entry("Exec=true\nX-GNOME-Autostart-enabled=true\n"), "", ""},
        OffOnCase{"CopyThatOnlyHides", entry("Exec=true\n# mine\n"),
                  entry("Exec=true\nHidden=true\n"), ""},
        OffOnCase{"CopyOfAnEarlierVersion", entry("Exec=true\n"),
                  entry("Exec=true\nHidden=false\n"), ""},
        OffOnCase{"CopyWithAnotherCommand", entry("Exec=true\n"), entry("Exec=true --mine\n"),
                  entry("Exec=true --mine\nHidden=false\n")},
        OffOnCase{"CopyWithAKeyOfItsOwn", entry("Exec=true\n"),
                  entry("Exec=true\nX-GNOME-Autostart-Delay=5\n"),
                  entry("Exec=true\nX-GNOME-Autostart-Delay=5\nHidden=false\n")},
        OffOnCase{"SystemEntryHiddenItself", entry("Exec=true\nHidden=true\n"),
                  entry("Exec=true\nHidden=false\n"), entry("Exec=true\nHidden=false\n")},
        OffOnCase{"SystemEntrySwitchedOffItself",
                  entry("Exec=true\nX-GNOME-Autostart-enabled=false\n"),
                  entry("Exec=true\nX-GNOME-Autostart-enabled=true\n"),
                  entry("Exec=true\nX-GNOME-Autostart-enabled=true\nHidden=false\n")},
        OffOnCase{"UsersOwnEntry", "", entry("Exec=true\n"), entry("Exec=true\nHidden=false\n")}),
    test::CaseName());

// A system entry off in itself, switched on: the user's copy is what starts
// it, and stays.
TEST(SystemEntryOffInItself, IsSwitchedOnByACopy) {
  // The system entry's own switch is false. Switching on writes a user copy with the switch set
  // true and Hidden=false, and that copy stays.
  const test::TempFolder root;
  root.write("etc/x.desktop", entry("Exec=true\nX-GNOME-Autostart-enabled=false\n"));
  const AutostartFolders folders{
      .user = root / "user", .system = {root / "etc"}, .desktops = {"GNOME"}};
  EXPECT_FALSE(only_entry(folders, kStartupEntryCap).enabled);
  ASSERT_TRUE(switch_startup_program(only_entry(folders, kStartupEntryCap), true, folders));
  EXPECT_EQ(test::read_file(root / "user/x.desktop"),
            entry("Exec=true\nX-GNOME-Autostart-enabled=true\nHidden=false\n"));
  EXPECT_TRUE(only_entry(folders, kStartupEntryCap).enabled);
}

// Each way our reader once read an entry otherwise than the desktop, with
// its fixture: the program's answer beside GLib's for the file the session
// reads.
struct GlibCase {
  std::string name;
  std::string user;    // the user's entry "x.desktop", none when empty
  std::string system;  // the system's entry of the same name, none when empty
  // The one current desktop name, given to both the program and GLib.
  std::string desktop;
  bool enabled;  // what both say: the session starts it
};

void PrintTo(const GlibCase& c, std::ostream* out) {
  *out << c.name;
}

class AgreesWithGlib : public testing::TestWithParam<GlibCase> {};

// The program's enabled flag must equal GLib's answer and the case's. Any reason GLib gives not to
// start the entry must come with a refusal, and when GLib loads an Exec, the command must equal
// it.
TEST_P(AgreesWithGlib, OnWhetherTheSessionStartsTheEntry) {
  const test::TempFolder root;
  const GlibCase& c = GetParam();
  if (!c.user.empty()) root.write("user/x.desktop", c.user);
  if (!c.system.empty()) root.write("etc/x.desktop", c.system);
  const auto programs = list_startup_programs(
      {.user = root / "user", .system = {root / "etc"}, .desktops = {c.desktop}});
  ASSERT_TRUE(programs) << programs.error();
  ASSERT_EQ(programs->size(), 1u);
  const StartupProgram& ours = programs->front();
  // Reads the user's file when the case has one, since a user's file of the name replaces the
  // system's whole.
  const test::GlibReading glib =
      test::glib_reading(root / (c.user.empty() ? "etc" : "user") / "x.desktop", c.desktop);

  EXPECT_EQ(ours.enabled, glib.starts()) << "GLib: " << glib.load_error;
  EXPECT_EQ(ours.enabled, c.enabled);
  // An entry the session would not start whatever its switch says why.
  if (!glib.load_error.empty() || !glib.application || !glib.shown || !glib.exec) {
    EXPECT_FALSE(ours.refusal.empty());
  }
  if (glib.exec && glib.load_error.empty()) {
    EXPECT_EQ(ours.command, *glib.exec);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disagreements, AgreesWithGlib,
    testing::Values(
        GlibCase{"HiddenOne", entry("Exec=true\nHidden=1\n"), "", "GNOME", false},
        GlibCase{"AutostartEnabledOne", entry("Exec=true\nX-GNOME-Autostart-enabled=1\n"), "",
                 "GNOME", true},
        GlibCase{"AutostartEnabledOtherWord", entry("Exec=true\nX-GNOME-Autostart-enabled=yes\n"),
                 "", "GNOME", false},
        GlibCase{"KeyGivenTwice", entry("Exec=/nonexistent/first\nExec=true --second\n"), "",
                 "GNOME", true},
        GlibCase{"UserCopyReplacesTheSystemEntryWhole", entry("Exec=true\n"),
                 entry("Exec=true\nOnlyShowIn=KDE;\n"), "GNOME", true},
        GlibCase{"UserCopyForAnotherDesktop", entry("Exec=true\nOnlyShowIn=KDE;\n"),
                 entry("Exec=true\n"), "GNOME", false},
        GlibCase{"UserCopySwitchedOffOverASystemEntrySwitchedOn",
                 entry("Exec=true\nX-GNOME-Autostart-enabled=false\n"),
                 entry("Exec=true\nX-GNOME-Autostart-enabled=true\n"), "GNOME", false},
        GlibCase{"UserCopyHiddenOverASystemEntryNotHidden", entry("Exec=true\nHidden=true\n"),
                 entry("Exec=true\nHidden=false\n"), "GNOME", false},
        GlibCase{"LineWithoutEquals", entry("Exec=true\njunk\n"), "", "GNOME", false},
        GlibCase{"KeyBeforeTheFirstGroup", "Exec=true\n" + entry(""), "", "GNOME", false},
        GlibCase{"NoType", "[Desktop Entry]\nName=Programme\nExec=true\n", "", "GNOME", false},
        GlibCase{"ExecProgramMissing", entry("Exec=/nonexistent/program\n"), "", "GNOME", false},
        GlibCase{"EscapedBackslashBeforeSemicolon", entry("Exec=true\nOnlyShowIn=A\\\\;B;\n"), "",
                 "B", true},
        GlibCase{"EscapedSemicolon", entry("Exec=true\nOnlyShowIn=A\\;B;\n"), "", "B", false}),
    test::CaseName());

// User folder: XDG_CONFIG_HOME plus /autostart. System folders: each XDG_CONFIG_DIRS item, in
// order, plus /autostart, with the relative item dropped. Desktops: XDG_CURRENT_DESKTOP split on
// colons.
TEST(SessionAutostartFolders, FollowTheXdgVariables) {
  const test::ScopedEnvironment config("XDG_CONFIG_HOME", "/home/léa/.config");
  const test::ScopedEnvironment dirs("XDG_CONFIG_DIRS", "/etc/xdg/xdg-ubuntu:relative:/etc/xdg");
  const test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  const auto folders = session_autostart_folders();
  ASSERT_TRUE(folders) << folders.error();
  EXPECT_EQ(folders->user, "/home/léa/.config/autostart");
  EXPECT_EQ(folders->system,
            (std::vector<fs::path>{"/etc/xdg/xdg-ubuntu/autostart", "/etc/xdg/autostart"}));
  EXPECT_EQ(folders->desktops, (std::vector<std::string>{"ubuntu", "GNOME"}));
}

}  // namespace
}  // namespace talvo::platform
