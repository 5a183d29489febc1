#pragma once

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

}  // namespace talvo::platform
