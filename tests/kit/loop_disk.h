#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "kit/temp_folder.h"

namespace talvo::test {

struct LoopDiskShape {
  std::string file_system = "ext4";  // ext4, btrfs, ntfs (mounted through ntfs-3g) or vfat
  std::string label{};
  std::uint64_t size_mb = 16;
  bool partitioned = false;     // the file system lies in the disk's one partition
  bool removable = true;        // the disk reads as removable (in this mount namespace only)
  std::string mount_options{};  // for mount -o, empty for none
};

// A disk image of the test on a loop device, its file system made and
// mounted at the given folder. Only inside the test's own private mount
// namespace (unshare -m): the mount, and the removable flag laid over the
// loop disk's sysfs file, are seen there alone. Everything is undone when the
// object goes.
class LoopDisk {
 public:
  // The reason when this machine cannot make one (no loop devices, no
  // mkfs of that kind, a file system its kernel cannot mount).
  static std::expected<std::unique_ptr<LoopDisk>, std::string> create(std::string mount_point,
                                                                      LoopDiskShape shape);
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;
  ~LoopDisk();

  const std::string& mount_point() const { return mount_point_; }
  const std::string& disk() const { return disk_; }      // "/dev/loop3"
  const std::string& device() const { return device_; }  // the file system's: "/dev/loop3p1"

  // Unmounts it and mounts it again with these options.
  bool remount(const std::string& options);

 private:
  LoopDisk() = default;

  TempFolder image_folder_;
  std::string mount_point_;
  std::string disk_;
  std::string device_;
  std::string file_system_;
  std::filesystem::path removable_flag_;  // the sysfs file the flag is laid over
  bool partitioned_ = false;
  bool mounted_ = false;
};

// A shell word that stands for the bytes as they are.
std::string shell_quoted(std::string_view bytes);

// Runs a shell command; its standard output, or its output and exit code
// when it fails.
std::expected<std::string, std::string> run_shell(const std::string& command);

}  // namespace talvo::test
