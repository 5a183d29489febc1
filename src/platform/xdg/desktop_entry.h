#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// Desktop entry files (the freedesktop Desktop Entry format): autostart
// entries, the application's menu entry, file-manager actions. Values are
// handled with their string escapes undone; escape_entry_string gives the
// form the file holds.

// A string value as the file holds it: backslash, newline, tab and carriage
// return escaped (\\, \n, \t, \r), a leading blank as \s.
std::string escape_entry_string(std::string_view value);

// The Exec value that starts the arguments, program first: an argument that
// holds a blank or a reserved character (" ' \ > < ~ | & ; $ * ? # ( ) `) or
// is empty stands in double quotes, with " ` $ \ escaped by a backslash; a
// literal % is written %%. Then `field_code` (%f), when given.
std::string exec_value(std::span<const std::string> arguments, std::string_view field_code = {});

// The arguments of an Exec value, field codes kept as they stand (%f) and %%
// read as %; none when a quote is left open or an escape in quotes is not
// one the format allows.
std::optional<std::vector<std::string>> exec_arguments(std::string_view value);

// The value of `key` in the group [Desktop Entry] (blanks around '=' ignored,
// string escapes undone); none when the group or the key is missing or the
// value ends in a lone backslash.
std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key);

// The keys of a desktop entry file's [Desktop Entry] group, as written
// (localised keys such as "Name[fr]" are keys of their own). A key given
// twice keeps its first value.
struct DesktopEntry {
  std::map<std::string, std::string, std::less<>> keys;

  // The value with the escapes of a string value undone (\s \n \t \r \\);
  // none when the key is missing or its value ends in a lone backslash.
  std::optional<std::string> text(std::string_view key) const;
  // "true" is true, anything else false; none when the key is missing.
  std::optional<bool> flag(std::string_view key) const;
  // A list value cut at its unescaped ';', empty items dropped.
  std::vector<std::string> list(std::string_view key) const;
};

// None when the text has no [Desktop Entry] group.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);

// The text with `key=value` in the [Desktop Entry] group: its first line of
// that key replaced, or a line added at the group's end (a group header is
// added when the text has none). Every other line stays byte for byte.
std::string with_desktop_entry_key(std::string_view text, std::string_view key,
                                   std::string_view value);

}  // namespace talvo::platform
