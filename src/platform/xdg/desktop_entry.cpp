#include "platform/xdg/desktop_entry.h"

#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

std::string quoted_argument(std::string_view argument) {
  const bool enclosed = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string text = enclosed ? "\"" : "";
  for (const char c : argument) {
    if (enclosed && kEscapedInQuotes.find(c) != std::string::npos) text += '\\';
    text += c;
    if (c == '%') text += '%';
  }
  if (enclosed) text += '"';
  return text;
}

// Escapes the format does not know are kept as they stand, for the Exec rules.
std::optional<std::string> unescape_entry_string(std::string_view value) {
  std::string text;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] != '\\') {
      text += value[at];
      continue;
    }
    if (++at == value.size()) return std::nullopt;
    switch (value[at]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        text += '\\';
        text += value[at];
        break;
    }
  }
  return text;
}

constexpr std::string_view kGroup = "[Desktop Entry]";

bool is_group_header(std::string_view line) {
  return line.starts_with('[');
}

bool is_comment_or_blank(std::string_view line) {
  return line.empty() || line.front() == '#';
}

// "key = value" split at its first '='; none for any other line.
std::optional<std::pair<std::string_view, std::string_view>> key_and_value(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim_blanks(line.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return std::pair{key, trim_blanks(line.substr(equals + 1))};
}

// A line of the text with where it ends, its line feed included.
struct Line {
  std::string_view text;  // without the line feed or a CR before it
  std::size_t end = 0;    // offset just past the line and its line feed
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    std::string_view line = text.substr(at, (feed == std::string_view::npos ? end : feed) - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back({line, end});
    at = end;
  }
  return lines;
}

}  // namespace

std::string escape_entry_string(std::string_view value) {
  std::string text;
  for (std::size_t at = 0; at < value.size(); ++at) {
    switch (value[at]) {
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\r':
        text += "\\r";
        break;
      case ' ':
        text += at == 0 ? "\\s" : " ";
        break;
      default:
        text += value[at];
        break;
    }
  }
  return text;
}

std::string exec_value(std::span<const std::string> arguments, std::string_view field_code) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += quoted_argument(argument);
  }
  if (!field_code.empty()) {
    if (!line.empty()) line += ' ';
    line += field_code;
  }
  return line;
}

std::optional<std::vector<std::string>> exec_arguments(std::string_view value) {
  std::vector<std::string> arguments;
  std::optional<std::string> current;
  bool quoted = false;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (current) arguments.push_back(std::move(*current));
      current.reset();
      continue;
    }
    if (!current) current.emplace();
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && c == '\\') {
      if (++at == value.size() || kEscapedInQuotes.find(value[at]) == std::string::npos) {
        return std::nullopt;
      }
      *current += value[at];
    } else if (c == '%' && at + 1 < value.size() && value[at + 1] == '%') {
      *current += '%';
      ++at;
    } else {
      *current += c;
    }
  }
  if (quoted) return std::nullopt;
  if (current) arguments.push_back(std::move(*current));
  return arguments;
}

std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key) {
  const std::optional<DesktopEntry> entry = parse_desktop_entry(text);
  if (!entry) return std::nullopt;
  return entry->text(key);
}

std::optional<std::string> DesktopEntry::text(std::string_view key) const {
  const auto found = keys.find(key);
  if (found == keys.end()) return std::nullopt;
  return unescape_entry_string(found->second);
}

std::optional<bool> DesktopEntry::flag(std::string_view key) const {
  const auto found = keys.find(key);
  if (found == keys.end()) return std::nullopt;
  return found->second == "true";
}

std::vector<std::string> DesktopEntry::list(std::string_view key) const {
  std::vector<std::string> items;
  const auto found = keys.find(key);
  if (found == keys.end()) return items;
  std::string item;
  const std::string_view raw = found->second;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ';') {
      item += ';';
      ++i;
    } else if (raw[i] == ';') {
      if (!item.empty()) items.push_back(unescape_entry_string(item).value_or(item));
      item.clear();
    } else {
      item += raw[i];
    }
  }
  if (!item.empty()) items.push_back(unescape_entry_string(item).value_or(item));
  return items;
}

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
  std::optional<DesktopEntry> entry;
  bool in_group = false;
  for (const std::string_view raw_line : text_lines(text)) {
    const std::string_view line = trim_blanks(raw_line);
    if (is_comment_or_blank(line)) continue;
    if (is_group_header(line)) {
      in_group = line == kGroup && !entry;
      if (in_group) entry.emplace();
      continue;
    }
    if (!in_group) continue;
    if (const auto pair = key_and_value(line)) {
      entry->keys.emplace(std::string(pair->first), std::string(pair->second));
    }
  }
  return entry;
}

std::string with_desktop_entry_key(std::string_view text, std::string_view key,
                                   std::string_view value) {
  const std::string line = std::string(key) + "=" + std::string(value) + "\n";
  const std::vector<Line> lines = lines_of(text);
  bool in_group = false;
  bool seen_group = false;
  std::size_t group_end = std::string_view::npos;  // after its last key line
  std::size_t start = 0;
  for (const Line& current : lines) {
    const std::string_view trimmed = trim_blanks(current.text);
    if (is_group_header(trimmed)) {
      in_group = trimmed == kGroup && !seen_group;
      if (in_group) {
        seen_group = true;
        group_end = current.end;
      }
    } else if (in_group && !is_comment_or_blank(trimmed)) {
      const auto pair = key_and_value(trimmed);
      if (pair && pair->first == key) {
        return std::string(text.substr(0, start)) + line + std::string(text.substr(current.end));
      }
      group_end = current.end;
    }
    start = current.end;
  }
  if (!seen_group) {
    std::string added(text);
    if (!added.empty() && !added.ends_with('\n')) added += '\n';
    return added + std::string(kGroup) + "\n" + line;
  }
  std::string before(text.substr(0, group_end));
  if (!before.empty() && !before.ends_with('\n')) before += '\n';
  return before + line + std::string(text.substr(group_end));
}

}  // namespace talvo::platform
