#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/run/process_runner.h"

namespace talvo::windows {

// Runs `powershell -NoProfile -NonInteractive -Command <script>`. Exit code 0:
// the whole standard output, untrimmed. Otherwise the failure text is standard
// error, or standard output (possibly empty) when standard error is blank.
platform::RunOutcome run_powershell(std::string_view script,
                                    platform::TimeLimit time_limit = std::nullopt);

// Doubles every character PowerShell takes for a single quote (U+0027, U+2018,
// U+2019, U+201A, U+201B), so the text can stand between '...' in a script.
// The caller writes the enclosing quotes.
std::string ps_quote(std::string_view text);

}  // namespace talvo::windows
