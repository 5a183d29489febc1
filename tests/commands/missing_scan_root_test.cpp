// A scan of a folder that is not there, asked by the page, by `--scan` at the
// first start or by a second start (the file manager's action runs one): the
// answer is the error "Chemin introuvable: " and the path, never a clean scan
// of nothing, and no scan is recorded.

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"
#include "shell/main_window.h"
#include "shell/pending_scan.h"
#include "store/history.h"
#include "store/json_form.h"
#include "store/stats.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallAnswer;

class MissingScanRoot : public testing::Test {
 protected:
  MissingScanRoot() {
    app->add_window("main");
    app->set_call_handler([this](desktop::PageCall& call) {
      return dispatch_command(runtime, command_table(), call);
    });
    std::filesystem::create_directories(root / "home");
  }

  // What the page gets for a scan of `path`, as the scanner page asks for it.
  Json scan(const std::string& path) {
    std::future<CallAnswer> answer = app->invoke("scan_path", Json{{"path", path}}, "main");
    const CallAnswer answered = test::wait_for_result(answer);
    EXPECT_TRUE(answered.success) << answered.text;
    return parse_strict_json(answered.text).value_or(Json());
  }

  std::vector<std::string> events_named(std::string_view name) {
    app->settle();
    std::vector<std::string> payloads;
    for (const desktop::RecordedEvent& event : app->events()) {
      if (event.event == name) payloads.push_back(event.payload);
    }
    return payloads;
  }

  void expect_not_found(const Json& summary, const std::string& path) {
    EXPECT_EQ(summary["error"], "Chemin introuvable: " + path);
    EXPECT_EQ(summary["files_scanned"], 0);
    EXPECT_EQ(summary["threats_found"], 0);
    EXPECT_TRUE(events_named("scan_done").empty());
    EXPECT_TRUE(events_named("scan_progress").empty());
    EXPECT_TRUE(history_load().empty()) << "no scan is recorded, least of all as a success";
    EXPECT_EQ(stats_load().files_scanned, 0u);
  }

  std::string missing() const { return (root / "home" / "Dossier_qui_nexiste_pas").string(); }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment home{"HOME", (root / "home").string()};
  AsyncRuntime runtime;
  std::shared_ptr<desktop::HeadlessApplication> app = desktop::HeadlessApplication::create();
};

TEST_F(MissingScanRoot, ThePagesScanOfAMissingFolderIsAnError) {
  expect_not_found(scan(missing()), missing());
}

// One process, one pending slot: the first start's path in this test alone.
TEST_F(MissingScanRoot, TheScanArgumentOfTheFirstStartIsAnError) {
  set_pending_scan_path(missing());
  std::future<CallAnswer> pending = app->invoke("take_pending_scan", Json::object(), "main");
  const CallAnswer taken = test::wait_for_result(pending);
  ASSERT_TRUE(taken.success);
  const Json path = parse_strict_json(taken.text).value_or(Json());
  ASSERT_EQ(path, Json(missing()));
  expect_not_found(scan(path.get<std::string>()), missing());
}

TEST_F(MissingScanRoot, TheScanArgumentOfASecondStartIsAnError) {
  forward_scan_argument(app, {"talvo", "--scan", missing()});
  const std::vector<std::string> targets = events_named("scan_target");
  ASSERT_EQ(targets.size(), 1u);
  const Json path = parse_strict_json(targets[0]).value_or(Json());
  ASSERT_EQ(path, Json(missing()));
  expect_not_found(scan(path.get<std::string>()), missing());
}

}  // namespace
}  // namespace talvo
