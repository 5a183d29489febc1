#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace talvo::windows {

// Explorer's history lists of the current user, in the order they are cleared.
extern const std::array<std::string_view, 3> kPrivacyTraceKeys;

// Removes the key with its values and subkeys and prints "X" only when the key
// existed and is gone afterwards.
std::string privacy_trace_script(std::string_view key);

// Clears the three lists and answers how many of them were cleared; fails only
// when no run could start at all.
std::expected<std::string, std::string> clear_privacy_traces();

}  // namespace talvo::windows
