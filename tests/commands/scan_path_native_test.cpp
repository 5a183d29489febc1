// A --scan path whose name is not UTF-8 reaches the page as its display
// text; the scan the page then asks for reads the real folder, and a text
// that names nothing is answered as an error, never as a clean scan.

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/environment.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"
#include "quarantine/quarantine_list.h"
#include "shell/main_window.h"
#include "shell/pending_scan.h"
#include "store/json_form.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using desktop::CallAnswer;

// The folder's real name on disk, used through native().
constexpr std::string_view kLatin1Name = "caf\xE9";
// The text the tests expect the page to get for that folder. scan_path accepts it only after it
// has been handed out.
constexpr std::string_view kDisplayName = "caf\xEF\xBF\xBD";

class NativeScanPath : public testing::Test {
 protected:
  NativeScanPath() {
    app->add_window("main");
    app->set_call_handler([this](desktop::PageCall& call) {
      return dispatch_command(runtime, command_table(), call);
    });
    // The one file in the folder, holding eicar_text.
    root.write(fmt::format("dossier/{}/threat.txt", kLatin1Name), test::eicar_text());
  }

  CallAnswer call(std::string command, const Json& arguments = Json::object()) {
    std::future<CallAnswer> answer = app->invoke(std::move(command), arguments, "main");
    return test::wait_for_result(answer);
  }

  Json scan(const std::string& path) {
    const CallAnswer answer = call("scan_path", Json{{"path", path}});
    EXPECT_TRUE(answer.success) << answer.text;
    return parse_strict_json(answer.text).value_or(Json());
  }

  std::vector<std::string> events_named(std::string_view name) {
    app->settle();
    std::vector<std::string> payloads;
    for (const desktop::RecordedEvent& event : app->events()) {
      if (event.event == name) payloads.push_back(event.payload);
    }
    return payloads;
  }

  // native() keeps the path's bytes as they are. display() names a folder that does not exist on
  // disk.
  std::string native() const { return (root / "dossier" / kLatin1Name).native(); }
  std::string display() const { return (root / "dossier" / kDisplayName).native(); }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment home{"HOME", (root / "home").string()};
  AsyncRuntime runtime;
  std::shared_ptr<desktop::HeadlessApplication> app = desktop::HeadlessApplication::create();
};

// One process, one slot: the pending path's whole life in one test.
TEST_F(NativeScanPath, ThePendingPathIsScannedByItsBytes) {
  // The pending slot stores the native path, and take_pending_scan answers the display text.
  set_pending_scan_path(native());
  const CallAnswer pending = call("take_pending_scan");
  ASSERT_TRUE(pending.success);
  EXPECT_EQ(parse_strict_json(pending.text).value(), Json(display()));

  // The display text reaches the real folder: one file and one threat are found, threat.txt is
  // removed from it and quarantined.
  const Json summary = scan(display());
  EXPECT_EQ(summary["files_scanned"], 1);
  EXPECT_EQ(summary["threats_found"], 1);
  EXPECT_TRUE(summary["error"].is_null());
  EXPECT_FALSE(fs::exists(native() + "/threat.txt"));
  EXPECT_EQ(quarantine_list().count, 1u);

  // The text was matched once; on its own it names nothing.
  const Json again = scan(display());
  // The second scan of the same text is answered as a missing path, and it emits no second
  // scan_done.
  EXPECT_EQ(again["error"], "Chemin introuvable: " + display());
  EXPECT_EQ(again["files_scanned"], 0);
  EXPECT_EQ(events_named("scan_done").size(), 1u);
}

TEST_F(NativeScanPath, APathOfASecondStartIsScannedByItsBytes) {
  // A second start forwards the native path as one scan_target event carrying the display text.
  forward_scan_argument(app, {"talvo", "--scan", native()});
  const std::vector<std::string> targets = events_named("scan_target");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(parse_strict_json(targets[0]).value(), Json(display()));

  const Json summary = scan(display());
  EXPECT_EQ(summary["threats_found"], 1);
  EXPECT_FALSE(fs::exists(native() + "/threat.txt"));
}

TEST_F(NativeScanPath, ADisplayTextNeverHandedToThePageAnswersAnError) {
  // A display text that was never handed out finds nothing. No scan_done is emitted, and the
  // threat file stays in place.
  const Json summary = scan(display());
  EXPECT_EQ(summary["error"], "Chemin introuvable: " + display());
  EXPECT_EQ(summary["files_scanned"], 0);
  EXPECT_TRUE(events_named("scan_done").empty());
  EXPECT_TRUE(fs::exists(native() + "/threat.txt"));
}

}  // namespace
}  // namespace talvo
