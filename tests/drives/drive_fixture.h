#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "kit/host_tree.h"
#include "platform/base/stand_in.h"
#include "platform/drives/volumes.h"

namespace talvo::test {

enum class DriveBus { usb, sd, mmc, sata, optical };

// One drive as the fixture plugs it in.
struct DriveShape {
  DriveBus bus = DriveBus::usb;
  bool removable = true;  // the disk's flag
  std::string label = "PHOTOS";
  std::string file_system = "vfat";
  bool partitioned = true;  // the file system lies in the disk's first partition
  bool medium_read_only = false;
  bool partition_read_only = false;
  bool mounted_read_only = false;
};

// A USB key of the label "PHOTOS", writable.
inline const DriveShape kUsbKey{};

// The machine's drives while the fixture lives: the real probing code reads a
// host tree of the fixture (mountinfo, sysfs, /dev) in place of the host's.
// "/" lies on an internal disk; each drive plugged in is mounted on a folder
// of its own, which holds its files.
class DriveFixture {
 public:
  DriveFixture();

  // Plugs in a drive and gives its mount point; a drive that is there
  // already is replaced.
  std::string plug(std::string_view name, const DriveShape& shape = kUsbKey);
  void unplug(std::string_view name);
  std::filesystem::path root(std::string_view name) const;

  // One more mountinfo line, in the kernel's form, after the drives'.
  void add_mount_line(std::string line);
  HostTree& tree() { return tree_; }

 private:
  void write_mountinfo() const;

  HostTree tree_;
  std::map<std::string, std::string, std::less<>> drive_lines_;  // by name
  std::string extra_lines_;
  unsigned plugged_ = 0;
  platform::ScopedStandIn<platform::VolumeSource> source_;
};

}  // namespace talvo::test
