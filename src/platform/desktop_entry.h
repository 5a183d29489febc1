#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// The keys of a desktop entry file's [Desktop Entry] group, as written
// (localised keys such as "Name[fr]" are keys of their own). A key given
// twice keeps its first value.
struct DesktopEntry {
  std::map<std::string, std::string, std::less<>> keys;

  // The value with the escapes of a string value undone (\s \n \t \r \\);
  // none when the key is missing.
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
