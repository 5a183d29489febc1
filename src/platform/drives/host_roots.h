#pragma once

#include <filesystem>
#include <memory>

namespace talvo::platform {

// Where the host's facts about mounts and block devices are read. The program
// reads the host's own; tests point a backend at a fixture tree instead.
struct HostRoots {
  std::filesystem::path mountinfo = "/proc/self/mountinfo";
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
};

// The folder the system's own trees hang from (/var/tmp, /var/crash, ...):
// "/" on the host. A test puts a fixture tree in its place with a
// ScopedStandIn, so that nothing of the machine's is ever reached.
class HostRootFolder {
 public:
  virtual ~HostRootFolder() = default;
  static std::shared_ptr<HostRootFolder> host();
  virtual std::filesystem::path path() = 0;
};

// The one in place now.
std::filesystem::path host_root_folder();

}  // namespace talvo::platform
