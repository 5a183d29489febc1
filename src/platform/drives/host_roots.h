#pragma once

#include <filesystem>

namespace talvo::platform {

// Where the host's facts about mounts and block devices are read. The program
// reads the host's own; tests point a backend at a fixture tree instead.
struct HostRoots {
  std::filesystem::path mountinfo = "/proc/self/mountinfo";
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
};

}  // namespace talvo::platform
