// The startup list of the optimisation page, on a fixture session: the user's
// autostart folder, one system folder and a GNOME desktop.
#include "system/startup_entries.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/outcome.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

std::string entry(std::string_view exec, std::string_view more = "") {
  return "[Desktop Entry]\nType=Application\nName=N\nExec=" + std::string(exec) + "\n" +
         std::string(more);
}

std::string entries_text(const std::vector<StartupEntry>& entries) {
  Json list = Json::array();
  for (const StartupEntry& entry : entries) list.push_back(startup_entry_to_value(entry));
  return to_compact_json(list);
}

class StartupSession : public testing::Test {
 protected:
  StartupSession() {
    root.write("config/autostart/talvo.desktop", entry("/opt/talvo/talvo --minimized"));
    root.write("config/autostart/notes.desktop", entry("notes --tray", "Hidden=true\n"));
    root.write("xdg/autostart/Agent.desktop", entry("\"/opt/Mon Agent/agent\" --quiet"));
    root.write("xdg/autostart/kde-only.desktop", entry("k", "OnlyShowIn=KDE;\n"));
  }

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
  EXPECT_EQ(list_text(),
            R"([{"name":"notes","command":"notes --tray","location":"HKCU","enabled":false,)"
            R"("can_toggle":true},)"
            R"({"name":"talvo","command":"/opt/talvo/talvo --minimized","location":"HKCU",)"
            R"("enabled":true,"can_toggle":false},)"
            R"({"name":"Agent","command":"\"/opt/Mon Agent/agent\" --quiet","location":"HKLM",)"
            R"("enabled":true,"can_toggle":true},)"
            R"({"name":"kde-only","command":"k","location":"HKLM","enabled":false,)"
            R"("can_toggle":false}])");
}

TEST_F(StartupSession, SwitchingASystemEntryOffWritesTheUsersOverride) {
  EXPECT_EQ(test::describe(toggle_startup_entry("Agent", "hKlM", false)),
            "ok:« Agent » désactivé au démarrage.");
  EXPECT_EQ(test::read_file(root / "config/autostart/Agent.desktop"),
            entry("\"/opt/Mon Agent/agent\" --quiet", "Hidden=true\n"));
  EXPECT_NE(list_text().find(R"({"name":"Agent","command":"\"/opt/Mon Agent/agent\" --quiet",)"
                             R"("location":"HKLM","enabled":false,"can_toggle":true})"),
            std::string::npos)
      << list_text();
  EXPECT_EQ(test::describe(toggle_startup_entry("Agent", "HKLM", true)),
            "ok:« Agent » réactivé au démarrage.");
  EXPECT_NE(list_text().find(R"("location":"HKLM","enabled":true)"), std::string::npos);
}

TEST_F(StartupSession, SwitchingTheUsersEntryOnChangesItsOwnFile) {
  EXPECT_EQ(test::describe(toggle_startup_entry("notes", "HKCU", true)),
            "ok:« notes » réactivé au démarrage.");
  EXPECT_EQ(test::read_file(root / "config/autostart/notes.desktop"),
            entry("notes --tray", "Hidden=false\n"));
}

TEST_F(StartupSession, AFailedWriteIsReportedAndChangesNothing) {
  fs::remove_all(root / "config/autostart");
  root.write("config/autostart", "un fichier à la place du dossier");
  EXPECT_EQ(test::describe(toggle_startup_entry("Agent", "HKLM", false)),
            "failed:Modification impossible : " + (root / "config/autostart").string() +
                " : Not a directory (os error 20)");
}

struct RefusalCase {
  std::string name;
  std::string entry;
  std::string location;
  std::string message;
};

class StartupRefusals : public StartupSession, public testing::WithParamInterface<RefusalCase> {};

TEST_P(StartupRefusals, WriteNothing) {
  EXPECT_EQ(test::describe(toggle_startup_entry(GetParam().entry, GetParam().location, false)),
            "failed:" + GetParam().message);
  EXPECT_FALSE(fs::exists(root / "config/autostart/Agent.desktop"));
  EXPECT_FALSE(fs::exists(root / "config/autostart/kde-only.desktop"));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, StartupRefusals,
    testing::Values(
        RefusalCase{"OwnEntry", "talvo", "HKCU", "TALVO Antivirus doit rester actif au démarrage."},
        RefusalCase{"OwnEntryAnyCase", "Démarrage TALVO", "HKLM",
                    "TALVO Antivirus doit rester actif au démarrage."},
        RefusalCase{"SystemNameUnderUser", "Agent", "HKCU", "Entrée de démarrage introuvable."},
        RefusalCase{"OtherCase", "agent", "HKLM", "Entrée de démarrage introuvable."},
        RefusalCase{"UnknownName", "Inconnu", "HKCU", "Entrée de démarrage introuvable."},
        RefusalCase{"NotForThisDesktop", "kde-only", "HKLM",
                    "« kde-only » ne démarre pas dans cette session : il est prévu pour un autre "
                    "bureau ou son programme est absent."}),
    test::CaseName());

}  // namespace
}  // namespace talvo
