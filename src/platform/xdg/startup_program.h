#pragma once

#include <filesystem>
#include <string>

namespace talvo::platform {

// One program the desktop session starts at logon.
struct StartupProgram {
  std::string name{};     // its identifier, as text
  std::string command{};  // the command line it starts
  bool system = false;    // installed for every user (a user's switch may override it)
  bool enabled = false;
  bool for_this_desktop = true;  // false: it never starts in this session, whatever its switch
  std::filesystem::path file{};  // where it was found (the real bytes of its name)

  bool operator==(const StartupProgram&) const = default;
};

}  // namespace talvo::platform
