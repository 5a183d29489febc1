/*
 * Exercises HeadlessApplication, which keeps each window as a recorded state instead of drawing
 * it. Requests change that state, and every query and request is logged in order. Windows can be
 * set to fail, removed while still held, or refused at creation. Events and page calls go through
 * a loop thread, so tests call settle before reading what the loop recorded. invoke returns a
 * future that is answered after the call handler has run there.
 */
#include "desktop/headless_application.h"

#include <thread>

#include <gtest/gtest.h>

#include "kit/wait.h"

namespace talvo::desktop {
namespace {

// minimized defaults to false, so state_of(false) is a hidden, unminimized window.
WindowState state_of(bool visible, bool minimized = false) {
  WindowState state;
  state.visible = visible;
  state.minimized = minimized;
  return state;
}

class HeadlessApplicationTest : public testing::Test {
 protected:
  // Each test gets a fresh application with no windows.
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

// Queries are logged as well as requests, and set_position records its arguments with their signs,
// so -1200 appears as written.
TEST_F(HeadlessApplicationTest, RequestsChangeTheWindowAndAreRecordedInOrder) {
  app->add_window("main", state_of(false, true));
  const std::shared_ptr<Window> main = app->window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->show());
  EXPECT_TRUE(main->unminimize());
  EXPECT_TRUE(main->set_focus());
  EXPECT_EQ(main->is_visible(), true);
  EXPECT_EQ(main->is_minimized(), false);
  EXPECT_TRUE(main->set_position({-1200, 40}));
  EXPECT_TRUE(main->set_always_on_top(true));
  EXPECT_TRUE(main->hide());
  EXPECT_EQ(main->is_visible(), false);

  const std::vector<RecordedOperation> expected = {
      {"main", "show"},
      {"main", "unminimize"},
      {"main", "set_focus"},
      {"main", "is_visible"},
      {"main", "is_minimized"},
      {"main", "set_position(-1200,40)"},
      {"main", "set_always_on_top(true)"},
      {"main", "hide"},
      {"main", "is_visible"},
  };
  EXPECT_EQ(app->operations(), expected);
}

// With both failure flags set, queries and requests answer failures, and the failed show leaves
// the stored state hidden.
TEST_F(HeadlessApplicationTest, FailingWindowsAnswerFailures) {
  WindowState failing;
  failing.queries_fail = true;
  failing.requests_fail = true;
  app->add_window("main", failing);
  const std::shared_ptr<Window> main = app->window("main");
  EXPECT_FALSE(main->is_visible());
  EXPECT_FALSE(main->current_monitor());
  EXPECT_FALSE(main->show());
  EXPECT_FALSE(app->state("main")->visible);
}

// The held pointer stays usable after removal, but each call through it fails, and a lookup by the
// label finds nothing.
TEST_F(HeadlessApplicationTest, AWindowRemovedWhileHeldAnswersFailures) {
  app->add_window("notify");
  const std::shared_ptr<Window> popup = app->window("notify");
  app->remove_window("notify");
  EXPECT_FALSE(app->window("notify"));
  EXPECT_FALSE(popup->hide());
  EXPECT_FALSE(popup->is_minimized());
}

TEST_F(HeadlessApplicationTest, MonitorIsReportedAsSet) {
  // The negative x places the monitor left of the origin. current_monitor succeeds with an
  // optional, so the value is compared in that form.
  const Monitor monitor{-1920, 0, 1920, 1080, 1.5};
  WindowState state;
  state.monitor = monitor;
  app->add_window("notify", state);
  const auto reported = app->window("notify")->current_monitor();
  ASSERT_TRUE(reported);
  EXPECT_EQ(*reported, std::optional<Monitor>(monitor));
}

TEST_F(HeadlessApplicationTest, CreatedWindowsAreFoundByLabel) {
  WindowConfig config;
  config.label = "notify";
  config.visible = false;
  const auto created = app->create_window(config);
  ASSERT_TRUE(created);
  EXPECT_EQ(app->window("notify"), *created);
  EXPECT_EQ((*created)->label(), "notify");
  EXPECT_FALSE(app->state("notify")->visible);
  // A second window with a taken label is refused.
  EXPECT_FALSE(app->create_window(config));  // the label is taken

  // After this, creation fails with the given text as its error.
  app->fail_window_creation("no display");
  config.label = "other";
  const auto refused = app->create_window(config);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no display");
}

TEST_F(HeadlessApplicationTest, EventsFromAnyThreadAreRecordedWithRepairedText) {
  app->add_window("main");
  // The emit from another thread is recorded after settle. Its lone byte that is not valid UTF-8
  // becomes the three-byte replacement character, and the window's emit follows it in order.
  std::thread worker([&] { app->emit("scan_progress", Json{{"file", "/tmp/caf\xE9"}}); });
  worker.join();
  app->window("main")->emit("win_vis", Json(true));
  app->settle();
  const std::vector<RecordedEvent> expected = {
      {"scan_progress", "{\"file\":\"/tmp/caf\xEF\xBF\xBD\"}"},
      {"win_vis", "true"},
  };
  EXPECT_EQ(app->events(), expected);
}

// Inside a task on the loop thread, the event and the show are recorded before the next line runs,
// so each count is already 1.
TEST_F(HeadlessApplicationTest, OnTheLoopThreadEventsAndRequestsHappenAtOnce) {
  app->add_window("main");
  std::size_t events_after_emit = 0;
  std::size_t operations_after_show = 0;
  app->loop().post([&] {
    app->emit("win_vis", Json(true));
    events_after_emit = app->events().size();
    (void)app->window("main")->show();
    operations_after_show = app->operations().size();
  });
  app->settle();
  EXPECT_EQ(events_after_emit, 1u);
  EXPECT_EQ(operations_after_show, 1u);
}

TEST_F(HeadlessApplicationTest, CallsAreDeliveredOnTheLoopThreadAndAnswered) {
  app->add_window("main");
  std::thread::id handled_on;
  std::thread::id loop_thread;
  // Records which thread the loop runs on, to compare with the thread the handler ran on.
  app->loop().post([&] { loop_thread = std::this_thread::get_id(); });
  app->set_call_handler([&](PageCall& call) {
    handled_on = std::this_thread::get_id();
    // Returning false leaves the call to the application, which answers "Command nothing not
    // found" as the second invoke shows.
    if (call.command() != "window_label") return false;
    call.succeed(to_compact_json(Json(call.window()->label())));
    return true;
  });

  std::future<CallAnswer> known = app->invoke("window_label", Json::object(), "main");
  std::future<CallAnswer> unknown = app->invoke("nothing", Json::object(), "main");
  EXPECT_EQ(test::wait_for_result(known), (CallAnswer{true, "\"main\""}));
  EXPECT_EQ(test::wait_for_result(unknown), (CallAnswer{false, "Command nothing not found"}));
  EXPECT_EQ(handled_on, loop_thread);

  // Answers are recorded in the order of the invocations, with the command and the caller's window
  // label.
  const std::vector<RecordedAnswer> answers = app->answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].command, "window_label");
  EXPECT_EQ(answers[0].window, "main");
  EXPECT_EQ(answers[1].answer.text, "Command nothing not found");
}

TEST_F(HeadlessApplicationTest, ACallerWithoutWindowGetsNone) {
  app->set_call_handler([&](PageCall& call) {
    call.succeed(call.window() ? "\"window\"" : "null");
    return true;
  });
  // No window is labelled "missing", so the call carries no window and the handler answers null.
  std::future<CallAnswer> answer = app->invoke("who", Json::object(), "missing");
  EXPECT_EQ(test::wait_for_result(answer).text, "null");
}

}  // namespace
}  // namespace talvo::desktop
