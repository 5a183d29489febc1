/*
 * Runs the program's own command table over a hosts file and data folder made per test, checking
 * the web blocking switch, the firewall switch and the connection list. The fixture points
 * TALVO_HOSTS_FILE and LOCALAPPDATA into a TempFolder and owns a standin, then routes every call
 * of the "main" window to dispatch_command. Tests read back the hosts file, the history titles and
 * standin's recorded calls after each answer.
 */
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/network_namespace.h"

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/environment.h"
#include "kit/immutable_file.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"
#include "network/web_protection.h"
#include "store/history.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;

// The program's own table over a hosts file, a data folder, a PowerShell and
// a network namespace of the test's own.
class NetworkCommands : public testing::Test {
 protected:
  NetworkCommands() {
    app->add_window("main");
    app->set_call_handler(
        [this](PageCall& call) { return dispatch_command(runtime, command_table(), call); });
  }

  // value() is taken without a check, so the argument text must be valid JSON.
  CallAnswer call(std::string command, std::string_view arguments = "{}") {
    std::future<CallAnswer> answer =
        app->invoke(std::move(command), parse_strict_json(arguments).value(), "main");
    return test::wait_for_result(answer);
  }

  // Titles of the recorded history events in load order, used to see what a switch logged.
  std::vector<std::string> history_titles() const {
    std::vector<std::string> titles;
    for (const HistoryEvent& event : history_load()) titles.push_back(event.title);
    return titles;
  }

  test::TempFolder root;
  // Members initialize in declaration order. hosts therefore holds one localhost line before
  // TALVO_HOSTS_FILE names it, and both exist before app is created.
  std::filesystem::path hosts = root.write("etc/hosts", "127.0.0.1 localhost\n");
  test::ScopedEnvironment hosts_variable{"TALVO_HOSTS_FILE", hosts.string()};
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::Standin standin;
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

TEST_F(NetworkCommands, WebSetAnswersTheStateReadBackFromTheFile) {
  // blocked_count is 6 whether the block is on or off.
  EXPECT_EQ(call("web_status"), (CallAnswer{true, R"({"enabled":false,"blocked_count":6})"}));
  EXPECT_EQ(call("web_set", R"({"enable":true})"),
            (CallAnswer{true, R"({"enabled":true,"blocked_count":6})"}));
  // Enabling appends web_block_text after the existing content. Disabling restores the original
  // text exactly.
  EXPECT_EQ(test::read_file(hosts), "127.0.0.1 localhost\n" + web_block_text());
  EXPECT_EQ(call("web_status"), (CallAnswer{true, R"({"enabled":true,"blocked_count":6})"}));
  EXPECT_EQ(call("web_set", R"({"enable":false})"),
            (CallAnswer{true, R"({"enabled":false,"blocked_count":6})"}));
  EXPECT_EQ(test::read_file(hosts), "127.0.0.1 localhost\n");
}

TEST_F(NetworkCommands, WebSetOnAFileThatCannotBeWrittenAnswersTheErrorAndLogsNothing) {
  // Where the file system has no immutable attribute, the case is skipped rather than failed.
  const test::ImmutableFile locked(hosts);
  if (!locked.applied()) GTEST_SKIP() << "no immutable attribute on this file system";
  EXPECT_EQ(call("web_set", R"({"enable":true})"),
            (CallAnswer{false,
                        "Écriture du fichier hosts impossible (droits administrateur requis) : "
                        "Opération non permise (os error 1)"}));
  // A write that failed logs no history event.
  EXPECT_TRUE(history_titles().empty());
}

// Two enables at once must leave exactly one block in the file, and both must answer the enabled
// state.
TEST_F(NetworkCommands, TwoWebSetCallsAtOnceAddOneBlock) {
  std::future<CallAnswer> first =
      app->invoke("web_set", parse_strict_json(R"({"enable":true})").value(), "main");
  std::future<CallAnswer> second =
      app->invoke("web_set", parse_strict_json(R"({"enable":true})").value(), "main");
  const CallAnswer on{true, R"({"enabled":true,"blocked_count":6})"};
  EXPECT_EQ(test::wait_for_result(first), on);
  EXPECT_EQ(test::wait_for_result(second), on);
  EXPECT_EQ(test::read_file(hosts), "127.0.0.1 localhost\n" + web_block_text());
}

TEST_F(NetworkCommands, SwitchesNeedTheirFlag) {
  EXPECT_EQ(call("web_set"),
            (CallAnswer{false,
                        "invalid args `enable` for command `web_set`: command web_set missing "
                        "required key enable"}));
  // A string "true" is not a flag. It is refused while arguments are read.
  const CallAnswer text = call("firewall_set", R"({"enable":"true"})");
  EXPECT_FALSE(text.success);
  EXPECT_TRUE(text.text.starts_with("invalid args `enable` for command `firewall_set`: "))
      << text.text;
  // Refused calls never reached powershell or the hosts file.
  EXPECT_TRUE(standin.calls("powershell").empty());
  EXPECT_EQ(test::read_file(hosts), "127.0.0.1 localhost\n");
}

// This program runs in a network namespace of its own (unshare -n), so the
// switch acts on that namespace's firewall alone.
TEST_F(NetworkCommands, FirewallCommandsAnswerTheProfiles) {
  // Asserted, not skipped, so a run outside a private namespace fails here instead of acting on
  // the host's firewall.
  ASSERT_TRUE(test::in_private_network_namespace())
      << "these cases run only in a network namespace of their own";
  EXPECT_EQ(
      call("firewall_status"),
      (CallAnswer{true, R"({"domain":false,"private":false,"public":false,"all_on":false})"}));
  EXPECT_EQ(call("firewall_set", R"({"enable":true})"),
            (CallAnswer{true, R"({"domain":true,"private":true,"public":true,"all_on":true})"}));
  // Enabling logs one history event. The disable is checked only by its answer.
  EXPECT_EQ(history_titles(), std::vector<std::string>{"Pare-feu activé"});
  EXPECT_EQ(
      call("firewall_set", R"({"enable":false})"),
      (CallAnswer{true, R"({"domain":false,"private":false,"public":false,"all_on":false})"}));
}

TEST_F(NetworkCommands, GetConnectionsAnswersAList) {
  const CallAnswer answer = call("get_connections");
  ASSERT_TRUE(answer.success) << answer.text;
  const Json list = parse_strict_json(answer.text).value();
  ASSERT_TRUE(list.is_array());
  // The list holds at most 60 rows. Each row has four fields, the first being remote, and none is
  // from the loopback address.
  EXPECT_LE(list.size(), 60u);
  for (const Json& row : list) {
    EXPECT_EQ(row.size(), 4u);
    EXPECT_EQ(row.begin().key(), "remote");
    EXPECT_NE(row["remote"], "127.0.0.1");
  }
}

}  // namespace
}  // namespace talvo
