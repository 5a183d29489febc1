/*
 * Small text helpers that return views into the caller's text, never copies, so each result is
 * valid only while that text lives; lines, lists and key lookups share is_blank's idea of a blank.
 */
#include "platform/proc/proc_text.h"

namespace talvo::platform {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_blank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !is_blank(text[at])) ++at;
    // The check drops the empty token a trailing run of blanks would leave: "a  " gives only "a".
    if (at > start) tokens.push_back(text.substr(start, at - start));
  }
  return tokens;
}

std::vector<std::string_view> split_list(std::string_view text, char separator) {
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t end = text.find(separator);
    // With no separator left, substr(0, npos) keeps the rest, so "8:17" gives "8" then "17", and
    // "" gives one empty item.
    items.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return items;
    text.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CR ending a line is dropped, so CRLF text splits like LF text.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string_view> key_value(std::string_view text, std::string_view key) {
  for (const std::string_view line : text_lines(text)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Key and value are both trimmed, so a line "flags:\t02" yields "02" for key "flags".
    if (trim_blanks(line.substr(0, colon)) == key) return trim_blanks(line.substr(colon + 1));
  }
  return std::nullopt;
}

}  // namespace talvo::platform
