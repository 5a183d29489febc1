/*
 * Implements the answer-exactly-once contract of a page call. The sink is held until the first
 * answer, a move hands it on, and destroying or overwriting an unanswered call sends a failure.
 * deliver_page_call is the entry point that turns an unknown name or a throwing handler into an
 * answer.
 */
#include "desktop/page_call.h"

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "store/strict_reader.h"

namespace talvo::desktop {
namespace {

std::string command_not_found_text(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

}  // namespace

std::expected<CallArguments, std::string> parse_call_arguments(std::string_view json_text) {
  std::expected<Json, std::string> value = parse_strict_json(json_text);
  if (!value) return std::unexpected(std::move(value.error()));
  return CallArguments(std::move(*value));
}

PageCall::PageCall(std::string command, CallArguments arguments, std::shared_ptr<Window> window,
                   AnswerSink answer)
    : command_(std::move(command)),
      arguments_(std::move(arguments)),
      window_(std::move(window)),
      answer_(std::move(answer)) {}

PageCall::PageCall(PageCall&& other) noexcept
    : command_(std::move(other.command_)),
      arguments_(std::move(other.arguments_)),
      window_(std::move(other.window_)),
      answer_(std::move(other.answer_)) {
  // Clearing the moved-from sink makes the source count as answered, so its destructor sends
  // nothing.
  other.answer_ = nullptr;
}

PageCall& PageCall::operator=(PageCall&& other) noexcept {
  if (this == &other) return *this;
  // The call being overwritten answers first; otherwise its page would never get an answer.
  answer_if_dropped();
  command_ = std::move(other.command_);
  arguments_ = std::move(other.arguments_);
  window_ = std::move(other.window_);
  answer_ = std::move(other.answer_);
  other.answer_ = nullptr;
  return *this;
}

PageCall::~PageCall() {
  answer_if_dropped();
}

void PageCall::succeed(std::string json_text) {
  answer({true, std::move(json_text)});
}

void PageCall::fail(std::string_view text) {
  answer({false, platform::replace_invalid_utf8(text)});
}

void PageCall::answer(CallAnswer answer) {
  if (!answer_) return;
  // The sink is taken out before it runs, so an answer given from inside the sink finds the call
  // already answered and is ignored.
  AnswerSink sink = std::move(answer_);
  answer_ = nullptr;
  sink(std::move(answer));
}

void PageCall::answer_if_dropped() {
  if (answered()) return;
  // A destructor must not throw, whatever the sink does.
  try {
    fail(fmt::format("Command {} was dropped without an answer", command_));
  } catch (...) {
  }
}

void deliver_page_call(const CallHandler& handler, PageCall call) {
  bool handled = false;
  try {
    if (handler) handled = handler(call);
  } catch (...) {
    handled = true;  // a known command that broke: the call answers as dropped
  }
  // A handler that answered and still returned false changes nothing; only a call that is
  // unanswered and unclaimed gets the not-found text.
  if (!handled && !call.answered()) call.fail(command_not_found_text(call.command()));
}

}  // namespace talvo::desktop
