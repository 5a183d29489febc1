/*
 * Tests start_command_task and run_direct_command through dispatch_command, using a table of test
 * commands whose bodies return, throw, return std::expected errors, count their runs or block on
 * latches. Each test sends a call with HeadlessApplication::invoke to the handler set in SetUp and
 * waits on the returned future. The command bodies and the tests share the globals jobs_run,
 * held_jobs_started and release_held_jobs. Any test that calls "hold" must point both latch
 * pointers at live latches first, because the body dereferences them. TaskFailureWay compares
 * every TaskFailure kind after without_job_number turns the runtime's job number into N.
 */
#include "commands/command_task.h"

#include <atomic>
#include <latch>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "desktop/headless_application.h"
#include "job_number.h"
#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;

// Commands made for these tests, built like the program's own.

std::atomic<int> jobs_run = 0;
// Set by a test before it invokes "hold". Each hold job counts it down once, so the test can wait
// until that many jobs are really running.
std::latch* held_jobs_started = nullptr;
// Each hold job waits on this until the test counts it down. This keeps a runtime thread busy for
// as long as the test needs.
std::latch* release_held_jobs = nullptr;

// Shared body of "plain" and "prefixed". It never returns, so their answer always comes from the
// TaskFailure way, carrying the message "boom".
std::string boom() {
  throw std::runtime_error("boom");
}

void hold(AsyncRuntime& runtime, PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [] {
        // The count down comes before the wait. The test releases only after seeing the count, so
        // a job is never released before it has been counted.
        held_jobs_started->count_down();
        release_held_jobs->wait();
        return std::string("released");
      },
      TaskFailure::plain());
}

// The two arguments are read from the call's JSON by name into the lambda's parameters. For text
// "bonjour" with loud true the answer is "bonjour!". jobs_run counts how many bodies ran, so a
// test can prove that bad arguments stop the body.
void echo(AsyncRuntime& runtime, PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [](std::string text, bool loud) {
        ++jobs_run;
        return loud ? text + "!" : text;
      },
      TaskFailure::plain(), Arg<arg::Text>{"text"}, Arg<arg::Flag>{"loud"});
}

// A std::expected body. Its value is answered as success, and its unexpected text is answered as a
// failure exactly as given, without the prefix. The prefix shows up only when the job does not
// return, as in "prefixed".
void checked(AsyncRuntime& runtime, PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [](std::string id) -> std::expected<std::string, std::string> {
        if (id == "0000000000000000") return "/home/user/file.txt";
        return std::unexpected(std::string("Entrée introuvable"));
      },
      TaskFailure::prefixed("Restauration interrompue : "), Arg<arg::Text>{"id"});
}

// Throws an int, which carries no message. The plain answer is therefore "task N panicked" with no
// "with message" part.
void plain_without_message(AsyncRuntime& runtime, PageCall& call) {
  start_command_task(
      runtime, std::move(call), []() -> std::vector<UsbDrive> { throw 1; }, TaskFailure::plain());
}

void plain(AsyncRuntime& runtime, PageCall& call) {
  start_command_task(runtime, std::move(call), boom, TaskFailure::plain());
}

void prefixed(AsyncRuntime& runtime, PageCall& call) {
  start_command_task(runtime, std::move(call), boom,
                     TaskFailure::prefixed("Opération interrompue : "));
}

// The body gets the calling window rather than a JSON field. On failure the runtime's text goes
// into a UsbScanReport's error and is answered as a success value. The in_the_record case shows
// the JSON, with every other field at its default.
void in_record(AsyncRuntime& runtime, PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [](std::shared_ptr<desktop::Window>) -> UsbScanReport { throw std::runtime_error("boom"); },
      TaskFailure::in_record([](const std::string& runtime_text) {
        UsbScanReport report;
        report.error = runtime_text;
        return answer_value(report);
      }),
      Arg<arg::CallingWindow>{});
}

// A direct command: it answers on the dispatching thread before dispatch_command returns, without
// using the runtime.
void direct_echo(AsyncRuntime&, PageCall& call) {
  run_direct_command(
      call, [](std::string text) { return text; }, Arg<arg::Text>{"text"});
}

// dispatch_command finds the call's name here and runs the handler the way its kind says. Only
// direct_echo is direct.
constexpr CommandEntry kTestCommands[] = {
    {"hold", CommandKind::task, hold},
    {"echo", CommandKind::task, echo},
    {"checked", CommandKind::task, checked},
    {"plain_without_message", CommandKind::task, plain_without_message},
    {"plain", CommandKind::task, plain},
    {"prefixed", CommandKind::task, prefixed},
    {"in_record", CommandKind::task, in_record},
    {"direct_echo", CommandKind::direct, direct_echo},
};

class CommandTaskTest : public testing::Test {
 protected:
  void SetUp() override {
    // jobs_run is process-wide, so each test resets it. A count left by an earlier test would
    // break the zero check.
    jobs_run = 0;
    // The window is visible, which is why window_visible answers "true" later.
    desktop::WindowState visible;
    visible.visible = true;
    app->add_window("main", visible);
    app->set_call_handler(
        [this](PageCall& call) { return dispatch_command(runtime, kTestCommands, call); });
  }

  // Arguments default to an empty object. The call always comes from "main".
  CallAnswer call(std::string command, std::string_view arguments = "{}") {
    std::future<CallAnswer> answer =
        app->invoke(std::move(command), Json::parse(arguments), "main");
    return test::wait_for_result(answer);
  }

  // Members are destroyed in reverse order, so app goes before runtime, the runtime its handler
  // starts jobs on.
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

TEST_F(CommandTaskTest, AnswersTheJobsValue) {
  // Task values are answered as JSON text, hence the quoted string.
  EXPECT_EQ(call("echo", R"({"text":"bonjour","loud":true})"), (CallAnswer{true, "\"bonjour!\""}));
  EXPECT_EQ(call("checked", R"({"id":"0000000000000000"})"),
            (CallAnswer{true, "\"/home/user/file.txt\""}));
}

TEST_F(CommandTaskTest, AnswersTheBodysErrorTextUnchanged) {
  EXPECT_EQ(call("checked", R"({"id":"ffffffffffffffff"})"),
            (CallAnswer{false, "Entrée introuvable"}));
}

TEST_F(CommandTaskTest, AnUnreadableArgumentIsAnsweredBeforeAnyJob) {
  // Arguments are read before any job starts. The error names both the argument and the command,
  // and for a wrong type it gives the type that was found.
  EXPECT_EQ(call("echo", R"({"text":"x","loud":"yes"})"),
            (CallAnswer{false,
                        "invalid args `loud` for command `echo`: invalid type: string \"yes\", "
                        "expected a boolean"}));
  EXPECT_EQ(call("echo", R"({"loud":true})"),
            (CallAnswer{false,
                        "invalid args `text` for command `echo`: command echo missing required "
                        "key text"}));
  // Neither bad call reached the body.
  EXPECT_EQ(jobs_run, 0);
}

TEST_F(CommandTaskTest, DirectCommandsAnswerBeforeTheDispatcherReturns) {
  std::optional<CallAnswer> seen;
  std::optional<bool> answered_when_returned;
  // Posting to the loop runs the dispatch on the app's loop thread. The answer callback fills
  // seen, so answered_when_returned records whether the answer came before dispatch_command
  // returned.
  app->loop().post([&] {
    PageCall direct("direct_echo", Json{{"text", "ici"}}, nullptr,
                    [&](CallAnswer answer) { seen = std::move(answer); });
    EXPECT_TRUE(dispatch_command(runtime, kTestCommands, direct));
    answered_when_returned = seen.has_value();
  });
  // Runs the posted work before the checks read the two optionals.
  app->settle();
  EXPECT_EQ(answered_when_returned, true);
  EXPECT_EQ(seen, (CallAnswer{true, "\"ici\""}));
}

struct WayCase {
  std::string name;
  std::string command;
  std::string answer;  // with the job's number as N
  bool success;
};

// Lets gtest print a case by its name alone.
void PrintTo(const WayCase& c, std::ostream* out) {
  *out << c.name;
}

class TaskFailureWay : public CommandTaskTest, public testing::WithParamInterface<WayCase> {};

TEST_P(TaskFailureWay, AJobThatDidNotReturnIsAnsweredTheCommandsWay) {
  const WayCase& c = GetParam();
  const CallAnswer answer = call(c.command);
  EXPECT_EQ(answer.success, c.success);
  // A runtime text like "task 17 panicked" compares as "task N panicked".
  EXPECT_EQ(test::without_job_number(answer.text), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TaskFailureWay,
    testing::Values(
        WayCase{"plain_without_message", "plain_without_message", "task N panicked", false},
        WayCase{"plain_runtime_text", "plain", R"(task N panicked with message "boom")", false},
        WayCase{"prefixed_runtime_text", "prefixed",
                R"(Opération interrompue : task N panicked with message "boom")", false},
        WayCase{"in_the_record", "in_record",
                R"({"mount":"","files_scanned":0,"threats_found":0,"quarantined":0,)"
                R"("duration_ms":0,"error":"task N panicked with message \"boom\"",)"
                R"("unscanned_members":0,"unscanned_reason":""})",
                true}),
    test::CaseName());

// The test's commands beside the program's own.
std::vector<CommandEntry> test_and_program_commands() {
  // Test entries come first, followed by every entry of command_table(). "hold" and "echo" sit
  // beside program commands such as quarantine_restore.
  std::vector<CommandEntry> table(std::begin(kTestCommands), std::end(kTestCommands));
  for (const CommandEntry& entry : command_table()) table.push_back(entry);
  return table;
}

TEST_F(CommandTaskTest, WhileAJobWaitsOtherCommandsAreAnswered) {
  test::TempFolder data;
  // A fresh LOCALAPPDATA gives the program's quarantine an empty store. That is why get_quarantine
  // answers count 0 and the restore answers "Entrée introuvable".
  test::ScopedEnvironment local_app_data("LOCALAPPDATA", data.path().string());
  const std::vector<CommandEntry> table = test_and_program_commands();
  app->set_call_handler(
      [&](PageCall& page_call) { return dispatch_command(runtime, table, page_call); });
  std::latch started(1);
  std::latch release(1);
  held_jobs_started = &started;
  release_held_jobs = &release;
  std::future<CallAnswer> held = app->invoke("hold", Json::object(), "main");
  // Waits until hold's job holds a runtime thread, so every later call is made while it blocks.
  started.wait();

  std::vector<std::future<CallAnswer>> tasks;
  std::vector<std::future<CallAnswer>> directs;
  // 20 task calls and 20 direct calls, all sent while the held job still waits.
  for (int i = 0; i < 20; ++i) {
    const std::string text = "t" + std::to_string(i);
    tasks.push_back(app->invoke("echo", Json{{"text", text}, {"loud", false}}, "main"));
    directs.push_back(app->invoke("direct_echo", Json{{"text", text}}, "main"));
  }
  std::future<CallAnswer> restore =
      app->invoke("quarantine_restore", Json{{"id", "0123456789abcdef"}}, "main");
  std::future<CallAnswer> quarantine = app->invoke("get_quarantine", Json::object(), "main");
  std::future<CallAnswer> visible = app->invoke("window_visible", Json::object(), "main");

  for (int i = 0; i < 20; ++i) {
    const std::string expected = "\"t" + std::to_string(i) + "\"";
    EXPECT_EQ(test::wait_for_result(tasks[static_cast<std::size_t>(i)]),
              (CallAnswer{true, expected}));
    EXPECT_EQ(test::wait_for_result(directs[static_cast<std::size_t>(i)]),
              (CallAnswer{true, expected}));
  }
  EXPECT_EQ(test::wait_for_result(restore), (CallAnswer{false, "Entrée introuvable"}));
  EXPECT_EQ(test::wait_for_result(quarantine),
            (CallAnswer{true, R"({"entries":[],"count":0,"used_bytes":0})"}));
  EXPECT_EQ(test::wait_for_result(visible), (CallAnswer{true, "true"}));
  // A zero-second wait still times out, proving that every other answer came without waiting on
  // the held job.
  EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Without this release, the held job and the wait below would never end.
  release.count_down();
  EXPECT_EQ(test::wait_for_result(held), (CallAnswer{true, "\"released\""}));
}

TEST_F(CommandTaskTest, TwoCallsOfOneCommandRunSideBySide) {
  std::latch started(2);  // both jobs must be running before either may end
  std::latch release(1);
  held_jobs_started = &started;
  release_held_jobs = &release;
  std::future<CallAnswer> first = app->invoke("hold", Json::object(), "main");
  std::future<CallAnswer> second = app->invoke("hold", Json::object(), "main");
  // If two calls of one command ran one after another, the second job could not start and this
  // wait would never return.
  started.wait();
  release.count_down();
  EXPECT_TRUE(test::wait_for_result(first).success);
  EXPECT_TRUE(test::wait_for_result(second).success);
}

TEST_F(CommandTaskTest, ACallStillQueuedWhenTheRuntimeEndsIsAnswered) {
  std::latch started(1);
  std::latch release(1);
  held_jobs_started = &started;
  release_held_jobs = &release;
  RuntimeOptions one_thread;
  // With one blocking thread, hold takes it and "prefixed" can only queue behind it.
  one_thread.max_blocking_threads = 1;
  auto small = std::make_unique<AsyncRuntime>(one_thread);
  app->set_call_handler(
      [&](PageCall& page_call) { return dispatch_command(*small, kTestCommands, page_call); });
  std::future<CallAnswer> held = app->invoke("hold", Json::object(), "main");
  started.wait();
  std::future<CallAnswer> queued = app->invoke("prefixed", Json::object(), "main");
  // Makes sure the queued call has been handed to the runtime before the runtime ends.
  app->settle();
  // The held job is released only after the queued answer is checked. The runtime therefore ends
  // on its own thread, leaving this thread free to check and then release.
  std::thread ending([&] { small.reset(); });
  // The queued job never ran. Its answer uses the command's prefixed way with "was cancelled".
  EXPECT_EQ(test::without_job_number(test::wait_for_result(queued).text),
            "Opération interrompue : task N was cancelled");
  release.count_down();
  ending.join();
  // The held job still finishes with success once released.
  EXPECT_TRUE(held.get().success);
}

}  // namespace
}  // namespace talvo
