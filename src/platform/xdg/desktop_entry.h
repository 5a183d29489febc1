#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _GKeyFile GKeyFile;

namespace talvo::platform {

// Desktop entry files (the freedesktop Desktop Entry format): autostart
// entries, the application's menu entry, file-manager actions. They are read
// and written through GLib's key files, so that every value reads as the
// desktop reads it: booleans, a key given twice (the last wins), list
// escapes, localised keys, and whether the session would start the entry.

inline constexpr std::string_view kDesktopEntryGroup = "Desktop Entry";

// The Exec value that starts the arguments, program first: an argument that
// holds a blank or a reserved character (" ' \ > < ~ | & ; $ * ? # ( ) `) or
// is empty stands in double quotes, with " ` $ \ escaped by a backslash; a
// literal % is written %%. Then `field_code` (%f), when given.
std::string exec_value(std::span<const std::string> arguments, std::string_view field_code = {});

// One group of an entry file to write, its keys in order. Values are plain
// text: GLib writes the escapes the format asks for.
struct EntryGroup {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

// The file's text with these groups, in order.
std::string desktop_entry_file(std::span<const EntryGroup> groups);

// One entry file as GLib reads it, its comments and translations kept so
// that it can be written back.
class DesktopEntry {
 public:
  // The French reason, with GLib's message, when GLib refuses the text (a
  // line without '=', a key before the first group, text that is not UTF-8).
  static std::expected<DesktopEntry, std::string> read(std::string_view text);

  bool has_group(std::string_view group = kDesktopEntryGroup) const;
  bool has_key(std::string_view key) const;
  // A string value with its escapes undone; none when the key is missing or
  // its value is not UTF-8.
  std::optional<std::string> text(std::string_view key,
                                  std::string_view group = kDesktopEntryGroup) const;
  // The French form of a localised value (key[fr_FR], then key[fr]), else the
  // value itself.
  std::optional<std::string> french_text(std::string_view key) const;
  // "true" or "1", "false" or "0"; none when the key is missing or holds no
  // boolean.
  std::optional<bool> flag(std::string_view key) const;
  // A list value cut at its unescaped ';'; none when the key is missing.
  std::optional<std::vector<std::string>> list(std::string_view key) const;

  // The arguments of the Exec value as the desktop's launcher splits them:
  // %% read as %, field codes kept as they stand (%f); none when the value is
  // missing or cannot be split.
  std::optional<std::vector<std::string>> exec_arguments() const;

  // Switched off for the session: Hidden true, or X-GNOME-Autostart-enabled
  // holding anything but true (as the session reads it).
  bool switched_off() const;

  // Why the session would not start this entry, whatever its switch: GLib
  // refuses it as an application (first group, Type, a TryExec or Exec
  // program not found), or its Exec value cannot be read. A French clause,
  // "le programme « … » est introuvable"; none when it would start.
  std::optional<std::string> launch_refusal() const;

  // The same groups, keys and values (as written) as `other`, whatever their
  // order and comments, but for `key` of the [Desktop Entry] group.
  bool same_apart_from(const DesktopEntry& other, std::string_view key) const;

  void set_flag(std::string_view key, bool value);
  // The whole file as GLib writes it back.
  std::string file_text() const;

 private:
  using KeyFile = std::unique_ptr<GKeyFile, void (*)(GKeyFile*)>;
  explicit DesktopEntry(KeyFile keys) : keys_(std::move(keys)) {}

  KeyFile keys_;
};

}  // namespace talvo::platform
