/*
 * Builds loop-device disks for tests and takes them down again, all through shell commands. create
 * sizes an image file in the object's own temporary folder, optionally writes a one-partition
 * table, attaches the image with losetup, lays a removable flag over sysfs with a bind mount, then
 * makes the file system and mounts it. Each step records what it set up in the object before the
 * next step can fail. The destructor, which also runs when create gives up, therefore undoes only
 * what exists: the mount, the bind mount, the read-only state, the partitions and the loop device.
 */
#include "kit/loop_disk.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace talvo::test {

namespace fs = std::filesystem;

// Single quotes keep every byte literal. A quote inside ends the quoted run, adds an escaped quote
// and opens a new run: it's becomes 'it'\''s'.
std::string shell_quoted(std::string_view bytes) {
  std::string quoted = "'";
  for (const char c : bytes) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::expected<std::string, std::string> run_shell(const std::string& command) {
  // Standard error is sent into the pipe too, so a failure message carries the tool's own
  // complaint.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return std::unexpected("popen: " + command);
  std::string output;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  const int status = ::pclose(pipe);
  // pclose gives the wait status, not the exit code, so any nonzero value counts as a failure,
  // whatever its cause.
  if (status != 0) return std::unexpected(fmt::format("{} → {} : {}", command, status, output));
  while (!output.empty() && output.back() == '\n') output.pop_back();
  // Trailing new lines were cut, so a device name printed by losetup --show can be used as it is.
  return output;
}

namespace {

// The label is quoted once and left out when empty. Any file system other than ntfs, vfat and
// btrfs goes to mkfs.<name> -q -L: ext4 with label data gives "mkfs.ext4 -q -L 'data' /dev/loop3".
std::string make_file_system_command(const LoopDiskShape& shape, const std::string& device) {
  const std::string label = shell_quoted(shape.label);
  if (shape.file_system == "ntfs") {
    return fmt::format("mkntfs -q -F -f {} {}", shape.label.empty() ? "" : "-L " + label, device);
  }
  if (shape.file_system == "vfat") {
    return fmt::format("mkfs.vfat {} {}", shape.label.empty() ? "" : "-n " + label, device);
  }
  if (shape.file_system == "btrfs") {
    return fmt::format("mkfs.btrfs -q {} {}", shape.label.empty() ? "" : "-L " + label, device);
  }
  return fmt::format("mkfs.{} -q {} {}", shape.file_system,
                     shape.label.empty() ? "" : "-L " + label, device);
}

std::string mount_command(const std::string& file_system, const std::string& device,
                          const std::string& mount_point, const std::string& options) {
  // The options go to mount as one quoted word, or are left out entirely when empty.
  const std::string with = options.empty() ? "" : "-o " + shell_quoted(options);
  if (file_system == "ntfs") {
    return fmt::format("ntfs-3g {} {} {}", with, device, shell_quoted(mount_point));
  }
  return fmt::format("mount {} {} {}", with, device, shell_quoted(mount_point));
}

}  // namespace

std::expected<std::unique_ptr<LoopDisk>, std::string> LoopDisk::create(std::string mount_point,
                                                                       LoopDiskShape shape) {
  // Uses new because the constructor is private.
  std::unique_ptr<LoopDisk> disk(new LoopDisk());
  disk->mount_point_ = std::move(mount_point);
  disk->file_system_ = shape.file_system;
  disk->partitioned_ = shape.partitioned;
  const fs::path image = disk->image_folder_ / "disk.img";
  std::ofstream(image).close();
  std::error_code error;
  // Size in bytes: the default 16 MB gives 16 × 1024 × 1024 = 16777216.
  fs::resize_file(image, shape.size_mb * 1024 * 1024, error);
  if (error) return std::unexpected("image: " + error.message());
  if (shape.partitioned) {
    auto table = run_shell("echo 'start=2048, type=83' | sfdisk -q " + image.native());
    if (!table) return std::unexpected(table.error());
  }
  auto attached = run_shell(
      fmt::format("losetup {} -f --show {}", shape.partitioned ? "-P" : "", image.native()));
  if (!attached) return std::unexpected(attached.error());
  disk->disk_ = *attached;
  disk->device_ = disk->disk_;
  if (shape.partitioned) {
    // Partition tables are read here by partx: the kernel may lack the parser.
    (void)run_shell("partx -a " + disk->disk_);
    // The file system goes on the first partition, for example /dev/loop3p1.
    disk->device_ = disk->disk_ + "p1";
  }
  if (shape.removable) {
    const fs::path flag = disk->image_folder_ / "removable";
    std::ofstream(flag) << "1\n";
    // The sysfs file is found by the disk's name: /dev/loop3 gives /sys/block/loop3/removable.
    disk->removable_flag_ = fs::path("/sys/block") / fs::path(disk->disk_).filename() / "removable";
    auto laid =
        run_shell(fmt::format("mount --bind {} {}", flag.native(), disk->removable_flag_.native()));
    if (!laid) {
      // Cleared so that the destructor does not try to unmount a bind mount that never took.
      disk->removable_flag_.clear();
      return std::unexpected(laid.error());
    }
  }
  auto made = run_shell(make_file_system_command(shape, disk->device_));
  if (!made) return std::unexpected(made.error());
  fs::create_directories(disk->mount_point_);
  auto mounted = run_shell(
      mount_command(shape.file_system, disk->device_, disk->mount_point_, shape.mount_options));
  if (!mounted) return std::unexpected(mounted.error());
  // Set only once the mount has succeeded, so the destructor never unmounts a folder that was
  // never mounted.
  disk->mounted_ = true;
  return disk;
}

bool LoopDisk::remount(const std::string& options) {
  if (mounted_ && !run_shell("umount " + shell_quoted(mount_point_))) return false;
  // Cleared between the two steps, so that if the new mount fails the destructor skips the
  // unmount.
  mounted_ = false;
  if (!run_shell(mount_command(file_system_, device_, mount_point_, options))) return false;
  mounted_ = true;
  return true;
}

LoopDisk::~LoopDisk() {
  // If a plain unmount fails, for instance because the mount is busy, a lazy unmount detaches it
  // anyway.
  if (mounted_ && !run_shell("umount " + shell_quoted(mount_point_))) {
    (void)run_shell("umount -l " + shell_quoted(mount_point_));
  }
  if (!removable_flag_.empty()) (void)run_shell("umount " + removable_flag_.native());
  if (!disk_.empty()) {
    // A test may leave the disk read-only.
    (void)run_shell("blockdev --setrw " + device_ + " " + disk_);
    // Partitions added with partx are removed before the loop device is detached.
    if (partitioned_) (void)run_shell("partx -d " + disk_);
    (void)run_shell("losetup -d " + disk_);
  }
}

}  // namespace talvo::test
