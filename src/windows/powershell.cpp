/*
 * Runs PowerShell scripts through the platform process runner, and escapes text for single-quoted
 * PowerShell literals. run_powershell turns the runner's result into one outcome: standard output
 * on exit code 0, otherwise standard error, or standard output when standard error is blank. A
 * runner failure passes through unchanged. ps_quote walks the text with quote_length and writes
 * each recognised quote twice.
 */
#include "windows/powershell.h"

#include <string>
#include <vector>

#include "platform/base/unicode.h"

namespace talvo::windows {
namespace {

using platform::is_blank;
using platform::ProcessOutput;
using platform::run_process;
using platform::RunOutcome;
using platform::TimeLimit;

// Length in bytes of the single-quote character at the start of `text`, or 0.
std::size_t quote_length(std::string_view text) {
  // Precondition: text is non-empty; ps_quote calls this only inside its non-empty loop.
  if (text.front() == '\'') return 1;
  // U+2018 to U+201B: E2 80 98 to E2 80 9B.
  if (text.size() < 3) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Example: E2 80 99 gives 3, while E2 80 9C falls outside the range and gives 0.
  return byte(0) == 0xE2 && byte(1) == 0x80 && byte(2) >= 0x98 && byte(2) <= 0x9B ? 3 : 0;
}

}  // namespace

RunOutcome run_powershell(std::string_view script, TimeLimit time_limit) {
  const std::vector<std::string> arguments = {"-NoProfile", "-NonInteractive", "-Command",
                                              std::string(script)};
  std::expected<ProcessOutput, std::string> output =
      run_process("powershell", arguments, time_limit);
  if (!output) return std::unexpected(output.error());
  if (output->exit_code == 0) return std::move(output->standard_output);
  // A blank standard error falls back to standard output, which may itself be empty.
  if (!is_blank(output->standard_error)) return std::unexpected(std::move(output->standard_error));
  return std::unexpected(std::move(output->standard_output));
}

std::string ps_quote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size());
  while (!text.empty()) {
    // A quote is matched as a whole byte sequence, so a three-byte quote is copied intact and
    // never split.
    const std::size_t length = quote_length(text);
    if (length == 0) {
      quoted += text.front();
      text.remove_prefix(1);
      continue;
    }
    quoted.append(text.substr(0, length));
    // The second copy doubles the quote: "it's" becomes "it''s".
    quoted.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return quoted;
}

}  // namespace talvo::windows
