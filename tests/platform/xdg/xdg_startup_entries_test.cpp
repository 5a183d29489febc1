// XDG autostart entries read from fixture folders: the user's, two system
// folders, and the desktop the session says it is.
#include "platform/xdg/xdg_startup_entries.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

std::string entry(std::string_view keys) {
  return "[Desktop Entry]\nType=Application\nName=Programme\n" + std::string(keys);
}

class AutostartEntries : public testing::Test {
 protected:
  AutostartEntries() {
    root.write("bin/present", "#!/bin/sh\n");
    fs::permissions(root / "bin/present", fs::perms::owner_all);
    // The user's own entries.
    root.write("user/notes.desktop", entry("Exec=notes --tray\n"));
    root.write("user/off.desktop", entry("Exec=off\nHidden=true\n"));
    root.write("user/gnome-off.desktop", entry("Exec=g\nX-GNOME-Autostart-enabled=false\n"));
    root.write("user/talvo.desktop", entry("Exec=/opt/talvo/talvo --minimized\n"));
    root.write("user/readme.txt", "pas une entrée");
    root.write("user/link-less.desktop", "[Other]\nExec=x\n");
    root.write("user/script.desktop", "[Desktop Entry]\nType=Link\nURL=x\n");
    // Overrides of system entries.
    root.write("user/agent.desktop", "[Desktop Entry]\nHidden=true\n");
    // System entries; the first folder wins.
    root.write("etc1/agent.desktop", entry("Exec=/usr/bin/agent\n"));
    root.write("etc1/quoted.desktop", entry("Exec=sh -c \"echo \\\\\"a=b\\\\\" > /dev/null\"  \n"));
    root.write("etc2/quoted.desktop", entry("Exec=ignored\n"));
    root.write("etc2/kde-only.desktop", entry("Exec=k\nOnlyShowIn=KDE;\n"));
    root.write("etc2/not-here.desktop", entry("Exec=n\nNotShowIn=GNOME;Unity;\n"));
    root.write("etc2/gone.desktop", entry("Exec=gone\nTryExec=/nonexistent/gone\n"));
    root.write("etc2/tried.desktop",
               entry("Exec=tried\nTryExec=" + (root / "bin/present").string() + "\n"));
  }

  AutostartFolders folders() const {
    return {.user = root / "user",
            .system = {root / "etc1", root / "etc2"},
            .desktops = {"ubuntu", "GNOME"}};
  }

  std::vector<StartupProgram> listed() const {
    auto programs = list_startup_programs(folders());
    EXPECT_TRUE(programs) << programs.error();
    return programs.value_or(std::vector<StartupProgram>{});
  }

  StartupProgram find(std::string_view name) const {
    for (const StartupProgram& program : listed()) {
      if (program.name == name) return program;
    }
    ADD_FAILURE() << "not listed: " << name;
    return {};
  }

  test::TempFolder root;
};

TEST_F(AutostartEntries, ListsTheUsersThenTheSystemsWithTheirStates) {
  std::vector<std::string> rows;
  for (const StartupProgram& program : listed()) {
    rows.push_back(program.name + (program.system ? " HKLM " : " HKCU ") +
                   (program.enabled ? "on " : "off ") +
                   (program.for_this_desktop ? "here" : "elsewhere") + " | " + program.command);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "gnome-off HKCU off here | g",
                      "notes HKCU on here | notes --tray",
                      "off HKCU off here | off",
                      "talvo HKCU on here | /opt/talvo/talvo --minimized",
                      "agent HKLM off here | /usr/bin/agent",
                      "gone HKLM off elsewhere | gone",
                      "kde-only HKLM off elsewhere | k",
                      "not-here HKLM off elsewhere | n",
                      "quoted HKLM on here | sh -c \"echo \\\"a=b\\\" > /dev/null\"",
                      "tried HKLM on here | tried",
                  }));
  EXPECT_EQ(find("agent").file, root / "etc1" / "agent.desktop");
  EXPECT_EQ(find("notes").file, root / "user" / "notes.desktop");
}

TEST_F(AutostartEntries, WithoutADesktopOnlyShowInEntriesDoNotStart) {
  AutostartFolders none = folders();
  none.desktops.clear();
  const auto programs = list_startup_programs(none);
  ASSERT_TRUE(programs) << programs.error();
  for (const StartupProgram& program : *programs) {
    if (program.name == "kde-only") {
      EXPECT_FALSE(program.for_this_desktop);
    }
    if (program.name == "not-here") {
      EXPECT_TRUE(program.for_this_desktop);
    }
  }
}

TEST_F(AutostartEntries, MissingFoldersHoldNoEntries) {
  const auto programs = list_startup_programs(
      {.user = root / "nothing", .system = {root / "neither"}, .desktops = {}});
  ASSERT_TRUE(programs) << programs.error();
  EXPECT_TRUE(programs->empty());
}

TEST_F(AutostartEntries, AnEntryThatCannotBeReadFailsTheListing) {
  root.write("etc2/huge.desktop", entry("Comment=" + std::string(2u << 20, 'x') + "\n"));
  const auto programs = list_startup_programs(folders());
  ASSERT_FALSE(programs);
  EXPECT_EQ(programs.error(),
            (root / "etc2" / "huge.desktop").string() + " : File too large (os error 27)");
}

TEST_F(AutostartEntries, SwitchingTheUsersOwnEntryChangesItInPlace) {
  ASSERT_TRUE(switch_startup_program(find("notes"), false, folders()));
  EXPECT_EQ(test::read_file(root / "user/notes.desktop"),
            entry("Exec=notes --tray\nHidden=true\n"));
  EXPECT_FALSE(find("notes").enabled);

  ASSERT_TRUE(switch_startup_program(find("gnome-off"), true, folders()));
  EXPECT_EQ(test::read_file(root / "user/gnome-off.desktop"),
            entry("Exec=g\nX-GNOME-Autostart-enabled=true\nHidden=false\n"));
  EXPECT_TRUE(find("gnome-off").enabled);
}

TEST_F(AutostartEntries, SwitchingASystemEntryWritesTheUsersOverride) {
  const std::string system_text = test::read_file(root / "etc1/quoted.desktop");
  ASSERT_TRUE(switch_startup_program(find("quoted"), false, folders()));
  EXPECT_EQ(test::read_file(root / "user/quoted.desktop"),
            entry("Exec=sh -c \"echo \\\\\"a=b\\\\\" > /dev/null\"  \nHidden=true\n"));
  EXPECT_EQ(test::read_file(root / "etc1/quoted.desktop"), system_text);
  const StartupProgram switched = find("quoted");
  EXPECT_TRUE(switched.system);
  EXPECT_FALSE(switched.enabled);

  // An override that only hides the entry gives way to a whole copy.
  ASSERT_TRUE(switch_startup_program(find("agent"), true, folders()));
  EXPECT_EQ(test::read_file(root / "user/agent.desktop"),
            entry("Exec=/usr/bin/agent\nHidden=false\n"));
  EXPECT_TRUE(find("agent").enabled);
}

TEST_F(AutostartEntries, TheSwitchReplacesALinkAndNeverWritesThroughIt) {
  fs::remove(root / "user/notes.desktop");
  const fs::path elsewhere = root.write("elsewhere/notes.desktop", entry("Exec=notes\n"));
  fs::create_symlink(elsewhere, root / "user/notes.desktop");
  ASSERT_TRUE(switch_startup_program(find("notes"), false, folders()));
  EXPECT_FALSE(fs::is_symlink(root / "user/notes.desktop"));
  EXPECT_EQ(test::read_file(root / "user/notes.desktop"), entry("Exec=notes\nHidden=true\n"));
  EXPECT_EQ(test::read_file(elsewhere), entry("Exec=notes\n"));
  struct stat info {};
  ASSERT_EQ(::stat((root / "user/notes.desktop").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AutostartEntries, TheUsersFolderIsMadeForTheFirstOverride) {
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
            entry("Exec=/usr/bin/agent\nHidden=true\n"));
}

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
