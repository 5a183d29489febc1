/*
 * Drives realtime_start, realtime_stop and realtime_status through the program's command table,
 * with HOME, LOCALAPPDATA and XDG_CONFIG_HOME inside a TempFolder that holds Documents and
 * Downloads. The destructor stops realtime protection, so the next test starts inactive. Tests
 * check the answer text and also realtime_status_snapshot, which reads the same state without a
 * call.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/wait.h"
#include "realtime/realtime_protection.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallAnswer;
using desktop::HeadlessApplication;
using desktop::PageCall;

class RealtimeCommands : public testing::Test {
 protected:
  RealtimeCommands() {
    desktop::WindowState visible;
    visible.visible = true;
    app->add_window("main", visible);
    app->set_call_handler(
        [this](PageCall& call) { return dispatch_command(runtime, command_table(), call); });
    // Documents and Downloads exist by default. Desktop is never created.
    std::filesystem::create_directories(root / "Documents");
    std::filesystem::create_directories(root / "Downloads");
  }
  ~RealtimeCommands() override { stop_realtime(); }

  CallAnswer call(std::string command, std::string_view arguments = "{}") {
    std::future<CallAnswer> answer =
        app->invoke(std::move(command), parse_strict_json(arguments).value(), "main");
    return test::wait_for_result(answer);
  }

  std::string folder(std::string_view name) const { return (root / name).string(); }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root.path() / "local").string()};
  test::ScopedEnvironment home{"HOME", root.path().string()};
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (root.path() / "config").string()};
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

TEST_F(RealtimeCommands, StartWithoutFoldersWatchesTheUserFolders) {
  // The default answer starts with active true and watches Downloads, then Documents.
  const std::string defaults = "{\"active\":true,\"watched\":[\"" + folder("Downloads") + "\",\"" +
                               folder("Documents") + "\"],";
  // An absent, null or empty paths list all fall back to those defaults.
  for (const char* arguments : {"{}", R"({"paths":null})", R"({"paths":[]})"}) {
    const CallAnswer answer = call("realtime_start", arguments);
    ASSERT_TRUE(answer.success) << answer.text;
    EXPECT_TRUE(answer.text.starts_with(defaults)) << arguments << " " << answer.text;
  }
}

TEST_F(RealtimeCommands, StartStopAndStatusAnswerTheStatus) {
  const CallAnswer started =
      call("realtime_start", "{\"paths\":[\"" + folder("Documents") + "\",\"/nowhere\"]}");
  ASSERT_TRUE(started.success) << started.text;
  const std::string watched = "\"watched\":[\"" + folder("Documents") + "\",\"/nowhere\"]";
  EXPECT_TRUE(started.text.starts_with("{\"active\":true," + watched)) << started.text;
  // Status repeats the start answer word for word, and after a stop it repeats the stop answer.
  EXPECT_EQ(call("realtime_status"), started);
  const CallAnswer stopped = call("realtime_stop");
  EXPECT_TRUE(stopped.text.starts_with("{\"active\":false," + watched)) << stopped.text;
  EXPECT_EQ(call("realtime_status"), stopped);
}

TEST_F(RealtimeCommands, AStartThatFindsNoFolderAnswersWhy) {
  // With both folders gone, none of the folders searched exists.
  std::filesystem::remove(root / "Documents");
  std::filesystem::remove(root / "Downloads");
  const CallAnswer answer = call("realtime_start");
  EXPECT_FALSE(answer.success);
  // The message lists the folders searched, starting with Downloads, then Desktop.
  EXPECT_TRUE(
      answer.text.starts_with("La protection en temps réel n’a pas pu être activée : "
                              "aucun des dossiers qu’elle surveille n’existe (elle "
                              "cherche : " +
                              folder("Downloads") + ", " + folder("Desktop")))
      << answer.text;
  EXPECT_FALSE(realtime_status_snapshot().active);
  // The status tells it too, so that a page opened later says why at once.
  EXPECT_EQ(realtime_status_snapshot().stop_reason, answer.text);
}

TEST_F(RealtimeCommands, UnreadablePathsAreRefusedBeforeAnyWork) {
  // paths given as a string is refused while arguments are read, so protection stays inactive.
  const CallAnswer answer = call("realtime_start", R"({"paths":"/tmp"})");
  EXPECT_FALSE(answer.success);
  EXPECT_TRUE(answer.text.starts_with("invalid args `paths` for command `realtime_start`"))
      << answer.text;
  EXPECT_FALSE(realtime_status_snapshot().active);
}

}  // namespace
}  // namespace talvo
