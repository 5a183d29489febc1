/*
 * Runs the program's command table over a temporary data folder to check the settings, history and
 * quarantine commands. Each check looks at the answers and at what the stores hold afterwards,
 * which the tests read directly. The fixture takes RuntimeOptions so derived fixtures can install
 * a before_each_job hook. WiredTaskFailure makes every job throw to check how each task command
 * reports a failed job, and HeldJobs blocks jobs on a gate to check that store commands run off
 * the application loop. A table test ties kTaskFailures to the command table, so a new task
 * command fails until it gets a failure line.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "job_number.h"
#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"
#include "store/settings.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;

// The program's own command table over a data folder of the test's own.
class StoreCommands : public testing::Test {
 protected:
  // The options reach the runtime before any command runs; the window is made visible because
  // HeldJobs expects window_visible to answer true.
  explicit StoreCommands(RuntimeOptions options = {}) : runtime(std::move(options)) {
    desktop::WindowState visible;
    visible.visible = true;
    app->add_window("main", visible);
    app->set_call_handler(
        [this](PageCall& call) { return dispatch_command(runtime, command_table(), call); });
  }

  // Blocks until the answer arrives; the arguments must be valid strict JSON.
  CallAnswer call(std::string command, std::string_view arguments = "{}") {
    std::future<CallAnswer> answer =
        app->invoke(std::move(command), parse_strict_json(arguments).value(), "main");
    return test::wait_for_result(answer);
  }

  // Stores live under LOCALAPPDATA/TALVO, which matches the local override below.
  std::filesystem::path data_file(std::string_view name) const {
    return root.path() / "local" / "TALVO" / name;
  }

  // Reads the history store itself rather than going through a command, so tests see what was
  // written, not what a command reports.
  std::vector<std::string> history_titles() const {
    std::vector<std::string> titles;
    for (const HistoryEvent& event : history_load()) titles.push_back(event.title);
    return titles;
  }

  // Declaration order matters: the temporary folder and the overrides, including the hosts file
  // path, are in place before the runtime and application are created and outlive both.
  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root.path() / "local").string()};
  test::ScopedEnvironment home{"HOME", root.path().string()};
  test::ScopedEnvironment hosts{"TALVO_HOSTS_FILE", (root.path() / "hosts").string()};
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

TEST_F(StoreCommands, GetSettingsAnswersTheRecord) {
  // With no settings file, the command answers the default record serialized the same compact way.
  EXPECT_EQ(call("get_settings"),
            (CallAnswer{true, to_compact_json(settings_to_json(settings_default()))}));
}

TEST_F(StoreCommands, SaveSettingsAnswersTheStoredRecord) {
  const CallAnswer saved =
      call("save_settings", R"({"value":{"heuristic":false,"exclusions":["/srv/"]}})");
  ASSERT_TRUE(saved.success) << saved.text;
  // The answer is the stored record, compared with the in-memory one after the save.
  EXPECT_EQ(saved.text, to_compact_json(settings_to_json(settings_get())));
  EXPECT_FALSE(settings_get().heuristic);
  EXPECT_TRUE(std::filesystem::exists(data_file("settings.json")));
}

TEST_F(StoreCommands, SaveSettingsRefusesAnUnreadableValueAndChangesNothing) {
  // The expected text is built from settings_from_value itself, so the test checks the prefix and
  // that the reader's own message is passed through unchanged.
  const Json bad = parse_strict_json(R"({"heuristic":"non"})").value();
  EXPECT_EQ(call("save_settings", R"({"value":{"heuristic":"non"}})"),
            (CallAnswer{false, "invalid args `value` for command `save_settings`: " +
                                   settings_from_value(bad).error()}));
  // A value under the wrong key counts as a missing value argument.
  EXPECT_EQ(call("save_settings", R"({"settings":{}})"),
            (CallAnswer{false,
                        "invalid args `value` for command `save_settings`: command save_settings "
                        "missing required key value"}));
  EXPECT_FALSE(std::filesystem::exists(data_file("settings.json")));
}

// A priority of 2 MB through the page bridge: refused, naming the field, and
// nothing is written.
TEST_F(StoreCommands, SaveSettingsRefusesAPriorityOutsideItsValues) {
  // A two-million-character priority is refused: the answer names the field and its three accepted
  // values instead of echoing the input.
  const Json value = Json{{"value", Json{{"scan_priority", std::string(2'000'000, 'x')}}}};
  EXPECT_EQ(call("save_settings", value.dump()),
            (CallAnswer{false,
                        "Réglage refusé : la priorité d’analyse (scan_priority) doit valoir « low "
                        "», « normal » ou « high »."}));
  EXPECT_FALSE(std::filesystem::exists(data_file("settings.json")));
  // Neither the file nor the in-memory settings changed.
  EXPECT_EQ(settings_get(), settings_default());
}

TEST_F(StoreCommands, LoggedActionsShowInTheHistoryUntilCleared) {
  // A logging command with nothing to return answers the JSON null.
  EXPECT_EQ(call("log_action", R"({"title":"Nettoyage","detail":"3 fichiers"})"),
            (CallAnswer{true, "null"}));
  // detail is required even when title is given, and the refused call leaves only one title in the
  // history.
  EXPECT_EQ(call("log_action", R"({"title":"Sans détail"})"),
            (CallAnswer{false,
                        "invalid args `detail` for command `log_action`: command log_action "
                        "missing required key detail"}));
  EXPECT_EQ(history_titles(), std::vector<std::string>{"Nettoyage"});
  const CallAnswer summary = call("get_history");
  // get_history answers the summary of what the store now holds.
  EXPECT_EQ(summary.text, to_compact_json(history_summary_to_json(history_summary())));

  EXPECT_EQ(call("history_clear"), (CallAnswer{true, "null"}));
  EXPECT_TRUE(history_titles().empty());
}

// Both commands change the history: one that cannot be saved is answered
// with why, not as done.
TEST_F(StoreCommands, HistoryChangesThatCannotBeSavedAnswerWhy) {
  // With a folder at the history file's path, every write of the history fails.
  std::filesystem::create_directories(data_file("history.json"));  // a folder where the file goes
  for (const auto& [command, arguments] : std::vector<std::pair<std::string, std::string>>{
           {"history_clear", "{}"}, {"log_action", R"({"title":"Nettoyage","detail":"3"})"}}) {
    const CallAnswer answer = call(command, arguments);
    EXPECT_FALSE(answer.success) << command;
    EXPECT_TRUE(answer.text.starts_with("L’historique n’a pas pu être enregistré : "))
        << command << " : " << answer.text;
  }
  // The failed writes left the folder in place.
  EXPECT_TRUE(std::filesystem::is_directory(data_file("history.json")));
}

TEST_F(StoreCommands, AnEmptyQuarantineIsListedEmpty) {
  EXPECT_EQ(call("get_quarantine"),
            (CallAnswer{true, R"({"entries":[],"count":0,"used_bytes":0})"}));
  // Clearing an empty quarantine answers the number of entries removed, 0.
  EXPECT_EQ(call("quarantine_clear"), (CallAnswer{true, "0"}));
}

TEST_F(StoreCommands, DeletingAnUnknownEntryAnswersTheStoresText) {
  // A well-formed but unknown id reaches the store, and the store's own message comes back.
  EXPECT_EQ(call("quarantine_delete", R"({"id":"0123456789abcdef"})"),
            (CallAnswer{false, "Entrée introuvable"}));
  // An integer id is refused while the arguments are read, before the store is asked.
  EXPECT_EQ(call("quarantine_delete", R"({"id":7})"),
            (CallAnswer{false,
                        "invalid args `id` for command `quarantine_delete`: invalid type: integer "
                        "`7`, expected a string"}));
}

TEST_F(StoreCommands, RestoringAnUnknownEntryWritesNoHistory) {
  EXPECT_EQ(call("quarantine_restore", R"({"id":"0123456789abcdef"})"),
            (CallAnswer{false, "Entrée introuvable"}));
  // A restore that fails logs nothing.
  EXPECT_TRUE(history_titles().empty());
}

TEST_F(StoreCommands, ARestoreGivesThePathBackAndLogsOneAction) {
  const std::filesystem::path file = root.write("files/rapport.txt", "contenu");
  // Adding moves the file into quarantine, which the next assertion checks by the file's absence.
  const auto entry = quarantine_add(file, "EICAR_Test", "Critique");
  ASSERT_TRUE(entry) << entry.error();
  ASSERT_FALSE(std::filesystem::exists(file));

  // The answer is the restored path as a JSON string; the contents come back unchanged with
  // exactly one history entry.
  EXPECT_EQ(call("quarantine_restore", Json{{"id", entry->id}}.dump()),
            (CallAnswer{true, to_compact_json(Json(file.string()))}));
  EXPECT_EQ(test::read_file(file), "contenu");
  EXPECT_EQ(history_titles(), std::vector<std::string>{"Fichier restauré"});
  EXPECT_EQ(history_load().front().detail, "Un fichier a été restauré depuis la quarantaine.");
}

// A job that throws: each wired task command answers its own way. Every task
// command of the table needs its line here.
struct FailureCase {
  std::string name;
  // Arguments as JSON text, parsed strictly before the call.
  std::string arguments;
  CallAnswer answer;  // the job's number written N
};

// GoogleTest calls this to print a parameter, so a failing case shows the command name instead of
// the struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

// Scan commands report an interrupted job as a successful call carrying an empty report whose
// error field holds the job's message.
constexpr const char* kInterruptedScan =
    R"({"files_scanned":0,"threats_found":0,"bytes_scanned":0,"duration_ms":0,"results":[],"error":"task N panicked with message \"boom\"","skipped_folders":{},"files_over_cap":0,"unreadable_files":0,"unscanned_reason":"","unscanned_members":0})";

// Three shapes of answer appear: a bare failure with the job's message, a failure prefixed with a
// French context, and a successful call whose record carries the message.
const std::vector<FailureCase> kTaskFailures = {
    {"quarantine_clear",
     "{}",
     {false, R"(Vidage de la quarantaine interrompu : task N panicked with message "boom")"}},
    {"quarantine_restore",
     R"({"id":"0123456789abcdef"})",
     {false, R"(Restauration interrompue : task N panicked with message "boom")"}},
    {"scan_quick", "{}", {true, kInterruptedScan}},
    {"scan_full", "{}", {true, kInterruptedScan}},
    {"scan_path", R"({"path":"/srv"})", {true, kInterruptedScan}},
    {"sandbox_analyze",
     R"({"path":"/srv/f"})",
     {true,
      R"({"file_name":"","size_bytes":0,"entropy":0.0,"is_pe":false,"detections":[],"iocs":[],"verdict":"Erreur","error":"Analyse interrompue : task N panicked with message \"boom\"","executable_kind":""})"}},
    {"get_connections", "{}", {false, R"(task N panicked with message "boom")"}},
    {"firewall_status", "{}", {false, R"(task N panicked with message "boom")"}},
    {"firewall_set", R"({"enable":true})", {false, R"(task N panicked with message "boom")"}},
    {"web_status", "{}", {false, R"(task N panicked with message "boom")"}},
    {"web_set", R"({"enable":true})", {false, R"(task N panicked with message "boom")"}},
    {"clean_registry", "{}", {false, R"(task N panicked with message "boom")"}},
    {"defrag_analyze", "{}", {false, R"(task N panicked with message "boom")"}},
    {"list_startup", "{}", {false, R"(task N panicked with message "boom")"}},
    {"set_startup",
     R"({"name":"Outil","location":"HKCU","enable":true})",
     {false, R"(task N panicked with message "boom")"}},
    {"running_services", "{}", {false, R"(task N panicked with message "boom")"}},
    {"list_services", "{}", {false, R"(task N panicked with message "boom")"}},
    {"set_service",
     R"({"name":"Fax","stop":true})",
     {false, R"(task N panicked with message "boom")"}},
    {"gpu_info", "{}", {false, R"(task N panicked with message "boom")"}},
    {"system_repair", R"({"kind":"dism"})", {false, R"(task N panicked with message "boom")"}},
    {"clean_files",
     R"({"deep":false})",
     {false, R"(Nettoyage interrompu : task N panicked with message "boom")"}},
    {"clean_temp", "{}", {false, R"(Nettoyage interrompu : task N panicked with message "boom")"}},
    {"empty_recycle_bin", "{}", {false, R"(task N panicked with message "boom")"}},
    {"list_usb", "{}", {false, R"(task N panicked with message "boom")"}},
    {"scan_usb",
     R"({"mount":"/media/cle"})",
     {true,
      R"({"mount":"","files_scanned":0,"threats_found":0,"quarantined":0,"duration_ms":0,"error":"Scan interrompu","unscanned_members":0,"unscanned_reason":""})"}},
    {"usb_write_protect",
     R"({"mounts":["/media/cle"],"enable":true})",
     {false, R"(Opération interrompue : task N panicked with message "boom")"}},
    {"usb_restore",
     R"({"mount":"/media/cle"})",
     {false, R"(Restauration interrompue : task N panicked with message "boom")"}},
    {"check_updates",
     "{}",
     {true,
      R"({"available":false,"current_version":"","latest_version":"","mandatory":false,"release_notes":"","status":"error","message":"Vérification interrompue : task N panicked with message \"boom\""})"}},
    {"get_autostart", "{}", {false, R"(task N panicked with message "boom")"}},
    {"set_autostart", R"({"enable":true})", {false, R"(task N panicked with message "boom")"}},
    {"system_snapshot",
     "{}",
     {true,
      R"({"total_mem_mb":null,"used_mem_mb":null,"cpu_global":0,"processes":[],"memory_unread":"Instantané du système interrompu : task N panicked with message \"boom\""})"}},
    {"kill_process",
     R"({"name":"outil"})",
     {true,
      R"({"killed":0,"allowed":false,"message":"Fermeture interrompue : task N panicked with message \"boom\""})"}},
    // No zeros that the page would show as an alarm at 0 %.
    {"get_dashboard",
     "{}",
     {false, R"(Tableau de bord indisponible : task N panicked with message "boom")"}},
    {"export_logs",
     R"({"path":"/srv/journaux.txt"})",
     {false, R"(Export impossible : task N panicked with message "boom")"}},
    {"get_settings", "{}", {false, R"(task N panicked with message "boom")"}},
    {"save_settings", R"({"value":{}})", {false, R"(task N panicked with message "boom")"}},
    {"get_history", "{}", {false, R"(task N panicked with message "boom")"}},
    {"history_clear", "{}", {false, R"(task N panicked with message "boom")"}},
    {"log_action",
     R"({"title":"Nettoyage","detail":"3"})",
     {false, R"(task N panicked with message "boom")"}},
    {"get_quarantine", "{}", {false, R"(task N panicked with message "boom")"}},
    {"quarantine_delete",
     R"({"id":"0123456789abcdef"})",
     {false, R"(task N panicked with message "boom")"}},
    {"realtime_start", "{}", {false, R"(task N panicked with message "boom")"}},
    {"realtime_stop", "{}", {false, R"(task N panicked with message "boom")"}},
};

// The hook runs before each job's work, so every job throws "boom", and the runtime's text for
// that failure is what the commands wrap.
RuntimeOptions throwing_jobs() {
  RuntimeOptions options;
  options.before_each_job = [] { throw std::runtime_error("boom"); };
  return options;
}

class WiredTaskFailure : public StoreCommands, public testing::WithParamInterface<FailureCase> {
 protected:
  // Every command in this fixture runs with jobs that throw.
  WiredTaskFailure() : StoreCommands(throwing_jobs()) {}
};

TEST_P(WiredTaskFailure, IsAnsweredTheCommandsWay) {
  const FailureCase& c = GetParam();
  CallAnswer answer = call(c.name, c.arguments);
  // Job numbers depend on how many jobs ran before, so the number is written as N before
  // comparing.
  answer.text = test::without_job_number(answer.text);
  EXPECT_EQ(answer, c.answer);
  // A failed job writes no history, whichever command it was.
  EXPECT_TRUE(history_titles().empty());
}

// Each instance gets its name from test::CaseName.
INSTANTIATE_TEST_SUITE_P(WiredTasks, WiredTaskFailure, testing::ValuesIn(kTaskFailures),
                         test::CaseName());

// The commands that read a store run on the blocking pool: while their jobs
// are held there, the loop goes on answering the page's other calls.
struct JobGate {
  // Set once the test has seen whether the held call answered early.
  std::promise<void> release;
  // Shared, so each copy captured by the hook waits on the same release.
  std::shared_future<void> gate = release.get_future().share();
};

// JobGate comes first among the bases so the gate exists before StoreCommands receives it; base
// classes are initialized in declaration order.
class HeldJobs : protected JobGate,
                 public StoreCommands,
                 public testing::WithParamInterface<FailureCase> {
 protected:
  HeldJobs() : StoreCommands(held_jobs(gate)) {}

  // Each job waits on the gate before its work, so every job the runtime starts stays blocked
  // until release is set.
  static RuntimeOptions held_jobs(const std::shared_future<void>& gate) {
    RuntimeOptions options;
    options.before_each_job = [gate] { gate.wait(); };
    return options;
  }
};

TEST_P(HeldJobs, AStoreCommandLeavesTheLoopFree) {
  const FailureCase& c = GetParam();
  // Sent without waiting, so this job is blocked on the gate.
  std::future<CallAnswer> held =
      app->invoke(c.name, parse_strict_json(c.arguments).value(), "main");
  // window_visible must still be answered while the store job is held, which shows the loop is not
  // waiting on that job.
  EXPECT_EQ(call("window_visible"), (CallAnswer{true, "true"}));
  // Read before releasing, because once released the held job may finish at any moment.
  const bool answered_first = held.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  // Released before the expectations so the held job and the runtime can finish even when a check
  // fails.
  release.set_value();
  EXPECT_FALSE(answered_first) << c.name << " answered from the loop";
  // Only success is compared; the texts in these cases are empty and not checked.
  EXPECT_EQ(test::wait_for_result(held).success, c.answer.success) << c.name;
}

// quarantine_delete expects a failure because its id is not in the empty quarantine.
INSTANTIATE_TEST_SUITE_P(
    StoreReaders, HeldJobs,
    testing::Values(FailureCase{"get_history", "{}", {true, ""}},
                    FailureCase{"history_clear", "{}", {true, ""}},
                    FailureCase{"log_action", R"({"title":"Nettoyage","detail":"3"})", {true, ""}},
                    FailureCase{"get_settings", "{}", {true, ""}},
                    FailureCase{"save_settings", R"({"value":{}})", {true, ""}},
                    FailureCase{"get_quarantine", "{}", {true, ""}},
                    FailureCase{"quarantine_delete", R"({"id":"0123456789abcdef"})", {false, ""}},
                    FailureCase{"realtime_stop", "{}", {true, ""}}),
    test::CaseName());

// Calls of one store answer in the order they were made, though each runs
// on a thread of its own: the last save holds.
TEST_F(StoreCommands, SavesAnswerAndHoldInTheOrderOfTheirCalls) {
  std::vector<std::future<CallAnswer>> answers;
  // Twenty saves are sent back to back without waiting, each with its own single exclusion.
  for (int i = 0; i < 20; ++i) {
    const Json value =
        Json{{"value", Json{{"exclusions", Json::array({"/dossier" + std::to_string(i)})}}}};
    answers.push_back(app->invoke("save_settings", value, "main"));
  }
  for (std::future<CallAnswer>& answer : answers)
    EXPECT_TRUE(test::wait_for_result(answer).success);
  // Both the file and the in-memory record end with the twentieth value, /dossier19, so no earlier
  // save finished after it.
  EXPECT_EQ(settings_load().exclusions, std::vector<std::string>{"/dossier19"});
  EXPECT_EQ(settings_get().exclusions, std::vector<std::string>{"/dossier19"});
}

TEST(TaskFailureTable, CoversEveryWiredTaskCommand) {
  // Only entries of kind task need a line; every other kind is skipped.
  for (const CommandEntry& entry : command_table()) {
    if (entry.kind != CommandKind::task) continue;
    const bool covered = std::any_of(kTaskFailures.begin(), kTaskFailures.end(),
                                     [&](const FailureCase& c) { return c.name == entry.name; });
    EXPECT_TRUE(covered) << entry.name << " has no failure case";
  }
}

}  // namespace
}  // namespace talvo
