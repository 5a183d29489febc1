#include "platform/base/move_only_function.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace talvo::platform {
namespace {

// The fallback is what the fuzz build's standard library gets; the program's
// own build uses the standard type, so it is tested here directly.
using Sink = MoveOnlyCallable<std::string(std::string, int&)>;

Sink counting_sink() {
  return [owned = std::make_unique<int>(7)](std::string text, int& calls) {
    ++calls;
    return text + std::to_string(*owned);
  };
}

TEST(MoveOnlyCallable, CallsAMoveOnlyCallableWithItsArguments) {
  Sink sink = counting_sink();
  int calls = 0;
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink("x", calls), "x7");
  EXPECT_EQ(sink("y", calls), "y7");
  EXPECT_EQ(calls, 2);
}

TEST(MoveOnlyCallable, MovingOrResettingLeavesItEmpty) {
  Sink first = counting_sink();
  Sink second = std::move(first);
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_TRUE(second);
  second = nullptr;
  EXPECT_FALSE(second);
  EXPECT_FALSE(Sink());
  EXPECT_FALSE(Sink(nullptr));
}

TEST(MoveOnlyCallable, ReturnsNothingForAVoidSignature) {
  int seen = 0;
  MoveOnlyCallable<void(int)> store = [&seen](int value) { seen = value; };
  store(5);
  EXPECT_EQ(seen, 5);
}

}  // namespace
}  // namespace talvo::platform
