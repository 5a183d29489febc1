// Each setting as a stored settings.json holds it, read where it acts: the
// files of earlier versions keep loading, and every field but the two that
// stand for what this host does not do reaches the code that obeys it.

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/container_kind.h"
#include "engine/scan_priority.h"
#include "kit/case_name.h"
#include "notices/notice.h"
#include "quarantine/quarantine_retention.h"
#include "realtime/changed_file.h"
#include "shell/main_window.h"
#include "shell/update_schedule.h"
#include "store/data_folder_fixture.h"
#include "store/settings.h"

namespace talvo {
namespace {

using std::chrono::hours;

// Holds one stored settings.json text and the checks to run on what settings_load makes of it.
struct EffectCase {
  std::string name;
  std::string stored;  // the settings.json text
  std::function<void(const Settings&)> check;
};

// gtest calls PrintTo to show a parameter, so a failing case is shown by its name.
void PrintTo(const EffectCase& c, std::ostream* out) {
  *out << c.name;
}

// DataFolderTest supplies write(), which puts settings.json where settings_load finds it; the
// parameter supplies the text and the checks.
class SettingEffects : public test::DataFolderTest,
                       public testing::WithParamInterface<EffectCase> {};

// The file is written before the load, and settings_load reads it anew, so each case sees only its
// own text and fields absent from it take their defaults.
TEST_P(SettingEffects, TheStoredValueIsObeyed) {
  write("settings.json", GetParam().stored);
  GetParam().check(settings_load());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SettingEffects,
    testing::Values(
        EffectCase{"MinimizeToTrayOn", R"({"minimize_to_tray": true})",
                   [](const Settings& s) {
                     // Even with the setting on, the second argument still decides between hiding
                     // and quitting.
                     EXPECT_EQ(main_close_action(s, true), CloseAction::hide);
                     EXPECT_EQ(main_close_action(s, false), CloseAction::quit);
                   }},
        EffectCase{
            "MinimizeToTrayOff", R"({"minimize_to_tray": false})",
            [](const Settings& s) { EXPECT_EQ(main_close_action(s, true), CloseAction::quit); }},
        EffectCase{"NotificationsOff", R"({"notifications": false})",
                   [](const Settings& s) {
                     // With notifications off, only routine notices are silenced; a notice of
                     // cause user_task is still allowed.
                     EXPECT_FALSE(notice_allowed(s, NoticeCause::routine));
                     EXPECT_TRUE(notice_allowed(s, NoticeCause::user_task));
                   }},
        EffectCase{"NotificationsByDefault", "{}",
                   [](const Settings& s) { EXPECT_TRUE(notice_allowed(s, NoticeCause::routine)); }},
        EffectCase{
            "LowPriority", R"({"scan_priority": "low"})",
            [](const Settings& s) { EXPECT_EQ(scan_priority(s), platform::ThreadPriority::low); }},
        EffectCase{
            "HighPriority", R"({"scan_priority": "high"})",
            [](const Settings& s) { EXPECT_EQ(scan_priority(s), platform::ThreadPriority::high); }},
        EffectCase{"FreeTextPriority", R"({"scan_priority": "turbo"})",
                   [](const Settings& s) {
                     // Text outside low, normal and high is read as normal priority, in the same
                     // way that an unknown update_frequency is read as daily (24 hours).
                     // settings_save refuses both texts.
                     EXPECT_EQ(scan_priority(s), platform::ThreadPriority::normal);
                   }},
        EffectCase{"DailyChecks", "{}",
                   [](const Settings& s) { EXPECT_EQ(update_check_interval(s), hours(24)); }},
        EffectCase{"WeeklyChecks", R"({"update_frequency": "weekly"})",
                   [](const Settings& s) { EXPECT_EQ(update_check_interval(s), hours(24 * 7)); }},
        EffectCase{"MonthlyChecks", R"({"update_frequency": "monthly"})",
                   [](const Settings& s) { EXPECT_EQ(update_check_interval(s), hours(24 * 30)); }},
        EffectCase{"FreeTextFrequency", R"({"update_frequency": "hourly"})",
                   [](const Settings& s) { EXPECT_EQ(update_check_interval(s), hours(24)); }},
        EffectCase{"ArchivesAndMail", "{}",
                   [](const Settings& s) {
                     // Archives and mail are both scanned by default. Turning both off gives a
                     // ContainerScope whose two flags are false.
                     EXPECT_EQ(container_scope(s),
                               (ContainerScope{.archives = true, .mail = true}));
                   }},
        EffectCase{"NeitherArchivesNorMail", R"({"scan_archives": false, "scan_email": false})",
                   [](const Settings& s) { EXPECT_EQ(container_scope(s), ContainerScope{}); }},
        EffectCase{"HeuristicOff", R"({"heuristic": false})",
                   [](const Settings& s) { EXPECT_FALSE(behaviour_checks_on(s)); }},
        EffectCase{"HeuristicMissing", R"({"notifications": true})",
                   [](const Settings& s) { EXPECT_TRUE(behaviour_checks_on(s)); }},
        EffectCase{"RetentionAsStored", R"({"quarantine_retention_days": 7})",
                   [](const Settings& s) { EXPECT_EQ(retention_days(s), 7u); }},
        // A file written by hand may hold 0: one day is kept all the same.
        EffectCase{"RetentionOfZero", R"({"quarantine_retention_days": 0})",
                   [](const Settings& s) { EXPECT_EQ(retention_days(s), 1u); }},
        // The array form of earlier files, fields in their order.
        EffectCase{"ArrayForm", R"([false, false, true, false, "low", "weekly", false])",
                   [](const Settings& s) {
                     // The seven elements fill minimize_to_tray, notifications, auto_update,
                     // anonymous_stats, scan_priority, update_frequency and scan_archives in turn.
                     // scan_email, heuristic and the retention days keep their defaults, so mail
                     // stays on, behaviour checks stay on and 30 days remain.
                     EXPECT_EQ(main_close_action(s, true), CloseAction::quit);
                     EXPECT_FALSE(notice_allowed(s, NoticeCause::routine));
                     EXPECT_EQ(scan_priority(s), platform::ThreadPriority::low);
                     EXPECT_EQ(update_check_interval(s), hours(24 * 7));
                     EXPECT_EQ(container_scope(s),
                               (ContainerScope{.archives = false, .mail = true}));
                     EXPECT_TRUE(behaviour_checks_on(s));
                     EXPECT_EQ(retention_days(s), 30u);
                   }}),
    test::CaseName());

// Nothing acts on these two here: they are kept as stored, so that a file
// written elsewhere loses nothing, and the page says the facility is absent.
using UnusedSettings = test::DataFolderTest;

// Both fields are stored opposite to their defaults (auto_update true, anonymous_stats false), so
// the load, the save and the second load show that they pass through unchanged.
TEST_F(UnusedSettings, AutoUpdateAndStatisticsAreKeptAsStored) {
  write("settings.json", R"({"auto_update": false, "anonymous_stats": true})");
  const Settings loaded = settings_load();
  EXPECT_FALSE(loaded.auto_update);
  EXPECT_TRUE(loaded.anonymous_stats);
  const auto saved = settings_save(loaded);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(settings_load().auto_update);
  EXPECT_TRUE(settings_load().anonymous_stats);
}

}  // namespace
}  // namespace talvo
