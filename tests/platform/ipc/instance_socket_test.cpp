/*
 * Tests the single-instance socket. hand_over_to_instance reports no_instance when nobody listens,
 * and delivered once an InstanceListener opened on the same path has received the whole message.
 * The listener replaces a stale file at its path, and a second open fails while the first still
 * answers. A destroyed listener takes its socket file with it. private_runtime_folder uses
 * XDG_RUNTIME_DIR only while that folder is closed to others.
 */
#include "platform/ipc/instance_socket.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "platform/xdg/runtime_folder.h"

namespace talvo::platform {
namespace {

class InstanceSocket : public testing::Test {
 protected:
  test::TempFolder root_;
  std::filesystem::path socket_ = root_ / "com.example.talvo.sock";
};

TEST_F(InstanceSocket, NobodyListeningMeansNoInstance) {
  EXPECT_EQ(hand_over_to_instance(socket_, "x"), HandOver::no_instance);
}

TEST_F(InstanceSocket, TheRunningInstanceReceivesTheWholeMessage) {
  auto listener = InstanceListener::open(socket_);
  ASSERT_TRUE(listener) << listener.error();
  // A message larger than one socket buffer makes the sender wait until the listener reads, so the
  // sender runs on another thread.
  const std::string message(200'000, 'a');  // more than one socket buffer
  auto handed =
      std::async(std::launch::async, [&] { return hand_over_to_instance(socket_, message); });
  std::optional<std::string> received;
  // Polls receive until it yields a message, keeping the last answer in received.
  EXPECT_TRUE(test::eventually([&] { return (received = listener->receive()).has_value(); }));
  EXPECT_EQ(received, message);
  EXPECT_EQ(handed.get(), HandOver::delivered);
}

TEST_F(InstanceSocket, AStaleFileInThePlaceIsReplaced) {
  root_.write("com.example.talvo.sock", "left behind");
  auto listener = InstanceListener::open(socket_);
  ASSERT_TRUE(listener) << listener.error();
  // The second open is refused because the first listener now answers at that path.
  EXPECT_FALSE(InstanceListener::open(socket_));  // someone answers now
}

TEST_F(InstanceSocket, TheSocketGoesWithTheListener) {
  { ASSERT_TRUE(InstanceListener::open(socket_)); }
  EXPECT_FALSE(std::filesystem::exists(socket_));
  EXPECT_EQ(hand_over_to_instance(socket_, "x"), HandOver::no_instance);
}

TEST_F(InstanceSocket, ATooLongPathIsRefused) {
  // A path longer than a Unix socket address can hold is an error, not a report of no instance.
  EXPECT_FALSE(hand_over_to_instance(root_ / std::string(200, 'x'), "x"));
}

TEST(RuntimeFolder, IsTheUsersRuntimeFolderWhenClosedToOthers) {
  test::TempFolder root;
  const std::filesystem::path runtime = root / "run";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  test::ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.string());
  EXPECT_EQ(private_runtime_folder(), runtime);

  // Open to others: our own closed folder instead.
  std::filesystem::permissions(runtime, std::filesystem::perms::all);
  const auto fallback = private_runtime_folder();
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_NE(*fallback, runtime);
  // The fallback folder is created readable, writable and searchable by its owner alone.
  EXPECT_EQ(std::filesystem::status(*fallback).permissions(), std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace talvo::platform
