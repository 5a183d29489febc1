#pragma once

#include <string_view>

namespace talvo {

// 1 to 256 bytes, each an ASCII letter or digit or one of " _.-@$#{}". Such a
// name holds no quote, so it may stand between single quotes in a script.
bool is_valid_service_name(std::string_view name);

// The binary path (often quoted, with arguments) lies outside the Windows
// folder (`SystemRoot`, else C:\Windows), "\SystemRoot" and "System32"; ASCII
// case ignored. An empty path is Windows'.
bool is_third_party_service(std::string_view path);

// The text, already lower-cased by the caller, contains "talvo".
bool is_own_service_name(std::string_view lowered);

}  // namespace talvo
