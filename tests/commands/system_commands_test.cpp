#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/admin_answer.h"
#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"
#include "store/history.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;

constexpr std::string_view kServices =
    R"([{"Name":"Fax","DisplayName":"Télécopie","State":"Stopped","StartMode":"Manual",)"
    R"("ProcessId":0,"PathName":"C:\\Windows\\system32\\fxssvc.exe","Description":"x"}])";

// The program's own command table, with the stand-ins as the machine.
class SystemCommands : public testing::Test {
 protected:
  SystemCommands() {
    desktop::WindowState visible;
    visible.visible = true;
    app->add_window("main", visible);
    app->set_call_handler(
        [this](PageCall& call) { return dispatch_command(runtime, command_table(), call); });
  }

  CallAnswer call(std::string command, std::string_view arguments = "{}") {
    std::future<CallAnswer> answer =
        app->invoke(std::move(command), parse_strict_json(arguments).value(), "main");
    return test::wait_for_result(answer);
  }

  void administrator() {
    admin.reset();
    admin.emplace(true);
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
  test::ScopedEnvironment temp{"TEMP", root.path().string()};
  std::optional<test::ScopedAdminAnswer> admin{std::in_place, false};
  test::Standin standin;
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

TEST_F(SystemCommands, ListServicesAnswersTheRows) {
  standin.answer("powershell", {.stdout_bytes = std::string(kServices), .match = "Win32_Service"});
  EXPECT_EQ(
      call("list_services"),
      (CallAnswer{true, R"([{"name":"Fax","display":"Télécopie","description":"Envoi et )"
                        R"(réception de fax.","running":false,"start_mode":"Manual","mem_mb":0,)"
                        R"("shared":false,"kind":"windows","stopped_by_talvo":false}])"}));
}

TEST_F(SystemCommands, SetServiceChangesAListedServiceAndLogsIt) {
  administrator();
  standin.answer("powershell", {.stdout_bytes = std::string(kServices), .match = "Win32_Service"});
  EXPECT_EQ(call("set_service", R"({"name":"fax","stop":true})"),
            (CallAnswer{true,
                        "\"« Télécopie » est arrêté et ne redémarrera plus avec Windows. "
                        "Vous pouvez le réactiver ici à tout moment.\""}));
  EXPECT_EQ(test::read_file(root / "TALVO" / "services.json"), R"({"Fax":"Manual"})");
  ASSERT_EQ(history_load().size(), 1u);
  EXPECT_EQ(history_load()[0].title, "Service arrêté");
}

TEST_F(SystemCommands, SetServiceAnswersItsFailureText) {
  EXPECT_EQ(call("set_service", R"({"name":"Fax","stop":false})"),
            (CallAnswer{false, "Ce service ne peut pas être modifié par TALVO."}));
}

TEST_F(SystemCommands, SetServiceReadsStopAsAFlag) {
  const CallAnswer answer = call("set_service", R"({"name":"Fax","stop":"true"})");
  EXPECT_FALSE(answer.success);
  EXPECT_TRUE(answer.text.starts_with("invalid args `stop` for command `set_service`"))
      << answer.text;
  EXPECT_TRUE(standin.calls("powershell").empty());
}

TEST_F(SystemCommands, RunningServicesAnswersACount) {
  standin.answer("powershell", {.stdout_bytes = "42\r\n"});
  EXPECT_EQ(call("running_services"), (CallAnswer{true, "42"}));
}

TEST_F(SystemCommands, StartupCommandsListAndSwitch) {
  standin.answer("powershell",
                 {.stdout_bytes = "Outil||C:\\o.exe||HKCU||True\r\n", .match = "foreach"});
  EXPECT_EQ(call("list_startup"),
            (CallAnswer{true, R"([{"name":"Outil","command":"C:\\o.exe","location":"HKCU",)"
                              R"("enabled":true,"can_toggle":true}])"}));
  EXPECT_EQ(call("set_startup", R"({"name":"Outil","location":"HKCU","enable":false})"),
            (CallAnswer{true, "\"« Outil » désactivé au démarrage.\""}));
  EXPECT_EQ(call("set_startup", R"({"name":"Outil","location":"HKLM","enable":false})"),
            (CallAnswer{false, "Cette entrée de démarrage ne peut pas être modifiée par TALVO."}));
}

TEST_F(SystemCommands, MaintenanceCommandsAnswerTheirTexts) {
  administrator();
  standin.answer("DISM", {.stdout_bytes = "Aucun endommagement détecté.\r\n"});
  standin.answer("powershell", {.stdout_bytes = "Rapport\r\n", .match = "Optimize-Volume"});
  EXPECT_EQ(call("system_repair", R"({"kind":"dism"})"),
            (CallAnswer{true, "\"Aucun endommagement détecté.\""}));
  EXPECT_EQ(call("system_repair", R"({"kind":"chkdsk"})"),
            (CallAnswer{false, "Type de réparation inconnu."}));
  EXPECT_EQ(call("clean_registry"), (CallAnswer{true, "\"Historique Windows : rien à effacer.\""}));
  EXPECT_EQ(call("defrag_analyze"), (CallAnswer{true, "\"Rapport\""}));
}

TEST_F(SystemCommands, GpuInfoAnswersTheAdapters) {
  standin.answer("powershell", {.stdout_bytes = "Carte|1.2|1073741824\r\n"});
  EXPECT_EQ(call("gpu_info"),
            (CallAnswer{true, R"([{"name":"Carte","driver":"1.2","vram_mb":1024}])"}));
}

TEST_F(SystemCommands, QueriesAnswerEmptyWithoutPowerShell) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path{"PATH", empty.path().string()};
  EXPECT_EQ(call("list_services"), (CallAnswer{true, "[]"}));
  EXPECT_EQ(call("list_startup"), (CallAnswer{true, "[]"}));
  EXPECT_EQ(call("gpu_info"), (CallAnswer{true, "[]"}));
  EXPECT_EQ(call("running_services"), (CallAnswer{true, "0"}));
}

}  // namespace
}  // namespace talvo
