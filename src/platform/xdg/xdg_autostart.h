#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform {

// The program's entry in the user's XDG autostart folder: the desktop starts
// it, minimised, when the user logs on.

inline constexpr std::string_view kAutostartEntryName = "talvo.desktop";

// What the user's autostart folder holds for the program.
enum class AutostartState {
  absent,   // no entry, or one the user switched off (Hidden, X-GNOME-Autostart-enabled)
  current,  // an entry from which the session starts this executable with --minimized
  stale,    // anything else: another executable, other arguments, a link in its place, an
            // entry the session refuses
};

// $XDG_CONFIG_HOME/autostart when XDG_CONFIG_HOME is absolute, else
// ~/.config/autostart; the French reason when there is no home folder.
std::expected<std::filesystem::path, std::string> user_autostart_folder();

// The entry's text for the executable (a valid desktop entry: Exec quoted by
// the format's rules).
std::string autostart_entry_text(std::string_view exe);

// Why the session could not start the executable from its entry, read back
// through GLib as the session reads it (a % in its path, bytes that are not
// UTF-8): a French clause; none when it can.
std::optional<std::string> autostart_refusal(std::string_view exe);

// Reads the entry in `folder`, never through a link, as the session reads it:
// current only when GLib would start this executable with --minimized from
// it. An entry that exists but cannot be read is an error with the system's
// text.
std::expected<AutostartState, std::string> read_autostart_entry(const std::filesystem::path& folder,
                                                                std::string_view exe);

// Writes the entry, creating the folder with its parents: a new private file
// beside it, flushed and renamed onto the entry's name, so that a link there
// is replaced, never written through, and the desktop never reads half an
// entry.
std::expected<void, std::string> write_autostart_entry(const std::filesystem::path& folder,
                                                       std::string_view exe);

// Removes the entry (a link in its place is removed, never followed); no
// entry is no failure.
std::expected<void, std::string> remove_autostart_entry(const std::filesystem::path& folder);

}  // namespace talvo::platform
