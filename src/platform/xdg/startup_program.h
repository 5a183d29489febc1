#pragma once

#include <filesystem>
#include <string>

namespace talvo::platform {

// One program the desktop session starts at logon.
struct StartupProgram {
  std::string name{};       // its file name less ".desktop", as text
  std::string file_name{};  // the bytes of its file name: what tells two entries apart
  std::string display{};    // its Name, the French one where it has one
  std::string command{};    // the command line it starts
  bool system = false;      // installed for every user (a user's entry of its name replaces it)
  bool enabled = false;
  // Why the session does not start it whatever its switch says, as a French
  // clause: its entry cannot be read, GLib refuses it, it is for another
  // desktop. Empty when its switch decides.
  std::string refusal{};
  // Why its entry was not read here (too large to read whole); empty when it
  // was read. Where the session reads such an entry, it is shown as the
  // session starts an entry unless its content says otherwise.
  std::string unread{};
  // The user's own entry lies switched off under its set-aside name, which
  // the session does not read (an entry too large to be changed in place).
  bool set_aside = false;
  // The file its name and command were read from: the user's whole copy of
  // a system entry, else the system's own file, or the set-aside one (the
  // real bytes of its name).
  std::filesystem::path file{};

  bool operator==(const StartupProgram&) const = default;
};

}  // namespace talvo::platform
