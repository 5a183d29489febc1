#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/admin_answer.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/paced_dpkg.h"
#include "kit/standin.h"
#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"
#include "store/history.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;

// The program's own command table, with the stand-ins as the machine.
class SystemCommands : public testing::Test {
 protected:
  SystemCommands() {
    desktop::WindowState visible;
    visible.visible = true;
    app->add_window("main", visible);
    // Every page call to "main" goes through dispatch_command with this runtime and the program's
    // table.
    app->set_call_handler(
        [this](PageCall& call) { return dispatch_command(runtime, command_table(), call); });
  }

  // Blocks until the answer arrives; the arguments must be strict JSON.
  CallAnswer call(std::string command, std::string_view arguments = "{}") {
    std::future<CallAnswer> answer =
        app->invoke(std::move(command), parse_strict_json(arguments).value(), "main");
    return test::wait_for_result(answer);
  }

  // Replaces the fixture's non-administrator answer with an administrator one for the rest of the
  // case.
  void administrator() {
    admin.reset();
    admin.emplace(true);
  }

  // A machine with one known service, on this case's session bus.
  void services_machine() {
    // One static unit, which the listing shows as not running with start mode Manual.
    auto started = test::StandinSystemd::start({{.name = "saned.service",
                                                 .description = "Partage de scanners",
                                                 .unit_file_state = "static",
                                                 .program = "/usr/sbin/saned"}});
    ASSERT_TRUE(started) << started.error();
    // Kept in the fixture so the manager stays on the bus for the whole case.
    manager = std::move(*started);
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
  test::ScopedEnvironment temp{"TEMP", root.path().string()};
  // Starts as a non-administrator answer.
  std::optional<test::ScopedAdminAnswer> admin{std::in_place, false};
  test::ScopedEnvironment system_bus{"DBUS_SYSTEM_BUS_ADDRESS", test::session_bus_address()};
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
  test::ScopedEnvironment config_dirs{"XDG_CONFIG_DIRS", (root / "xdg").string()};
  test::ScopedEnvironment data_home{"XDG_DATA_HOME", (root / "data").string()};
  test::ScopedEnvironment cache_home{"XDG_CACHE_HOME", (root / "cache").string()};
  // Declared before the runtime and application, so it is destroyed after them.
  std::unique_ptr<test::StandinSystemd> manager;
  test::Standin standin;
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

// The row's description is the program's own text for saned, not the unit's description.
TEST_F(SystemCommands, ListServicesAnswersTheRows) {
  services_machine();
  EXPECT_EQ(
      call("list_services"),
      (CallAnswer{true, R"([{"name":"saned.service","display":"Partage de scanners","description":)"
                        R"("Partage des scanners sur le réseau. Inutile sans scanner partagé.",)"
                        R"("running":false,"start_mode":"Manual","mem_mb":0,"shared":false,)"
                        R"("kind":"windows","stopped_by_talvo":false}])"}));
}

TEST_F(SystemCommands, SetServiceChangesAListedServiceAndLogsIt) {
  services_machine();
  administrator();
  // The name is matched regardless of case. Stopping writes services.json with the service under
  // its listed name and "Manual", and logs one history event.
  EXPECT_EQ(call("set_service", R"({"name":"SANED.service","stop":true})"),
            (CallAnswer{true,
                        "\"« Partage de scanners » est arrêté et ne redémarrera plus avec le "
                        "système. Vous pouvez le réactiver ici à tout moment.\""}));
  EXPECT_EQ(test::read_file(root / "TALVO" / "services.json"),
            "{\n  \"saned.service\": \"Manual\"\n}");
  ASSERT_EQ(history_load().size(), 1u);
  EXPECT_EQ(history_load()[0].title, "Service arrêté");
}

TEST_F(SystemCommands, SetServiceAnswersItsFailureText) {
  services_machine();
  // A service outside the listed ones is refused with the program's French text.
  EXPECT_EQ(call("set_service", R"({"name":"cups.service","stop":false})"),
            (CallAnswer{false, "Ce service ne peut pas être modifié par TALVO."}));
}

TEST_F(SystemCommands, SetServiceReadsStopAsAFlag) {
  // A string "true" is refused while the arguments are read, so no manager is needed.
  const CallAnswer answer = call("set_service", R"({"name":"saned.service","stop":"true"})");
  EXPECT_FALSE(answer.success);
  EXPECT_TRUE(answer.text.starts_with("invalid args `stop` for command `set_service`"))
      << answer.text;
}

TEST_F(SystemCommands, RunningServicesAnswersACount) {
  auto started = test::StandinSystemd::start(
      {{.name = "a.service", .active_state = "active"}, {.name = "b.service"}});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(call("running_services"), (CallAnswer{true, "1"}));
}

TEST_F(SystemCommands, StartupCommandsListAndSwitch) {
  // A system-wide entry under XDG_CONFIG_DIRS, listed with location HKLM.
  root.write("xdg/autostart/outil.desktop",
             "[Desktop Entry]\nType=Application\nName=Outil\nExec=sh -c true\n");
  EXPECT_EQ(call("list_startup"),
            (CallAnswer{true, R"([{"name":"outil","display":"Outil","command":"sh -c true",)"
                              R"("location":"HKLM","enabled":true,"can_toggle":true,"reason":"",)"
                              R"("key":"6f7574696c2e6465736b746f70"}])"}));
  // Switching by the row's key writes a user copy under XDG_CONFIG_HOME with Hidden=true; the
  // expected copy keeps Type and Name but drops Exec.
  EXPECT_EQ(call("set_startup",
                 R"({"name":"6f7574696c2e6465736b746f70","location":"HKLM","enable":false})"),
            (CallAnswer{true, "\"« outil » désactivé au démarrage.\""}));
  EXPECT_EQ(test::read_file(root / "config/autostart/outil.desktop"),
            "[Desktop Entry]\nType=Application\nName=Outil\nHidden=true\n");
  // The plain name under HKCU matches no entry.
  EXPECT_EQ(call("set_startup", R"({"name":"outil","location":"HKCU","enable":false})"),
            (CallAnswer{false, "Entrée de démarrage introuvable."}));
}

TEST_F(SystemCommands, MaintenanceCommandsAnswerTheirTexts) {
  // One bookmark in the recently-used list gives the first clean something to erase.
  root.write("data/recently-used.xbel",
             "<xbel version=\"1.0\">\n<bookmark href=\"file:///a\"/>\n</xbel>\n");
  // Only known repair kinds run: chkdsk is refused, while sfc starts dpkg --verify in a terminal.
  EXPECT_EQ(call("system_repair", R"({"kind":"chkdsk"})"),
            (CallAnswer{false, "Type de réparation inconnu."}));
  EXPECT_EQ(call("system_repair", R"({"kind":"sfc"})"),
            (CallAnswer{true,
                        "\"Vérification dpkg --verify lancée dans un terminal (plusieurs "
                        "minutes).\""}));
  // The first clean erases one of the two lists; the second finds nothing.
  EXPECT_EQ(call("clean_registry"),
            (CallAnswer{true,
                        "\"Historique récent effacé (1 liste sur 2 : documents récents, "
                        "miniatures).\""}));
  EXPECT_EQ(call("clean_registry"), (CallAnswer{true, "\"Historique récent : rien à effacer.\""}));
}

TEST_F(SystemCommands, TheSystemCheckTellsEachShareOfPackagesAsDpkgAnswersIt) {
  // Each `dpkg --verify` answers only when the test lets it.
  const test::PacedDpkg dpkg(root / "bin", {"alpha", "beta", "gamma"}, "beta",
                             "/usr/share/beta/changed");
  const test::ScopedSystemProgramFolders folders({root / "bin", "/usr/bin", "/bin"});
  // Collects the payload of each recorded integrity_progress event, in order.
  const auto progress = [this] {
    std::vector<std::string> told;
    for (const desktop::RecordedEvent& event : app->events()) {
      if (event.event == "integrity_progress") told.push_back(event.payload);
    }
    return told;
  };
  std::future<CallAnswer> answer =
      app->invoke("system_repair", parse_strict_json(R"({"kind":"dism"})").value(), "main");
  const std::vector<std::string> expected = {
      R"({"checked":0,"total":3,"differing":0})", R"({"checked":1,"total":3,"differing":0})",
      R"({"checked":2,"total":3,"differing":1})", R"({"checked":3,"total":3,"differing":1})"};
  // The first event, with nothing checked, arrives before any package answers.
  ASSERT_TRUE(test::eventually([&] { return progress().size() == 1; }));
  // Trace: releasing alpha gives checked 1 and differing 0, beta gives 2 and 1, gamma gives 3 and
  // 1. Before each release the command must not have answered.
  for (std::size_t share = 1; share <= 3; ++share) {
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "answered before dpkg was done";
    ASSERT_TRUE(dpkg.release()) << share;
    ASSERT_TRUE(test::eventually([&] { return progress().size() == share + 1; })) << share;
  }
  EXPECT_EQ(progress(), expected);
  // The final text counts the packages and lists each differing file.
  EXPECT_EQ(test::wait_for_result(answer),
            (CallAnswer{true,
                        "\"Paquets vérifiés : 3\\nFichiers qui diffèrent de leur paquet : "
                        "1\\n  • /usr/share/beta/changed\""}));
}

TEST_F(SystemCommands, GpuInfoAnswersTheAdaptersOfThisMachine) {
  const CallAnswer answer = call("gpu_info");
  ASSERT_TRUE(answer.success) << answer.text;
  // Any array passes, empty included, since the adapters depend on the machine running the test.
  EXPECT_TRUE(parse_strict_json(answer.text).value().is_array());
}

TEST_F(SystemCommands, QueriesThatCannotReadAnswerAFailureNotAnEmptyList) {
  // No manager on the bus: systemd does not run.
  const CallAnswer services = call("list_services");
  EXPECT_FALSE(services.success);
  EXPECT_TRUE(services.text.starts_with(
      "Lecture des services impossible : systemd ne fonctionne pas sur ce système"))
      << services.text;
  const CallAnswer count = call("running_services");
  EXPECT_FALSE(count.success);
  // The count fails with the very same text as the listing.
  EXPECT_EQ(count.text, services.text);
  // An autostart folder that cannot be listed (one bad entry is only a row).
  std::filesystem::create_directories(root / "xdg");
  // A link named autostart whose relative target is itself, so listing the folder fails with a
  // loop error.
  std::filesystem::create_directory_symlink("autostart", root / "xdg/autostart");
  const CallAnswer startup = call("list_startup");
  EXPECT_FALSE(startup.success);
  EXPECT_TRUE(startup.text.starts_with("Lecture des programmes au démarrage impossible : "))
      << startup.text;
}

}  // namespace
}  // namespace talvo
