/*
 * Checks the one-shot pending scan slot. A path set before the page asks is handed out once
 * through the "take_pending_scan" command from the main window. A second set while the slot is
 * full is dropped. After the take, the slot stays empty for both the page and a direct take, even
 * after a later set.
 */
#include "shell/pending_scan.h"

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "desktop/headless_application.h"
#include "kit/wait.h"

namespace talvo {
namespace {

using desktop::CallAnswer;

// Sends the command from the "main" window with an empty object and blocks for the answer, whose
// text is JSON: an empty slot reads "null" and a path comes back quoted.
CallAnswer take_through_the_page(desktop::HeadlessApplication& app) {
  std::future<CallAnswer> answer = app.invoke("take_pending_scan", Json::object(), "main");
  return test::wait_for_result(answer);
}

// One process, one slot: the whole life of the slot in one test.
TEST(PendingScan, ThePathIsTakenOnceAndWrittenOnce) {
  auto app = desktop::HeadlessApplication::create();
  app->add_window("main");
  app->set_call_handler([](desktop::PageCall& call) { return dispatch_command(call); });

  EXPECT_EQ(take_through_the_page(*app), (CallAnswer{true, "null"}));
  set_pending_scan_path("/home/user/Téléchargements/x.exe");
  set_pending_scan_path("/ignored");
  EXPECT_EQ(take_through_the_page(*app),
            (CallAnswer{true, "\"/home/user/Téléchargements/x.exe\""}));
  EXPECT_EQ(take_through_the_page(*app), (CallAnswer{true, "null"}));
  set_pending_scan_path("/still/ignored");
  EXPECT_EQ(take_pending_scan_path(), std::nullopt);
}

}  // namespace
}  // namespace talvo
