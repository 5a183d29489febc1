#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kit/temp_folder.h"
#include "platform/drives/host_roots.h"

namespace talvo::test {

// One block device as sysfs shows it.
struct SysfsDevice {
  // Below sysfs's devices folder, ending in the device's own folder: for a
  // partition, its disk's folder and then its own.
  std::string path{};
  unsigned major = 0;
  unsigned minor = 0;
  bool partition = false;
  bool removable = false;  // a disk's flag
  bool read_only = false;
  std::string type{};  // the disk's device/type: "0" a SCSI disk, "5" a CD drive, "SD", "MMC"
};

// The facts the volume probes read, as a tree of their own in a temporary
// folder: a mountinfo file, a sysfs tree and a /dev tree. Mount points are
// folders of the tree, so that their sizes can be read.
class HostTree {
 public:
  HostTree();

  platform::HostRoots roots() const;

  // The device in sysfs (dev, ro, removable, partition, device/type, the
  // dev/block and class/block links) and its node in /dev.
  void add_device(const SysfsDevice& device);

  // A udev label link, named as udev writes it, to the device's node.
  void add_label_link(std::string_view link_name, std::string_view device_name);

  // A folder of the tree to mount on; its bytes are the name as given.
  std::string mount_folder(std::string_view name) const;

  // The whole mountinfo text, written aside and renamed into place.
  void set_mountinfo(std::string_view text) const;
  void remove_mountinfo() const;

 private:
  TempFolder folder_;
};

// A mountinfo line as the kernel writes it: blanks, tabs, new lines and
// backslashes of the paths as \ooo escapes.
std::string mountinfo_line(unsigned id, std::string_view device, std::string_view root,
                           std::string_view mount_point, std::string_view options,
                           std::string_view file_system, std::string_view source);

}  // namespace talvo::test
