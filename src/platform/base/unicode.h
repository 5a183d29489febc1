#pragma once

#include <string>
#include <string_view>

namespace talvo::platform {

// Linux file names and child-process output are bytes; everything that reaches
// JSON or the page must be valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Replaces each maximal invalid subsequence by U+FFFD, as lossy decoders do.
std::string replace_invalid_utf8(std::string_view bytes);

// Full Unicode lower case, locale independent (final sigma, one-to-many mappings).
std::string to_lower_unicode(std::string_view utf8);

std::string_view trim_white_space(std::string_view utf8);
std::string_view trim_leading_white_space(std::string_view utf8);
std::string_view trim_trailing_white_space(std::string_view utf8);
bool is_blank(std::string_view utf8);
// The words between runs of white space, joined by one blank each.
std::string collapse_white_space(std::string_view utf8);

std::string to_lower_ascii(std::string_view text);
bool equals_ignore_ascii_case(std::string_view left, std::string_view right);

}  // namespace talvo::platform
