/*
 * Checks PageCall's answer-once rule and the helpers around it. A call passes at most one answer
 * to its sink, answers as dropped if it is destroyed or overwritten unanswered, and carries that
 * duty with it when moved. parse_call_arguments is checked for strict parsing, and
 * deliver_page_call for answering names that no handler takes or that make the handler throw.
 */
#include "desktop/page_call.h"

#include <vector>

#include <gtest/gtest.h>

namespace talvo::desktop {
namespace {

// Collects what a call answers.
struct Answers {
  std::vector<CallAnswer> received;
  // The sink captures this, so an Answers must outlive every call made with its sink.
  AnswerSink sink() {
    return [this](CallAnswer answer) { received.push_back(std::move(answer)); };
  }
};

// Calls made here carry no window.
PageCall make_call(Answers& answers, std::string command = "get_history") {
  return PageCall(std::move(command), Json::object(), nullptr, answers.sink());
}

TEST(PageCall, OnlyTheFirstAnswerReachesThePage) {
  Answers answers;
  {
    PageCall call = make_call(answers);
    call.succeed("true");
    call.fail("late");
    call.succeed("false");
    EXPECT_TRUE(call.answered());
  }
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0], (CallAnswer{true, "true"}));
}

TEST(PageCall, ACallDroppedUnansweredStillAnswers) {
  Answers answers;
  { PageCall call = make_call(answers, "scan_quick"); }
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0],
            (CallAnswer{false, "Command scan_quick was dropped without an answer"}));
}

TEST(PageCall, MovingHandsTheAnswerOver) {
  Answers answers;
  std::optional<PageCall> moved;
  {
    PageCall call = make_call(answers);
    // The moved-from call is destroyed at the end of the block without answering, so the answer
    // stays with moved.
    moved.emplace(std::move(call));
  }
  EXPECT_TRUE(answers.received.empty());
  moved->succeed("null");
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0].text, "null");
}

TEST(PageCall, AssigningOverAnUnansweredCallAnswersIt) {
  Answers first;
  Answers second;
  PageCall call = make_call(first, "list_usb");
  // The assignment first answers the first call's sink with a failure, then takes over the second
  // call.
  call = make_call(second, "gpu_info");
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_FALSE(first.received[0].success);
  call.succeed("[]");
  EXPECT_EQ(second.received.size(), 1u);
}

TEST(PageCall, FailureTextWithInvalidUtf8IsRepaired) {
  Answers answers;
  PageCall call = make_call(answers);
  call.fail("Chemin introuvable: /tmp/caf\xE9");
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0].text, "Chemin introuvable: /tmp/caf\xEF\xBF\xBD");
}

TEST(ParseCallArguments, ReadsByTheStrictRules) {
  // A repeated key keeps both copies, so the size is 2. Trailing text and a leading byte-order
  // mark are refused.
  const auto repeated = parse_call_arguments(R"({"enable":true,"enable":false})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(std::get<Json>(*repeated).size(), 2u);  // both copies kept
  EXPECT_FALSE(parse_call_arguments(R"({"enable":true} x)"));
  EXPECT_FALSE(parse_call_arguments("\xEF\xBB\xBF{}"));
}

TEST(DeliverPageCall, UnknownNameIsAnsweredNotFound) {
  Answers answers;
  // The not-found text uses the name exactly as sent, capital letter included.
  deliver_page_call([](PageCall&) { return false; }, make_call(answers, "Scan_quick"));
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0], (CallAnswer{false, "Command Scan_quick not found"}));
}

TEST(DeliverPageCall, WithoutAHandlerEveryNameIsUnknown) {
  Answers answers;
  deliver_page_call(nullptr, make_call(answers, "get_settings"));
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0].text, "Command get_settings not found");
}

TEST(DeliverPageCall, AHandledCallIsLeftToTheHandler) {
  Answers answers;
  std::optional<PageCall> kept;
  deliver_page_call(
      [&](PageCall& call) {
        // A handler that moves the call out takes over its answer, and delivery adds none.
        kept.emplace(std::move(call));
        return true;
      },
      make_call(answers));
  EXPECT_TRUE(answers.received.empty());
  kept->succeed("1");
  EXPECT_EQ(answers.received.size(), 1u);
}

TEST(DeliverPageCall, AHandlerThatThrowsAnswersAsDropped) {
  Answers answers;
  // The exception is caught, and the call is answered as dropped instead of escaping to the
  // caller.
  deliver_page_call([](PageCall&) -> bool { throw std::runtime_error("broken"); },
                    make_call(answers, "get_history"));
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0].text, "Command get_history was dropped without an answer");
}

}  // namespace
}  // namespace talvo::desktop
