/*
 * Decides whether two open folders lie on different mounts, preferring the statx mount number and,
 * where the kernel gives none, comparing the st_dev of each descriptor.
 */
#include "platform/files/file_mount.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/files/file_identity.h"

namespace talvo::platform {

std::optional<std::uint64_t> mount_id_of(int handle) {
  struct statx info {};
  // An empty name with AT_EMPTY_PATH makes statx describe the descriptor itself.
  if (::statx(handle, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0) return std::nullopt;
  // A kernel that does not fill the mount number leaves its bit clear in stx_mask.
  if ((info.stx_mask & STATX_MNT_ID) == 0) return std::nullopt;
  return info.stx_mnt_id;
}

bool is_other_file_system(int outer, int inner) {
  const std::optional<std::uint64_t> outer_mount = mount_id_of(outer);
  const std::optional<std::uint64_t> inner_mount = mount_id_of(inner);
  // Mount numbers also differ across a bind mount of the same device.
  if (outer_mount && inner_mount) return *outer_mount != *inner_mount;
  const std::optional<FileIdentity> outer_identity = identity_of_handle(outer);
  const std::optional<FileIdentity> inner_identity = identity_of_handle(inner);
  // What cannot be told apart is not entered.
  if (!outer_identity || !inner_identity) return true;
  return outer_identity->device != inner_identity->device;
}

}  // namespace talvo::platform
