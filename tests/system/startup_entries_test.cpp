// The startup list of the optimisation page, on a fixture session: the user's
// autostart folder, one system folder and a GNOME desktop.
#include "system/startup_entries.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/outcome.h"
#include "kit/temp_folder.h"
#include "platform/base/hex_text.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Builds a minimal desktop entry whose Name is always N, so any other listed display shows that
// the entry's own localized name was read. The extra text is appended after the Exec line.
std::string entry(std::string_view exec, std::string_view more = "") {
  return "[Desktop Entry]\nType=Application\nName=N\nExec=" + std::string(exec) + "\n" +
         std::string(more);
}

std::string entries_text(const std::vector<StartupEntry>& entries) {
  Json list = Json::array();
  for (const StartupEntry& entry : entries) list.push_back(startup_entry_to_value(entry));
  return to_compact_json(list);
}

// Entries are switched by the lower-case hex of their file name. This key stays distinct even
// where two names render the same.
std::string key_of(std::string_view file_name) {
  return platform::to_hex_lower(file_name);
}

class StartupSession : public testing::Test {
 protected:
  // The fixture holds one entry of each kind: the program's own user entry and a hidden user
  // entry. It also holds a system entry whose program path has a space and which carries a
  // Name[fr], and a system entry limited to KDE while the desktop is GNOME.
  StartupSession() {
    root.write("bin/mon agent", "#!/bin/sh\n");
    fs::permissions(root / "bin/mon agent", fs::perms::owner_all);
    root.write("config/autostart/talvo.desktop", entry("sh --minimized"));
    root.write("config/autostart/notes.desktop", entry("true --tray", "Hidden=true\n"));
    root.write("xdg/autostart/Agent.desktop",
               entry("\"" + agent() + "\" --quiet", "Name[fr]=Agent de synchro\n"));
    root.write("xdg/autostart/kde-only.desktop", entry("true", "OnlyShowIn=KDE;\n"));
  }

  std::string agent() const { return (root / "bin/mon agent").string(); }

  // Returns the list as compact JSON, or failed: plus the error, so a failure shows up in the
  // compared text.
  std::string list_text() const {
    const auto entries = list_startup_entries();
    return entries ? entries_text(*entries) : "failed:" + entries.error();
  }

  test::TempFolder root;
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
  test::ScopedEnvironment dirs{"XDG_CONFIG_DIRS", (root / "xdg").string()};
  test::ScopedEnvironment desktop{"XDG_CURRENT_DESKTOP", "GNOME"};
};

TEST_F(StartupSession, ListsTheUsersThenTheSystemsEntries) {
  // User entries come out as HKCU and system ones as HKLM, users first, and in this fixture each
  // group is in file name order. The quoted program path stays quoted in command, and talvo is
  // enabled but cannot be toggled. kde-only is off, and its reason names the other desktop.
  EXPECT_EQ(list_text(),
            R"([{"name":"notes","display":"N","command":"true --tray","location":"HKCU",)"
            R"("enabled":false,"can_toggle":true,"reason":"","key":")" +
                key_of("notes.desktop") +
                R"("},)"
                R"({"name":"talvo","display":"N","command":"sh --minimized","location":"HKCU",)"
                R"("enabled":true,"can_toggle":false,"reason":"","key":")" +
                key_of("talvo.desktop") +
                R"("},)"
                R"({"name":"Agent","display":"Agent de synchro","command":"\")" +
                agent() +
                R"(\" --quiet","location":"HKLM","enabled":true,"can_toggle":true,"reason":"",)"
                R"("key":")" +
                key_of("Agent.desktop") +
                R"("},)"
                R"({"name":"kde-only","display":"N","command":"true","location":"HKLM",)"
                R"("enabled":false,"can_toggle":false,"reason":"Ne démarre pas dans cette )"
                R"(session : l’entrée est réservée à d’autres bureaux (KDE).","key":")" +
                key_of("kde-only.desktop") + R"("}])");
}

// Off, the user's file of the name only hides the system's entry; on, it goes:
// nothing is left to hide the system's later changes.
TEST_F(StartupSession, SwitchingASystemEntryOffAndOnLeavesNoCopy) {
  // The location is matched without regard to case (hKlM here), and the key selects Agent.desktop.
  EXPECT_EQ(test::describe(toggle_startup_entry(key_of("Agent.desktop"), "hKlM", false)),
            "ok:« Agent » désactivé au démarrage.");
  // Switching a system entry off writes a user file of the same name holding only the type, the
  // display name and Hidden=true. The system file itself is left untouched.
  EXPECT_EQ(test::read_file(root / "config/autostart/Agent.desktop"),
            "[Desktop Entry]\nType=Application\nName=Agent de synchro\nHidden=true\n");
  EXPECT_NE(list_text().find(R"("display":"Agent de synchro","command":"\")" + agent() +
                             R"(\" --quiet","location":"HKLM","enabled":false,"can_toggle":true)"),
            std::string::npos)
      << list_text();
  // Switching it back on by plain name removes the user's file rather than writing Hidden=false.
  EXPECT_EQ(test::describe(toggle_startup_entry("Agent", "HKLM", true)),
            "ok:« Agent » réactivé au démarrage.");
  EXPECT_FALSE(fs::exists(root / "config/autostart/Agent.desktop"));
  EXPECT_NE(list_text().find(R"("location":"HKLM","enabled":true)"), std::string::npos);
}

TEST_F(StartupSession, SwitchingTheUsersEntryOnChangesItsOwnFile) {
  EXPECT_EQ(test::describe(toggle_startup_entry("notes", "HKCU", true)),
            "ok:« notes » réactivé au démarrage.");
  // For the user's own entry only the Hidden line changes, from true to false; Type, Name and Exec
  // are kept as they were.
  EXPECT_EQ(test::read_file(root / "config/autostart/notes.desktop"),
            entry("true --tray", "Hidden=false\n"));
}

TEST_F(StartupSession, AFailedWriteIsReportedAndChangesNothing) {
  // A plain file where the autostart folder should be makes the write fail with ENOTDIR. It is
  // reported with the path as os error 20.
  fs::remove_all(root / "config/autostart");
  root.write("config/autostart", "un fichier à la place du dossier");
  EXPECT_EQ(test::describe(toggle_startup_entry("Agent", "HKLM", false)),
            "failed:Modification impossible : " + (root / "config/autostart").string() +
                " : N’est pas un dossier (os error 20)");
}

// Only the program's own entry is kept from the switch: another whose name
// starts like it runs whatever it names.
TEST_F(StartupSession, AnEntryNamedLikeTheProgramsOwnCanBeSwitchedOff) {
  root.write("config/autostart/talvo-update-helper.desktop", entry("true"));
  // Only the exact own entry is protected: this name merely starts the same way, so it is listed
  // as toggleable.
  EXPECT_NE(list_text().find(R"({"name":"talvo-update-helper","display":"N","command":"true",)"
                             R"("location":"HKCU","enabled":true,"can_toggle":true,)"),
            std::string::npos)
      << list_text();
  EXPECT_EQ(
      test::describe(toggle_startup_entry(key_of("talvo-update-helper.desktop"), "HKCU", false)),
      "ok:« talvo-update-helper » désactivé au démarrage.");
}

TEST_F(StartupSession, NamesThatReadAlikeAreSwitchedByTheirKeys) {
  // These two file names differ only in one byte that is not valid text; their shown names may
  // match, but their keys do not.
  root.write("config/autostart/tw\xff.desktop", entry("true"));
  root.write("config/autostart/tw\xfe.desktop", entry("true"));
  const std::string list = list_text();
  EXPECT_NE(list.find(key_of("tw\xff.desktop")), std::string::npos);
  EXPECT_NE(list.find(key_of("tw\xfe.desktop")), std::string::npos);
  // The toggle by key changes only the matching file. The message shows the name as the listing
  // renders it.
  EXPECT_EQ(test::describe(toggle_startup_entry(key_of("tw\xff.desktop"), "HKCU", false)),
            "ok:« tw\xEF\xBF\xBD » désactivé au démarrage.");
  EXPECT_NE(test::read_file(root / "config/autostart/tw\xff.desktop").find("Hidden=true"),
            std::string::npos);
  // The other file keeps its exact content.
  EXPECT_EQ(test::read_file(root / "config/autostart/tw\xfe.desktop"), entry("true"));
}

// An entry too large to read here (holes, so that it takes no room) is not
// said not to start: the session reads it whole. A system one is switched
// off by a user's file that only hides it, a user's own one by setting it
// aside; off, each row says it was too large to show.
TEST_F(StartupSession, AnEntryPastTheCapIsShownAsTheSessionStartsItAndSwitchedOff) {
  const fs::path big = root.write("xdg/autostart/big.desktop", "");
  // 17 << 20 is 17,825,792 bytes, that is 17 MiB, past the 16 MiB cap. resize_file extends the
  // file with holes, so it takes almost no disk space.
  fs::resize_file(big, std::uintmax_t{17} << 20);
  const fs::path mine = root.write("config/autostart/mine.desktop", "");
  fs::resize_file(mine, std::uintmax_t{17} << 20);
  const std::string too_large = "l’entrée dépasse 16 Mio et n’a pas été lue ici.";
  // Builds the expected row for an unread entry: display equals the name, command is empty and
  // can_toggle stays true. The doubled braces are literal braces for fmt, and the bool prints as
  // true or false.
  const auto row = [&](std::string_view name, std::string_view location, bool enabled,
                       const std::string& reason) {
    return fmt::format(R"({{"name":"{0}","display":"{0}","command":"","location":"{1}",)"
                       R"("enabled":{2},"can_toggle":true,"reason":"{3}","key":"{4}"}})",
                       name, location, enabled, reason, key_of(std::string(name) + ".desktop"));
  };
  const std::string starts = "Démarre avec la session sauf si son contenu l’exclut : " + too_large;
  // Unread entries are shown as starting, since the session reads the whole file and only its
  // content could exclude it.
  EXPECT_NE(list_text().find(row("big", "HKLM", true, starts)), std::string::npos) << list_text();
  EXPECT_NE(list_text().find(row("mine", "HKCU", true, starts)), std::string::npos) << list_text();

  EXPECT_EQ(test::describe(toggle_startup_entry("big", "HKLM", false)),
            "ok:« big » désactivé au démarrage.");
  // The system entry is hidden the same way Agent was, with Name taken from the file name since
  // nothing of the file was read.
  EXPECT_EQ(test::read_file(root / "config/autostart/big.desktop"),
            "[Desktop Entry]\nType=Application\nName=big\nHidden=true\n");
  EXPECT_EQ(test::describe(toggle_startup_entry("mine", "HKCU", false)),
            "ok:« mine » désactivé au démarrage.");
  // The user's own oversized file is not rewritten but renamed with the .talvo-off suffix, keeping
  // all 17 MiB.
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_EQ(fs::file_size(root / "config/autostart/mine.desktop.talvo-off"),
            std::uintmax_t{17} << 20);
  const std::string shown = "Trop grande pour être affichée : " + too_large;
  EXPECT_NE(list_text().find(row("big", "HKLM", false, shown)), std::string::npos) << list_text();
  EXPECT_NE(list_text().find(row("mine", "HKCU", false,
                                 shown + " Mise de côté sous le nom « mine.desktop.talvo-off », "
                                         "que la session ne lit pas.")),
            std::string::npos)
      << list_text();

  // On again, the hiding file goes away and the system file keeps its size; the renamed user file
  // is then moved back whole.
  EXPECT_EQ(test::describe(toggle_startup_entry("big", "HKLM", true)),
            "ok:« big » réactivé au démarrage.");
  EXPECT_FALSE(fs::exists(root / "config/autostart/big.desktop"));
  EXPECT_EQ(fs::file_size(big), std::uintmax_t{17} << 20);
  EXPECT_EQ(test::describe(toggle_startup_entry("mine", "HKCU", true)),
            "ok:« mine » réactivé au démarrage.");
  EXPECT_EQ(fs::file_size(mine), std::uintmax_t{17} << 20);
  EXPECT_NE(list_text().find(row("mine", "HKCU", true, starts)), std::string::npos) << list_text();
}

struct RefusalCase {
  std::string name;
  std::string entry;
  std::string location;
  std::string message;
};

class StartupRefusals : public StartupSession, public testing::WithParamInterface<RefusalCase> {};

// Every refusal must fail with its own message and leave no file for Agent or kde-only in the
// user's autostart folder.
TEST_P(StartupRefusals, WriteNothing) {
  EXPECT_EQ(test::describe(toggle_startup_entry(GetParam().entry, GetParam().location, false)),
            "failed:" + GetParam().message);
  EXPECT_FALSE(fs::exists(root / "config/autostart/Agent.desktop"));
  EXPECT_FALSE(fs::exists(root / "config/autostart/kde-only.desktop"));
}

// The own entry is refused by name or by key, whatever location is given. Other names are found
// only under their own location and in exact case, so Agent under HKCU and agent both fail. The
// KDE-only entry is refused with its reason.
INSTANTIATE_TEST_SUITE_P(
    Entries, StartupRefusals,
    testing::Values(
        RefusalCase{"OwnEntry", "talvo", "HKCU", "TALVO Antivirus doit rester actif au démarrage."},
        RefusalCase{"OwnEntryByKey", key_of("talvo.desktop"), "HKLM",
                    "TALVO Antivirus doit rester actif au démarrage."},
        RefusalCase{"OtherNameWithTheProductWord", "Démarrage TALVO", "HKLM",
                    "Entrée de démarrage introuvable."},
        RefusalCase{"SystemNameUnderUser", "Agent", "HKCU", "Entrée de démarrage introuvable."},
        RefusalCase{"OtherCase", "agent", "HKLM", "Entrée de démarrage introuvable."},
        RefusalCase{"UnknownName", "Inconnu", "HKCU", "Entrée de démarrage introuvable."},
        RefusalCase{"NotForThisDesktop", "kde-only", "HKLM",
                    "« kde-only » ne démarre pas dans cette session : l’entrée est réservée à "
                    "d’autres bureaux (KDE)."}),
    test::CaseName());

}  // namespace
}  // namespace talvo
