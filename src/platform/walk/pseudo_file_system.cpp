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
#include <string_view>

#include <fmt/format.h>

#include "platform/files/file_read.h"

namespace talvo::platform {
namespace {

// Not all of these have a name in <linux/magic.h>.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kFuseControlMagic = 0x65735543;
constexpr unsigned long kRpcPipeFsMagic = 0x67596969;
// Far above the mount table of any machine.
constexpr std::size_t kMountTableCap = 64u << 20;

constexpr std::array<unsigned long, 21> kPseudoMagics = {
    PROC_SUPER_MAGIC,    SYSFS_MAGIC,    DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,  TRACEFS_MAGIC,      SECURITYFS_MAGIC,
    PSTOREFS_MAGIC,      BPF_FS_MAGIC,   BINFMTFS_MAGIC,     EFIVARFS_MAGIC,
    SELINUX_MAGIC,       SMACK_MAGIC,    NSFS_MAGIC,         HUGETLBFS_MAGIC,
    AUTOFS_SUPER_MAGIC,  kConfigFsMagic, kMqueueMagic,       kFuseControlMagic,
    kRpcPipeFsMagic,
};

// The file system type that /proc/self/mountinfo names for a device
// ("major:minor" is its third field, the type follows the " - " separator).
std::string mount_type_of(dev_t device) {
  const auto table = read_file("/proc/self/mountinfo", {.cap = kMountTableCap});
  if (!table) return {};
  const std::string wanted = fmt::format(" {}:{} ", ::major(device), ::minor(device));
  std::string_view rest = *table;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos || line.find(wanted) >= separator) continue;
    const std::string_view type = line.substr(separator + 3);
    return std::string(type.substr(0, type.find(' ')));
  }
  return {};
}

}  // namespace

bool is_pseudo_file_system(int folder_handle) {
  struct statfs info {};
  if (::fstatfs(folder_handle, &info) != 0) return false;
  const auto magic = static_cast<unsigned long>(info.f_type);
  if (std::find(kPseudoMagics.begin(), kPseudoMagics.end(), magic) != kPseudoMagics.end()) {
    return true;
  }
  // devtmpfs reports the tmpfs number: only the mount table tells them apart.
  if (magic != TMPFS_MAGIC) return false;
  struct stat folder {};
  if (::fstat(folder_handle, &folder) != 0) return false;
  return mount_type_of(folder.st_dev) == "devtmpfs";
}

bool is_pseudo_file_system(const std::filesystem::path& folder) {
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return false;
  const bool pseudo = is_pseudo_file_system(handle);
  ::close(handle);
  return pseudo;
}

}  // namespace talvo::platform
