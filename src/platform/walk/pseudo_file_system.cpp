/*
 * Tells whether an open folder lies on a kernel pseudo file system by comparing the f_type that
 * fstatfs reports with a fixed list of magic numbers. A tmpfs number alone does not settle it, so
 * the folder's device is then looked up in the mount table by its major and minor numbers. Any
 * failing call answers false, and the folder then counts as an ordinary one.
 */
#include "platform/walk/pseudo_file_system.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/drives/mount_table.h"
#include "platform/files/folder_opener.h"

namespace talvo::platform {
namespace {

// Not all of these have a name in <linux/magic.h>.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kFuseControlMagic = 0x65735543;
constexpr unsigned long kRpcPipeFsMagic = 0x67596969;

// The size in the type must match the initializers: more is a compile error, and fewer leaves
// zero-filled slots at the end.
constexpr std::array<unsigned long, 21> kPseudoMagics = {
    PROC_SUPER_MAGIC,    SYSFS_MAGIC,    DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,  TRACEFS_MAGIC,      SECURITYFS_MAGIC,
    PSTOREFS_MAGIC,      BPF_FS_MAGIC,   BINFMTFS_MAGIC,     EFIVARFS_MAGIC,
    SELINUX_MAGIC,       SMACK_MAGIC,    NSFS_MAGIC,         HUGETLBFS_MAGIC,
    AUTOFS_SUPER_MAGIC,  kConfigFsMagic, kMqueueMagic,       kFuseControlMagic,
    kRpcPipeFsMagic,
};

// The file system type the mount table names for a device.
std::string mount_type_of(dev_t device) {
  // The whole mount table is read again on each call; an unreadable table gives an empty type,
  // which never equals devtmpfs.
  const std::expected<std::vector<MountLine>, std::string> table = read_mount_table(HostRoots{});
  if (!table) return {};
  const auto found = std::ranges::find_if(*table, [&](const MountLine& line) {
    return line.major == ::major(device) && line.minor == ::minor(device);
  });
  // The first line with the device's major and minor numbers wins; with no such line the type is
  // empty.
  return found == table->end() ? std::string() : found->fs_type;
}

}  // namespace

bool is_pseudo_file_system(int folder_handle) {
  struct statfs info {};
  if (::fstatfs(folder_handle, &info) != 0) return false;
  // The cast gives f_type the list's element type, so std::find compares values of one type.
  const auto magic = static_cast<unsigned long>(info.f_type);
  if (std::find(kPseudoMagics.begin(), kPseudoMagics.end(), magic) != kPseudoMagics.end()) {
    return true;
  }
  // devtmpfs reports the tmpfs number: only the mount table tells them apart.
  if (magic != TMPFS_MAGIC) return false;
  struct stat folder {};
  if (::fstat(folder_handle, &folder) != 0) return false;
  // A tmpfs folder counts only when the mount line for its own device names devtmpfs.
  return mount_type_of(folder.st_dev) == "devtmpfs";
}

bool is_pseudo_file_system(const std::filesystem::path& folder) {
  // Opened relative to the working folder; a path that cannot be opened as a folder answers false.
  const std::expected<Descriptor, int> handle = open_folder(kWorkingFolder, folder.native());
  return handle && is_pseudo_file_system(handle->get());
}

}  // namespace talvo::platform
