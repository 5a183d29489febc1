// Write protection of a drive: BLKROSET on its block devices, then a
// remount, the nearest this host has to a partition's or a disk's read-only
// attribute and to a dismount. Both act on the mount held open before it was
// probed, never on what its path names later.

#include "platform/drives/block_read_only.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/drives/volumes.h"
#include "platform/files/descriptor.h"
#include "platform/files/folder_opener.h"

namespace talvo::platform {
namespace {

// The kernel's flag for nosymfollow mounts, which glibc does not name.
constexpr unsigned long kStatNoSymFollow = 0x2000;

// A mount held by a descriptor of its root.
struct HeldMount {
  Descriptor root;
  std::uint64_t id = 0;  // its number in the mount table
};

// The mount whose root the path names now; none when the path names no
// mount's root, passes through a link (a mount point as the table names it
// has none: the path is the user's), or the kernel cannot tell which mount
// it is.
std::optional<HeldMount> hold_mount(const std::string& mount_point) {
  std::expected<Descriptor, int> opened =
      open_folder(kWorkingFolder, mount_point, {.policy = FolderPolicy::no_links});
  if (!opened) return std::nullopt;
  Descriptor root = std::move(*opened);
  struct statx facts {};
  if (::statx(root.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &facts) != 0) return std::nullopt;
  const bool mount_root = (facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                          (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  if ((facts.stx_mask & STATX_MNT_ID) == 0 || !mount_root) return std::nullopt;
  return HeldMount{std::move(root), facts.stx_mnt_id};
}

std::expected<Descriptor, std::string> open_block_device(const std::string& node) {
  Descriptor fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    return std::unexpected(fmt::format("Ouverture de {} impossible : {}",
                                       replace_invalid_utf8(node), last_os_error_text()));
  }
  return fd;
}

// The errno of a refused change; 0 when it was taken.
int set_read_only_flag(const Descriptor& device, bool read_only) {
  int value = read_only ? 1 : 0;
  return ::ioctl(device.get(), BLKROSET, &value) == 0 ? 0 : errno;
}

// For a partition this includes its disk's state, as the kernel checks both.
bool reads_read_only(const Descriptor& device) {
  int value = 0;
  return ::ioctl(device.get(), BLKROGET, &value) == 0 && value != 0;
}

std::string refused_text(int code) {
  std::string text = "Linux refuse la lecture seule sur cette clé.";
  if (code != 0) text += " " + os_error_text(code);
  return text;
}

// The state read back decides; the kernel's refusal, the disk's first, says why.
std::expected<bool, std::string> protect(const Descriptor& partition, const Descriptor& disk) {
  const int partition_refused = set_read_only_flag(partition, true);
  if (reads_read_only(partition)) return false;
  const int disk_refused = set_read_only_flag(disk, true);
  if (reads_read_only(disk)) return true;
  return std::unexpected(refused_text(disk_refused != 0 ? disk_refused : partition_refused));
}

std::expected<bool, std::string> release(const Descriptor& partition, const Descriptor& disk) {
  const int partition_refused = set_read_only_flag(partition, false);
  const int disk_refused = reads_read_only(disk) ? set_read_only_flag(disk, false) : 0;
  if (reads_read_only(partition) || reads_read_only(disk)) {
    std::string text = "Linux refuse de retirer la lecture seule sur cette clé.";
    if (const int code = disk_refused != 0 ? disk_refused : partition_refused; code != 0) {
      text += " " + os_error_text(code);
    }
    return std::unexpected(std::move(text));
  }
  return false;
}

// The per-mount and file-system flags that a remount would otherwise drop.
unsigned long kept_mount_flags(unsigned long statvfs_flags) {
  unsigned long flags = 0;
  if (statvfs_flags & ST_NOSUID) flags |= MS_NOSUID;
  if (statvfs_flags & ST_NODEV) flags |= MS_NODEV;
  if (statvfs_flags & ST_NOEXEC) flags |= MS_NOEXEC;
  if (statvfs_flags & ST_SYNCHRONOUS) flags |= MS_SYNCHRONOUS;
  if (statvfs_flags & ST_MANDLOCK) flags |= MS_MANDLOCK;
  if (statvfs_flags & kStatNoSymFollow) flags |= MS_NOSYMFOLLOW;
  return flags;
}

// The file system remounted through the magic link of the held root, which
// leads to that very mount: the superblock changes with the mount, as a
// remount by path would do. False when the kernel refuses.
bool remount(const HeldMount& mount, bool read_only) {
  struct statvfs info {};
  if (::fstatvfs(mount.root.get(), &info) != 0) return false;
  unsigned long flags = MS_REMOUNT | kept_mount_flags(info.f_flag);
  if (read_only) flags |= MS_RDONLY;
  const std::string held = fmt::format("/proc/self/fd/{}", mount.root.get());
  return ::mount(nullptr, held.c_str(), nullptr, flags, nullptr) == 0;
}

}  // namespace

std::expected<bool, std::string> set_drive_read_only(std::string_view mount_point, bool read_only) {
  const std::string path(mount_point);
  const std::string shown = replace_invalid_utf8(mount_point);
  // Held first: the probe below tells what this very mount is.
  const std::optional<HeldMount> held = hold_mount(path);
  const std::optional<VolumeProbe> probe = probe_volume(mount_point);
  if (!probe) return std::unexpected(fmt::format("Aucun volume n'est monté sur {}.", shown));
  if (!is_removable_drive(*probe)) {
    return std::unexpected(
        fmt::format("{}: n'est ni une clé USB ni une carte mémoire : opération refusée.", shown));
  }
  if (probe->system_disk)
    return std::unexpected(std::string("Disque système : opération refusée."));
  std::expected<Descriptor, std::string> partition = open_block_device(probe->device);
  if (!partition) return std::unexpected(std::move(partition.error()));
  std::expected<Descriptor, std::string> disk = open_block_device(probe->disk_device);
  if (!disk) return std::unexpected(std::move(disk.error()));
  if (!held || held->id != probe->mount_id) {
    return std::unexpected(fmt::format(
        "Le montage de {} a changé pendant l'opération : rien n'a été modifié.", shown));
  }
  std::expected<bool, std::string> whole_disk =
      read_only ? protect(*partition, *disk) : release(*partition, *disk);
  // A refused remount (a file open for writing) shows when the state is read again.
  if (whole_disk) (void)remount(*held, read_only);
  return whole_disk;
}

}  // namespace talvo::platform
