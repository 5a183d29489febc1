/*
 * Writes and reads the Exec and string values of desktop entry files. exec_value quotes each
 * argument under the Exec rules, and exec_arguments splits a value of that form back into
 * arguments. escape_entry_string adds the string-value escapes, which desktop_entry_value undoes
 * after it finds a key in the [Desktop Entry] group.
 */
#include "platform/desktop_entry.h"

#include "platform/proc_text.h"

namespace talvo::platform {
namespace {

// Any of these characters, or an empty argument, puts the argument in double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Inside double quotes these four take a backslash; exec_arguments accepts no other escape there.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

std::string quoted_argument(std::string_view argument) {
  const bool enclosed = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string text = enclosed ? "\"" : "";
  for (const char c : argument) {
    if (enclosed && kEscapedInQuotes.find(c) != std::string::npos) text += '\\';
    text += c;
    // Percent is doubled inside and outside quotes so it cannot read as a field code: a b% becomes
    // "a b%%", quotes included.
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
    // A lone backslash at the end is malformed and gives none.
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

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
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
        // Only a space at index 0 is escaped, because the reader trims leading spaces and tabs
        // from the value; an inner space stays as it is.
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
    // The field code, such as %f, is appended as written, unquoted and with its percent not
    // doubled.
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
    // A quote alone opens an argument, so "" yields one empty argument.
    if (!current) current.emplace();
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && c == '\\') {
      // Inside quotes a backslash must come before one of " ` $ \; anything else, or a backslash
      // at the end, fails. Outside quotes a backslash is kept as it is.
      if (++at == value.size() || kEscapedInQuotes.find(value[at]) == std::string::npos) {
        return std::nullopt;
      }
      *current += value[at];
    } else if (c == '%' && at + 1 < value.size() && value[at + 1] == '%') {
      *current += '%';
      // "%%" becomes one '%' inside or outside quotes; a single % and the letter after it stay as
      // written.
      ++at;
    } else {
      *current += c;
    }
  }
  // An unclosed quote fails the whole value.
  if (quoted) return std::nullopt;
  if (current) arguments.push_back(std::move(*current));
  return arguments;
}

std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key) {
  bool in_group = false;
  for (const std::string_view raw : text_lines(text)) {
    const std::string_view line = trim_spaces(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Each group header sets in_group again, so keys in later groups are ignored.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_group || equals == std::string_view::npos) continue;
    // Keys are compared with spaces and tabs around them trimmed; the first matching line wins.
    if (trim_spaces(line.substr(0, equals)) != key) continue;
    // This also gives none when the value ends in a lone backslash, the same answer as a missing
    // key.
    return unescape_entry_string(trim_spaces(line.substr(equals + 1)));
  }
  return std::nullopt;
}

}  // namespace talvo::platform
