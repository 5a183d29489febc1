#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/window.h"
#include "store/json_form.h"

namespace talvo::desktop {

// A call may carry raw bytes instead of a JSON object; no argument can be read
// from those.
struct RawBytes {
  std::string bytes;
};

using CallArguments = std::variant<Json, RawBytes>;

// The JSON text a page sent, read by the strict rules: a key given twice stays
// visible, so that reading it fails instead of one copy winning silently.
std::expected<CallArguments, std::string> parse_call_arguments(std::string_view json_text);

// What the page receives: on success the result as compact JSON text, on
// failure a text (the page gets it as a JSON string).
struct CallAnswer {
  bool success = false;
  std::string text;

  bool operator==(const CallAnswer&) const = default;
};

using AnswerSink = std::move_only_function<void(CallAnswer)>;

// One call of a native command by a page. It is answered exactly once: the
// first answer goes to the page, later ones are ignored, and a call dropped
// without an answer answers "Command {} was dropped without an answer" so the
// page never waits forever. A call belongs to one thread at a time.
class PageCall {
 public:
  PageCall(std::string command, CallArguments arguments, std::shared_ptr<Window> window,
           AnswerSink answer);
  PageCall(PageCall&& other) noexcept;
  PageCall& operator=(PageCall&& other) noexcept;
  PageCall(const PageCall&) = delete;
  PageCall& operator=(const PageCall&) = delete;
  ~PageCall();

  const std::string& command() const { return command_; }
  const CallArguments& arguments() const { return arguments_; }
  // The window whose page made the call; empty when the page is no window's.
  const std::shared_ptr<Window>& window() const { return window_; }

  void succeed(std::string json_text);
  // Invalid UTF-8 in the text is replaced by U+FFFD.
  void fail(std::string_view text);
  bool answered() const { return !answer_; }

 private:
  void answer(CallAnswer answer);
  void answer_if_dropped();

  std::string command_;
  CallArguments arguments_;
  std::shared_ptr<Window> window_;
  AnswerSink answer_;
};

// The one handler that takes every page call. It returns false, leaving the
// call untouched, for a name it does not know; otherwise it owns the call.
using CallHandler = std::function<bool(PageCall& call)>;

// Hands the call to the handler; an unknown name is answered
// "Command {} not found".
void deliver_page_call(const CallHandler& handler, PageCall call);

}  // namespace talvo::desktop
