/*
 * Writes a CommandAnswer to its page call and builds the three TaskFailure policies that turn a
 * runtime failure text into an answer.
 */
#include "commands/command_answer.h"

#include <exception>

namespace talvo {

void send_answer(desktop::PageCall& call, const CommandAnswer& answer) {
  if (!answer) {
    call.fail(answer.error());
    return;
  }
  std::string text;
  // Writing the JSON can throw; the error is then sent as the failure, and nothing is sent as a
  // success.
  try {
    text = to_compact_json(*answer);
  } catch (const std::exception& error) {
    call.fail(error.what());
    return;
  }
  call.succeed(std::move(text));
}

TaskFailure TaskFailure::plain() {
  return TaskFailure([](const std::string& runtime_text) -> CommandAnswer {
    return std::unexpected(runtime_text);
  });
}

TaskFailure TaskFailure::prefixed(std::string prefix) {
  return TaskFailure(
      [prefix = std::move(prefix)](const std::string& runtime_text) -> CommandAnswer {
        return std::unexpected(prefix + runtime_text);
      });
}

// The failure text is turned into a success answer: the built record is sent through call.succeed.
TaskFailure TaskFailure::in_record(std::function<Json(const std::string&)> build) {
  return TaskFailure([build = std::move(build)](const std::string& runtime_text) -> CommandAnswer {
    return build(runtime_text);
  });
}

CommandAnswer TaskFailure::answer(const std::string& runtime_text) const {
  return answer_(runtime_text);
}

}  // namespace talvo
