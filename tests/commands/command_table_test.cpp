/*
 * Checks the program's command table against a fixed list of 52 names and their kinds, and checks
 * the length range of the names. It also checks that every command named in the page's JavaScript
 * sources exists in the table. DispatchTest sends calls through dispatch_command in a headless
 * application, with LOCALAPPDATA and HOME pointed at a temporary folder. It checks the answers to
 * unknown names, window visibility, settings limits, extra or byte arguments, the skipped folders
 * and the engine info.
 */
#include "commands/command_table.h"

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "desktop/headless_application.h"
#include "engine/scan_skips.h"
#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;
using desktop::WindowState;

// The program's 52 command names and how each runs.
const std::map<std::string_view, CommandKind> kAllCommands = {
    {"engine_info", CommandKind::direct},
    {"skipped_folders", CommandKind::direct},
    {"get_settings", CommandKind::task},
    {"save_settings", CommandKind::task},
    {"get_history", CommandKind::task},
    {"history_clear", CommandKind::task},
    {"log_action", CommandKind::task},
    {"get_quarantine", CommandKind::task},
    {"quarantine_delete", CommandKind::task},
    {"realtime_start", CommandKind::task},
    {"realtime_stop", CommandKind::task},
    {"realtime_status", CommandKind::direct},
    {"cancel_scan", CommandKind::direct},
    {"take_pending_scan", CommandKind::direct},
    {"window_visible", CommandKind::direct},
    {"notify_if_hidden", CommandKind::direct},
    {"notify_action", CommandKind::direct},
    {"settings_limits", CommandKind::direct},
    {"check_updates", CommandKind::task},
    {"get_autostart", CommandKind::task},
    {"set_autostart", CommandKind::task},
    {"scan_quick", CommandKind::task},
    {"scan_full", CommandKind::task},
    {"scan_path", CommandKind::task},
    {"sandbox_analyze", CommandKind::task},
    {"quarantine_restore", CommandKind::task},
    {"quarantine_clear", CommandKind::task},
    {"get_dashboard", CommandKind::task},
    {"system_snapshot", CommandKind::task},
    {"kill_process", CommandKind::task},
    {"clean_temp", CommandKind::task},
    {"clean_files", CommandKind::task},
    {"empty_recycle_bin", CommandKind::task},
    {"clean_registry", CommandKind::task},
    {"defrag_analyze", CommandKind::task},
    {"list_startup", CommandKind::task},
    {"set_startup", CommandKind::task},
    {"running_services", CommandKind::task},
    {"list_services", CommandKind::task},
    {"set_service", CommandKind::task},
    {"gpu_info", CommandKind::task},
    {"system_repair", CommandKind::task},
    {"list_usb", CommandKind::task},
    {"scan_usb", CommandKind::task},
    {"usb_write_protect", CommandKind::task},
    {"usb_restore", CommandKind::task},
    {"get_connections", CommandKind::task},
    {"firewall_status", CommandKind::task},
    {"firewall_set", CommandKind::task},
    {"web_status", CommandKind::task},
    {"web_set", CommandKind::task},
    {"export_logs", CommandKind::task},
};

// The size check guards the expected list itself. emplace fails on a repeated name, so duplicates
// are reported. Map equality then catches missing or extra names and any kind that differs.
TEST(CommandTable, HoldsEachOfTheProgramsNamesOnceAndOfItsKind) {
  ASSERT_EQ(kAllCommands.size(), 52u);
  std::map<std::string_view, CommandKind> table;
  for (const CommandEntry& entry : command_table()) {
    EXPECT_TRUE(table.emplace(entry.name, entry.kind).second) << entry.name << " listed twice";
  }
  EXPECT_EQ(table, kAllCommands);
}

// The expected list runs from web_set, 7 bytes, to quarantine_restore, 18 bytes.
TEST(CommandTable, EveryNameIsSevenToEighteenBytes) {
  for (const CommandEntry& entry : command_table()) {
    EXPECT_GE(entry.name.size(), 7u) << entry.name;
    EXPECT_LE(entry.name.size(), 18u) << entry.name;
  }
}

// The commands the page's sources name where they call one: the first
// argument of invoke() and of the helpers that hand their command to it.
std::set<std::string> commands_the_page_calls() {
  // Group 1 takes the quoted name after invoke, useLoad, scan or onEntry, and group 2 takes it
  // after "command:". Only lowercase letters and underscores are matched. The regex is static, so
  // it is built once.
  static const std::regex call_form(
      R"re(\b(?:invoke|useLoad|scan|onEntry)\(\s*"([a-z_]+)"|\bcommand:\s*"([a-z_]+)")re");
  std::set<std::string> names;
  // Walks every file under TALVO_PAGE_SOURCES but reads only .js and .jsx files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TALVO_PAGE_SOURCES)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".js" && extension != ".jsx") continue;
    const std::string text = test::read_file(entry.path());
    for (auto found = std::sregex_iterator(text.begin(), text.end(), call_form);
         found != std::sregex_iterator(); ++found) {
      // A match comes from one of the two alternatives, so whichever group matched holds the name.
      names.insert((*found)[1].matched ? (*found)[1].str() : (*found)[2].str());
    }
  }
  return names;
}

// Each name found must resolve through find_command.
TEST(CommandTable, AnswersEveryCommandThePageCalls) {
  const std::set<std::string> called = commands_the_page_calls();
  // The page calls nearly every command: a reading that finds few is broken.
  ASSERT_GE(called.size(), 40u);
  for (const std::string& name : called) {
    EXPECT_NE(find_command(command_table(), name), nullptr) << name;
  }
}

// Uses the one-argument dispatch_command. data is declared first, so the folder exists before both
// variables point at it. Destruction runs in reverse, so the variables are restored before the
// folder goes.
class DispatchTest : public testing::Test {
 protected:
  void SetUp() override {
    app->set_call_handler([](PageCall& call) { return dispatch_command(call); });
  }

  // Defaults to an empty object as arguments, invoked from the main window.
  CallAnswer call(std::string command, Json arguments = Json::object(),
                  std::string_view window = "main") {
    std::future<CallAnswer> answer = app->invoke(std::move(command), std::move(arguments), window);
    return test::wait_for_result(answer);
  }

  test::TempFolder data;
  test::ScopedEnvironment local_app_data{"LOCALAPPDATA", data.path().string()};
  test::ScopedEnvironment home{"HOME", data.path().string()};
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

WindowState state_of(bool visible, bool minimized = false, bool queries_fail = false) {
  WindowState state;
  state.visible = visible;
  state.minimized = minimized;
  state.queries_fail = queries_fail;
  return state;
}

struct UnknownCase {
  std::string name;
  std::string command;
};

void PrintTo(const UnknownCase& c, std::ostream* out) {
  *out << c.name;
}

class UnknownName : public DispatchTest, public testing::WithParamInterface<UnknownCase> {};

// Only exact names are found: letter case, blanks, a shorter or longer name and the empty name all
// fail. No window operation is recorded.
TEST_P(UnknownName, IsAnsweredNotFound) {
  app->add_window("main", state_of(true));
  const std::string& command = GetParam().command;
  EXPECT_EQ(call(command), (CallAnswer{false, "Command " + command + " not found"}));
  EXPECT_TRUE(app->operations().empty());  // nothing ran
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnknownName,
    testing::Values(UnknownCase{"other_letter_case", "Window_visible"},
                    UnknownCase{"all_capitals", "WINDOW_VISIBLE"},
                    UnknownCase{"trailing_blank", "window_visible "},
                    UnknownCase{"leading_blank", " window_visible"},
                    UnknownCase{"cut_short", "window_visibl"},
                    UnknownCase{"longer", "window_visibles"}, UnknownCase{"empty", ""},
                    UnknownCase{"far_too_long", "window_visible_window_visible"}),
    test::CaseName());

struct VisibleCase {
  std::string name;
  WindowState state;
  std::string answer;
};

void PrintTo(const VisibleCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowVisible : public DispatchTest, public testing::WithParamInterface<VisibleCase> {};

// Delivered on the loop thread, the command asks its window there: the
// question must run at once or the call would never be answered.
TEST_P(WindowVisible, AnswersTheCallingWindowsState) {
  // A hidden notify window sits beside main. The recorded operations show that only the calling
  // window was asked, and asked once.
  app->add_window("main", GetParam().state);
  app->add_window("notify", state_of(false));
  EXPECT_EQ(call("window_visible"), (CallAnswer{true, GetParam().answer}));
  const std::vector<desktop::RecordedOperation> asked = {{"main", "is_visible"}};
  EXPECT_EQ(app->operations(), asked);
}

// A window whose query fails still answers true, and a minimised window counts as visible.
INSTANTIATE_TEST_SUITE_P(
    States, WindowVisible,
    testing::Values(VisibleCase{"visible", state_of(true), "true"},
                    VisibleCase{"minimised_counts_as_visible", state_of(true, true), "true"},
                    VisibleCase{"hidden", state_of(false), "false"},
                    VisibleCase{"question_fails", state_of(false, false, true), "true"}),
    test::CaseName());

// Tests run as root, who may raise a priority; the tray follows the
// application's own word.
TEST_F(DispatchTest, SettingsLimitsTellWhetherTheTrayIsDrawn) {
  // tray_shown is false until the application is told the tray is shown. raise_priority is true in
  // both answers.
  app->add_window("main", state_of(true));
  ASSERT_NE(find_command(command_table(), "settings_limits"), nullptr);
  const CallAnswer without = call("settings_limits");
  EXPECT_EQ(without, (CallAnswer{true, R"({"tray_shown":false,"raise_priority":true})"}))
      << without.text;
  app->set_tray_shown(true);
  const CallAnswer with = call("settings_limits");
  EXPECT_EQ(with, (CallAnswer{true, R"({"tray_shown":true,"raise_priority":true})"})) << with.text;
}

// No window is labelled elsewhere, so the call has no calling window.
TEST_F(DispatchTest, WindowVisibleFromAPageThatIsNoWindowsIsRefused) {
  EXPECT_EQ(call("window_visible", Json::object(), "elsewhere"),
            (CallAnswer{false, "command window_visible was not called from the page of a window"}));
}

// The label key does not choose the window: the answer still reflects main. A raw byte payload is
// accepted because the command reads no argument.
TEST_F(DispatchTest, ExtraKeysAndRawBytesDoNotMatterToACommandWithoutArguments) {
  app->add_window("main", state_of(true));
  EXPECT_EQ(call("window_visible", Json{{"label", "notify"}}), (CallAnswer{true, "true"}));
  std::future<CallAnswer> bytes = app->invoke("window_visible", desktop::RawBytes{"\x00"}, "main");
  EXPECT_EQ(test::wait_for_result(bytes), (CallAnswer{true, "true"}));
}

// The names the pages show beside real-time protection and the scans.
TEST_F(DispatchTest, SkippedFolderNamesAreTheWalksOwn) {
  // Compared as parsed JSON, so spacing in the answer text does not matter.
  app->add_window("main", state_of(true));
  EXPECT_EQ(Json::parse(call("skipped_folders").text), Json(skipped_folder_names()));
}

// Expects exactly five rules, ok set to true, and an engine text that starts with the libyara
// prefix.
TEST_F(DispatchTest, EngineInfoCompilesTheRulesAndCountsThem) {
  app->add_window("main", state_of(true));
  const Json info = Json::parse(call("engine_info").text);
  EXPECT_EQ(info.at("rules_count"), 5);
  EXPECT_EQ(info.at("ok"), true);
  EXPECT_TRUE(info.at("engine").get<std::string>().starts_with("libyara "));
}

}  // namespace
}  // namespace talvo
