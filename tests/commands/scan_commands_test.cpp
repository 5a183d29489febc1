/*
 * Runs scan_path, scan_quick, cancel_scan and sandbox_analyze through the program's command table,
 * with HOME, LOCALAPPDATA, TEMP and XDG_CONFIG_DIRS inside a TempFolder. Fixture files are written
 * with root.write, and eicar_text marks the files that must be found as threats. Each test checks
 * the JSON answer, the events recorded by the HeadlessApplication after settle, and the quarantine
 * list.
 */
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/environment.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"
#include "quarantine/quarantine_list.h"
#include "store/json_form.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;

// The program's own table over data and user folders of the test's own.
class ScanCommands : public testing::Test {
 protected:
  ScanCommands() {
    app->add_window("main");
    app->set_call_handler(
        [this](PageCall& call) { return dispatch_command(runtime, command_table(), call); });
  }

  // Arguments are passed as Json directly, so no text parsing happens on the test's side.
  CallAnswer call(std::string command, const Json& arguments = Json::object()) {
    std::future<CallAnswer> answer = app->invoke(std::move(command), arguments, "main");
    return test::wait_for_result(answer);
  }

  // settle runs pending loop work first, so events emitted after the answer are recorded before
  // they are filtered by name, in their order.
  std::vector<std::string> events_named(std::string_view name) {
    app->settle();
    std::vector<std::string> payloads;
    for (const desktop::RecordedEvent& event : app->events()) {
      if (event.event == name) payloads.push_back(event.payload);
    }
    return payloads;
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment home{"HOME", (root / "home").string()};
  test::ScopedEnvironment temp{"TEMP", (root / "tmp").string()};
  test::ScopedEnvironment shared{"XDG_CONFIG_DIRS", (root / "etc").string()};
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

TEST_F(ScanCommands, ScanPathAnswersTheSummaryAndTellsThePage) {
  const auto infected = root.write("fixture/bad.txt", test::eicar_text());
  root.write("fixture/good.txt", "clean");

  const CallAnswer answer = call("scan_path", Json{{"path", (root / "fixture").string()}});

  ASSERT_TRUE(answer.success) << answer.text;
  const Json summary = parse_strict_json(answer.text).value();
  // Both files are counted, and results names only the infected one.
  EXPECT_EQ(summary["files_scanned"], 2);
  EXPECT_EQ(summary["threats_found"], 1);
  EXPECT_EQ(summary["results"][0]["path"], infected.string());
  EXPECT_TRUE(summary["error"].is_null());
  // Exactly one scan_done, labelled "Analyse", carrying the same counts.
  EXPECT_EQ(events_named("scan_done"),
            std::vector<std::string>{R"({"files":2,"threats":1,"unread":0,"label":"Analyse"})"});
  // The found threat ends up in quarantine.
  EXPECT_EQ(quarantine_list().count, 1u);
}

TEST_F(ScanCommands, ScanPathNeedsItsPath) {
  // A missing path is refused before any scan, so no scan_done follows.
  EXPECT_EQ(call("scan_path"),
            (CallAnswer{false,
                        "invalid args `path` for command `scan_path`: command scan_path missing "
                        "required key path"}));
  EXPECT_TRUE(events_named("scan_done").empty());
}

TEST_F(ScanCommands, QuickScanCoversTheUsersFolders) {
  // One file under HOME's Downloads and one under TEMP, the folders a quick scan is expected to
  // reach.
  root.write("home/Downloads/bad.txt", test::eicar_text());
  root.write("tmp/clean.txt", "clean");

  const CallAnswer answer = call("scan_quick");

  ASSERT_TRUE(answer.success) << answer.text;
  const Json summary = parse_strict_json(answer.text).value();
  EXPECT_EQ(summary["threats_found"], 1);
  // At least 2, because other files under those folders may also be counted.
  EXPECT_GE(summary["files_scanned"], 2);
  ASSERT_EQ(events_named("scan_done").size(), 1u);
  EXPECT_TRUE(events_named("scan_done")[0].ends_with(R"("label":"Analyse rapide"})"));
}

TEST_F(ScanCommands, CancelScanAnswersNullAndEndsTheProgress) {
  // Cancelling with no scan running still answers null and emits scan_done with cancelled true.
  EXPECT_EQ(call("cancel_scan"), (CallAnswer{true, "null"}));
  EXPECT_EQ(
      events_named("scan_done"),
      std::vector<std::string>{R"({"files":0,"threats":0,"cancelled":true,"label":"Analyse"})"});
}

TEST_F(ScanCommands, SandboxAnalyzeAnswersTheReport) {
  const auto file = root.write("sample.txt", "cmd.exe powershell");
  const CallAnswer answer = call("sandbox_analyze", Json{{"path", file.string()}});
  ASSERT_TRUE(answer.success) << answer.text;
  const Json report = parse_strict_json(answer.text).value();
  EXPECT_EQ(report["file_name"], "sample.txt");
  // Both tokens in the sample are listed as iocs, yet the verdict stays "Propre".
  EXPECT_EQ(report["iocs"], Json::array({"cmd.exe", "powershell"}));
  EXPECT_EQ(report["verdict"], "Propre");
  EXPECT_TRUE(report["error"].is_null());

  const CallAnswer missing = call("sandbox_analyze", Json{{"path", (root / "missing").string()}});
  // A missing file is still a success, and only the verdict reports "Erreur".
  ASSERT_TRUE(missing.success);
  EXPECT_EQ(parse_strict_json(missing.text).value()["verdict"], "Erreur");
}

}  // namespace
}  // namespace talvo
