/*
 * Drives the program's real command table through a headless application window: each test sends a
 * page call by command name with JSON arguments and checks the answer the dispatcher returns. The
 * fixture points LOCALAPPDATA, HOME and the XDG folders into a temporary folder before the runtime
 * and application exist, so every file the commands touch lands there. The cases cover several
 * commands. The process snapshot and kill commands run against probe processes the test starts.
 * The others are the dashboard record, the update check against a local update server, and the
 * autostart switch, including a folder that cannot be read.
 */
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/environment.h"
#include "kit/probe_process.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "kit/update_server.h"
#include "kit/wait.h"
#include "platform/proc/process_table.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;

// The program's own table over a data folder, a PowerShell and an update
// service of the test's own.
class ShellServiceCommands : public testing::Test {
 protected:
  // Every page call sent to the "main" window goes through dispatch_command with this fixture's
  // runtime and the program's command table, which is how the tests reach the real commands.
  ShellServiceCommands() {
    app->add_window("main");
    app->set_call_handler(
        [this](PageCall& call) { return dispatch_command(runtime, command_table(), call); });
  }

  // Blocks until the application answers; the arguments text must be valid strict JSON for the
  // call to be made at all.
  CallAnswer call(std::string command, std::string_view arguments = "{}") {
    std::future<CallAnswer> answer =
        app->invoke(std::move(command), parse_strict_json(arguments).value(), "main");
    return test::wait_for_result(answer);
  }

  // Records a test failure with the answer's text when the call failed, and turns unparsable text
  // into a default Json so the caller's lookups still run.
  Json value_of(const CallAnswer& answer) const {
    EXPECT_TRUE(answer.success) << answer.text;
    return parse_strict_json(answer.text).value_or(Json());
  }

  // Members are built in declaration order, so the folder and the environment overrides exist
  // before the runtime and application are created, and are undone only after those two are
  // destroyed.
  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment home{"HOME", (root / "home").string()};
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
  test::ScopedEnvironment data{"XDG_DATA_HOME", (root / "data").string()};
  test::Standin standin;
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

TEST_F(ShellServiceCommands, SystemSnapshotListsAProcessOfTheTestWithItsMemory) {
  // The test's own process id in the name keeps probes of separate test runs from matching each
  // other.
  const std::string name = "listed-probe-" + std::to_string(platform::own_process_id());
  test::ProbeProcess probe(name);
  ASSERT_TRUE(probe.wait_until_listed());
  // A limit far above any process count keeps the probe from being cut off the list.
  const Json snapshot = value_of(call("system_snapshot", R"({"limit":100000})"));
  EXPECT_GT(snapshot["total_mem_mb"].get<std::uint64_t>(), 0u);
  bool found = false;
  for (const Json& row : snapshot["processes"]) {
    if (row["name"] == name) {
      found = true;
      EXPECT_GE(row["mem_mb"].get<std::uint64_t>(), 1u);
    }
  }
  EXPECT_TRUE(found);
  // Without a limit the snapshot lists at most 8 processes; a negative limit is refused outright.
  EXPECT_LE(value_of(call("system_snapshot")).at("processes").size(), 8u);
  EXPECT_FALSE(call("system_snapshot", R"({"limit":-1})").success);
}

TEST_F(ShellServiceCommands, KillProcessStopsTheTestsProcessAndOnlyIt) {
  const std::string name = "killed-probe-" + std::to_string(platform::own_process_id());
  test::ProbeProcess probe(name);
  test::ProbeProcess bystander(name + "-bystander");
  // The bystander's name starts with the probe's name, so a command that also killed it would be
  // matching by prefix.
  ASSERT_TRUE(probe.wait_until_listed() && bystander.wait_until_listed());
  EXPECT_EQ(call("kill_process", R"({"name":")" + name + R"("})"),
            (CallAnswer{true, R"({"killed":1,"allowed":true,"message":"1 processus « )" + name +
                                  R"( » terminé."})"}));
  // 128 + 9 is the status of a process ended by signal 9 in the shell's convention, so the probe
  // was killed rather than exiting by itself.
  EXPECT_EQ(probe.wait_for_exit(std::chrono::seconds(30)), 128 + 9);
  // A zero-length wait that yields no status means the bystander is still running.
  EXPECT_EQ(bystander.wait_for_exit(std::chrono::milliseconds(0)), std::nullopt);
}

TEST_F(ShellServiceCommands, KillProcessRefusesProtectedAndMalformedNames) {
  // A protected name is answered as a successful call with allowed false and killed 0. An empty
  // name and a path are likewise not allowed, and a call without a name fails argument reading.
  EXPECT_EQ(call("kill_process", R"({"name":"Explorer.EXE"})"),
            (CallAnswer{true, R"({"killed":0,"allowed":false,"message":"« Explorer.EXE » est un )"
                              R"(processus système protégé."})"}));
  EXPECT_EQ(value_of(call("kill_process", R"({"name":""})"))["allowed"], false);
  EXPECT_EQ(value_of(call("kill_process", R"({"name":"/usr/bin/sleep"})"))["allowed"], false);
  EXPECT_FALSE(call("kill_process").success);
}

TEST_F(ShellServiceCommands, GetDashboardAnswersTheScoreTheDriveWatcherAndTheRules) {
  const Json stats = value_of(call("get_dashboard"));
  // Never scanned and real-time protection not running yet: both penalties.
  const std::uint32_t load = stats["mem_percent"].get<std::uint32_t>();
  // Worked example: mem_percent 85 gives a base of 96, so the expected score is 96 - 12 - 35 = 49;
  // at 95 the base is 92 and the score 45.
  const std::uint32_t base = load <= 80 ? 100 : load <= 90 ? 96 : 92;
  EXPECT_EQ(stats["score"], base - 12 - 35);
  EXPECT_EQ(stats["last_scan_label"], "Jamais");
  EXPECT_EQ(stats["db_status"], "À jour");
  EXPECT_GT(stats["rules_count"].get<std::uint32_t>(), 0u);
  // After the record's own fields, in this order.
  std::vector<std::string> trailing;
  // Takes the last three keys in the order the parsed record iterates them.
  for (auto field = std::prev(stats.end(), 3); field != stats.end(); ++field) {
    trailing.push_back(field.key());
  }
  EXPECT_EQ(trailing, (std::vector<std::string>{"drive_watch_active", "rules_compiled",
                                                "threats_unhandled"}));
  EXPECT_EQ(stats["drive_watch_active"], false);
  EXPECT_EQ(stats["rules_compiled"], true);
  EXPECT_EQ(stats["threats_unhandled"], 0);
}

TEST_F(ShellServiceCommands, CheckUpdatesAnswersTheServicesRecord) {
  test::UpdateServer server(
      {.body = R"({"latest_version":"1.0.9","current_is_outdated":true,"release_notes":"",)"
               R"("mandatory":false})"});
  // The update check reads its service address from TALVO_API_BASE, here the local server, for the
  // rest of this case.
  const test::ScopedEnvironment base("TALVO_API_BASE", server.base_address());
  // The answer carries the server's fields plus current_version, a status and a French message
  // built from latest_version.
  EXPECT_EQ(
      call("check_updates"),
      (CallAnswer{true, R"({"available":true,"current_version":"1.0.7",)"
                        R"("latest_version":"1.0.9","mandatory":false,"release_notes":"",)"
                        R"("status":"update_available","message":"Version 1.0.9 disponible."})"}));
}

TEST_F(ShellServiceCommands, AutostartCommandsAnswerTheStateReadBack) {
  EXPECT_EQ(call("get_autostart"), (CallAnswer{true, "false"}));
  EXPECT_EQ(call("set_autostart", R"({"enable":true})"), (CallAnswer{true, "true"}));
  // Enabling writes talvo.desktop under XDG_CONFIG_HOME/autostart, the folder the fixture
  // redirected.
  EXPECT_TRUE(std::filesystem::exists(root / "config/autostart/talvo.desktop"));
  EXPECT_EQ(call("get_autostart"), (CallAnswer{true, "true"}));
  EXPECT_EQ(call("set_autostart", R"({"enable":false})"), (CallAnswer{true, "false"}));
  // A call without the enable argument fails.
  EXPECT_FALSE(call("set_autostart").success);

  // A folder that cannot be read: the state is a failure, never "off".
  std::filesystem::remove(root / "config/autostart");
  // The remove above only deletes an empty folder, so it relies on the disable having taken
  // talvo.desktop away. The link's relative target is its own name, so it points at itself and any
  // read through it fails with a loop error.
  std::filesystem::create_symlink("autostart", root / "config/autostart");
  const CallAnswer state = call("get_autostart");
  EXPECT_FALSE(state.success);
  EXPECT_TRUE(state.text.starts_with("État du démarrage automatique illisible : ")) << state.text;
  const CallAnswer switched = call("set_autostart", R"({"enable":true})");
  EXPECT_FALSE(switched.success);
  EXPECT_TRUE(switched.text.starts_with("Activation du démarrage automatique impossible : "))
      << switched.text;
}

}  // namespace
}  // namespace talvo
