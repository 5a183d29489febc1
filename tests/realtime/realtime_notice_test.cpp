// Threat notices of real-time protection through the popup itself, as the
// program wires them: with `notifications` off the threat is still
// quarantined and written to the history, and no popup is shown.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "desktop/headless_application.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/sample_text.h"
#include "kit/scoped_settings.h"
#include "kit/temp_folder.h"
#include "notices/notice_sink.h"
#include "realtime/ransomware_check.h"
#include "realtime/realtime_protection.h"
#include "shell/notification_popup.h"
#include "store/history.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

class ThreatNotices : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = new test::TempFolder();
    home = new test::ScopedEnvironment("HOME", root->path().string());
    data = new test::ScopedEnvironment("LOCALAPPDATA", (root->path() / "data").string());
    // Kept for the life of the process: the pump threads notify through it.
    app_handle =
        new std::shared_ptr<desktop::HeadlessApplication>(desktop::HeadlessApplication::create());
    app = app_handle->get();
    app->add_window("main", {});  // hidden, as after a --minimized start
    set_notice_sink(popup_notice_sink(*app_handle));
    install_ransomware_hooks(
        {.now_ms = [] { return std::uint64_t{1}; },
         .processes = [] { return std::vector<platform::ProcessInfo>{}; },
         .stop_process = [](std::uint32_t, std::uint64_t) -> std::expected<void, std::string> {
           return std::unexpected(std::string("refusé par le test"));
         },
         .own = {}});
  }

  void SetUp() override {
    history_save({});
    ASSERT_TRUE(start_realtime({watched.path().string()}).has_value());
    app->settle();
    app->clear_records();
  }
  void TearDown() override { stop_realtime(); }

  // Writes the threat and, once it has left, a clean file, and waits until
  // that one has been scanned: the pump handles one file at a time, so the
  // threat and its notice were dealt with before it.
  void write_threat_and_settle(std::string_view name) {
    const fs::path threat = watched.write(name, test::eicar_text());
    ASSERT_TRUE(test::eventually([&] { return !fs::exists(threat); })) << "not quarantined";
    const fs::path marker = watched.write(std::string(name) + ".apres", "rien de particulier");
    ASSERT_TRUE(
        test::eventually([&] { return realtime_status_snapshot().last_event == marker.string(); }));
    app->settle();
  }

  bool popup_shown() {
    for (const desktop::RecordedOperation& operation : app->operations()) {
      if (operation.window == "notify" && operation.operation == "show") return true;
    }
    return false;
  }

  std::size_t notices_sent() {
    std::size_t count = 0;
    for (const desktop::RecordedEvent& event : app->events()) {
      if (event.event == "notify_show") ++count;
    }
    return count;
  }

  test::TempFolder watched;
  static inline test::TempFolder* root = nullptr;
  static inline test::ScopedEnvironment* home = nullptr;
  static inline test::ScopedEnvironment* data = nullptr;
  static inline desktop::HeadlessApplication* app = nullptr;
  static inline std::shared_ptr<desktop::HeadlessApplication>* app_handle = nullptr;
};

TEST_F(ThreatNotices, OffTheThreatIsRecordedButNoPopupShows) {
  const test::ScopedSettings off([](Settings& settings) { settings.notifications = false; });
  write_threat_and_settle("offre.com");
  EXPECT_GE(realtime_status_snapshot().threats_caught, 1u);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front().title, "Menace bloquée");
  EXPECT_FALSE(popup_shown());
  EXPECT_EQ(notices_sent(), 0u);
}

TEST_F(ThreatNotices, OnThePopupShowsTheBlockedThreat) {
  write_threat_and_settle("facture.com");
  EXPECT_TRUE(popup_shown());
  ASSERT_EQ(notices_sent(), 1u);
  bool named = false;
  for (const desktop::RecordedEvent& event : app->events()) {
    named = named || event.payload.find("Menace bloquée") != std::string::npos;
  }
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace talvo
