// The host's volumes: mountinfo for the mounts, sysfs for their disks,
// statvfs for their sizes, udev's label links or libblkid for their labels.

#include <blkid/blkid.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <system_error>

#include "platform/drives/mount_table.h"
#include "platform/drives/volumes.h"
#include "platform/files/folder_listing.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// The mount in force on a point is the last one listed there.
const BlockMount* last_mount_on(const std::vector<BlockMount>& mounts,
                                std::string_view mount_point) {
  // Scans to the end instead of stopping at the first match; nullptr when no line has exactly
  // these bytes.
  const BlockMount* found = nullptr;
  for (const BlockMount& mount : mounts) {
    if (mount.line.mount_point == mount_point) found = &mount;
  }
  return found;
}

std::optional<VolumeSpace> space_of(const std::string& mount_point) {
  struct statvfs info {};
  if (::statvfs(mount_point.c_str(), &info) != 0) return std::nullopt;
  // f_frsize is the unit of f_blocks and f_bfree, with f_bsize used when it is zero. For example,
  // 1000 blocks of 4096 bytes give 4096000.
  const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  // Free space is f_bfree, so it includes the blocks that statvfs reserves for the superuser.
  return VolumeSpace{static_cast<std::uint64_t>(info.f_blocks) * unit,
                     static_cast<std::uint64_t>(info.f_bfree) * unit};
}

// udev writes the unusual bytes of a label link's name as \xHH.
std::string decode_udev_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // An escape needs both hex digits after it, as i + 3 < size checks. For example, in "A\x20B"
    // at i = 1, "20" is read and byte 0x20 pushed; i becomes 4, and the loop's ++i moves to 'B'.
    // When whole_number gives no value, the backslash is copied as it stands.
    const std::optional<unsigned> byte = name.substr(i).starts_with("\\x") && i + 3 < name.size()
                                             ? whole_number<unsigned>(name.substr(i + 2, 2), 16)
                                             : std::nullopt;
    if (byte) {
      out.push_back(static_cast<char>(*byte));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

// The label link that udev made for the device, as every user may read it.
std::optional<std::string> udev_label(const fs::path& labels, const fs::path& node) {
  std::error_code error;
  // The node and each link are both resolved with canonical, so real device paths are compared; a
  // node that cannot be resolved gives none.
  const fs::path device = fs::canonical(node, error);
  if (error) return std::nullopt;
  const std::expected<std::vector<FolderEntry>, int> links = list_folder(labels);
  if (!links) return std::nullopt;
  for (const FolderEntry& link : *links) {
    std::error_code link_error;
    const fs::path target = fs::canonical(labels / link.name, link_error);
    // A link that fails to resolve is skipped; the first one leading to the device wins, in
    // list_folder's order.
    if (!link_error && target == device) return decode_udev_name(link.name);
  }
  return std::nullopt;
}

// Read from the file system itself, where udev keeps no links; this needs
// the right to read the device.
std::string superblock_label(const fs::path& node) {
  blkid_probe probe = blkid_new_probe_from_filename(node.c_str());
  if (probe == nullptr) return {};
  std::string label;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
  const char* value = nullptr;
  std::size_t length = 0;
  if (blkid_do_safeprobe(probe) == 0 &&
      blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 && value != nullptr) {
    // The length is capped at the C string's length, so a label holding a NUL is cut there.
    label.assign(value, std::min(length, std::char_traits<char>::length(value)));
  }
  // The probe is freed on every path after it is created; a failed probe leaves the label empty.
  blkid_free_probe(probe);
  return label;
}

std::expected<bool, std::string> same_disk(const HostRoots& roots,
                                           const std::vector<BlockMount>& mounts,
                                           const BlockDevice& device) {
  // The disk of whatever is mounted at kSystemVolume is the system disk; false when nothing is
  // mounted there.
  const BlockMount* system = last_mount_on(mounts, kSystemVolume);
  if (system == nullptr) return false;
  const std::expected<std::optional<BlockDevice>, std::string> system_device =
      find_block_device(roots, system->device);
  if (!system_device) return std::unexpected(system_device.error());
  // Matching disk_folder values mean the same disk, so any other partition of the system disk
  // counts too; false when the system's device is not found.
  return *system_device && (*system_device)->disk_folder == device.disk_folder;
}

class HostVolumes final : public VolumeSource {
 public:
  explicit HostVolumes(HostRoots roots) : roots_(std::move(roots)) {}

  std::expected<std::vector<std::string>, std::string> mounted_volumes() override {
    std::expected<std::vector<BlockMount>, std::string> mounts = read_block_mounts(roots_);
    if (!mounts) return std::unexpected(std::move(mounts.error()));
    std::vector<std::string> points;
    // One mount point per file system, then sorted and deduplicated, so two file systems on one
    // point give that point once.
    for (BlockMount& mount : one_mount_per_file_system(*mounts)) {
      points.push_back(std::move(mount.line.mount_point));
    }
    std::ranges::sort(points);
    const auto [first, last] = std::ranges::unique(points);
    points.erase(first, last);
    return points;
  }

  // The table is read again on each call, so the probe reflects the mounts as they stand then.
  std::optional<VolumeProbe> probe_volume(std::string_view mount_point) override {
    const std::expected<std::vector<BlockMount>, std::string> mounts = read_block_mounts(roots_);
    if (!mounts) return std::nullopt;
    const BlockMount* mount = last_mount_on(*mounts, mount_point);
    if (mount == nullptr) return std::nullopt;
    // A device whose facts cannot be read is probed as none, never with
    // made-up ones.
    const std::expected<std::optional<BlockDevice>, std::string> found =
        find_block_device(roots_, mount->device);
    // A table that cannot be read, a device read failure and an unknown device all give none.
    if (!found || !*found) return std::nullopt;
    const BlockDevice& device = **found;
    const std::expected<bool, std::string> system_disk = same_disk(roots_, *mounts, device);
    if (!system_disk) return std::nullopt;
    const fs::path node = device_node(roots_, device.name);
    VolumeProbe probe{
        .mount_point = mount->line.mount_point,
        .mount_id = mount->line.id,
        .file_system = mount->line.fs_type,
        .device = node.native(),
        .disk_device = device_node(roots_, device.disk_name).native(),
        .removable = device.removable,
        .optical = device.optical,
        .bus = device.bus,
        .system_disk = *system_disk,
        .medium_read_only = device.disk_read_only,
        .partition_read_only = device.is_partition && device.device_read_only,
        .volume_read_only = mount->line.read_only,
        .space = space_of(mount->line.mount_point),
        .label = {},
    };
    // Reading a label may read the disk: only a drive's is wanted.
    if (is_removable_drive(probe)) probe.label = label_of(node);
    return probe;
  }

 private:
  std::string label_of(const fs::path& node) const {
    // udev's link comes first, since superblock_label opens the device itself and needs the right
    // to read it.
    std::optional<std::string> label = udev_label(roots_.dev / "disk" / "by-label", node);
    return label ? std::move(*label) : superblock_label(node);
  }

  HostRoots roots_;
};

}  // namespace

// Each call builds a new source over the given roots, which may point at a fixture tree.
std::shared_ptr<VolumeSource> host_volumes(HostRoots roots) {
  return std::make_shared<HostVolumes>(std::move(roots));
}

}  // namespace talvo::platform
