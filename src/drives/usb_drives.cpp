/*
 * Decides which mounted volumes count as removable drives and describes them as `UsbDrive`
 * records. Each volume is probed through the platform layer, kept only when it is removable, not
 * on the system's disk and has readable sizes, and then converted with its label, sizes and
 * write-protection state. The listing and lookup functions apply this per-volume test to the
 * current mount list and always leave out the system drive. Every call reads the mounts afresh;
 * nothing is cached between calls.
 */
#include "drives/usb_drives.h"

#include "drives/drive_name.h"
#include "platform/base/unicode.h"
#include "platform/drives/volumes.h"

namespace talvo {
namespace {

// Decimal gigabytes: 16,000,000,000 bytes shows as 16.0, not as the 14.9 binary gigabytes.
constexpr double kGigabyte = 1e9;

bool qualifies(const platform::VolumeProbe& probe) {
  return platform::is_removable_drive(probe) && !probe.system_disk;
}

UsbDrive drive_of(const platform::VolumeProbe& probe, const platform::VolumeSpace& space) {
  // `locked` covers read-only at the medium or partition level, as opposed to the mount.
  // `protect_pending` is true when that level and the volume's mount disagree. For example, a
  // partition set read-only while its volume is still mounted writable is protected and pending,
  // and so is a read-only mount with no lock beneath it.
  const bool locked = probe.medium_read_only || probe.partition_read_only;
  const std::string label = platform::replace_invalid_utf8(probe.label);
  // The display fields go through UTF-8 replacement, but `key` is built from the raw mount-point
  // bytes.
  return UsbDrive{
      .mount = platform::replace_invalid_utf8(probe.mount_point),
      .name = platform::is_blank(label) ? std::string(kUnnamedDrive) : label,
      .total_gb = static_cast<double>(space.total_bytes) / kGigabyte,
      .free_gb = static_cast<double>(space.free_bytes) / kGigabyte,
      .write_protected = locked || probe.volume_read_only,
      .protect_pending = locked != probe.volume_read_only,
      .key = drive_key(probe.mount_point),
  };
}

// usb_drive_info of each mount point but the left-out one, keeping the
// drives, in order.
std::vector<UsbDrive> collect_usb_drives(const std::vector<std::string>& mount_points,
                                         const std::optional<std::string>& left_out) {
  std::vector<UsbDrive> drives;
  for (const std::string& mount_point : mount_points) {
    // The left-out value is compared with each raw mount-point string exactly.
    if (left_out && mount_point == *left_out) continue;
    if (std::optional<UsbDrive> drive = usb_drive_info(mount_point)) {
      drives.push_back(std::move(*drive));
    }
  }
  return drives;
}

}  // namespace

std::optional<UsbDrive> usb_drive_info(std::string_view mount_point) {
  const std::optional<platform::VolumeProbe> probe = platform::probe_volume(mount_point);
  // A removable volume whose sizes cannot be read is reported as no drive at all.
  if (!probe || !qualifies(*probe) || !probe->space) return std::nullopt;
  return drive_of(*probe, *probe->space);
}

std::expected<std::vector<UsbDrive>, std::string> list_usb_drives() {
  const std::expected<std::vector<std::string>, std::string> mounted = platform::mounted_volumes();
  if (!mounted) {
    return std::unexpected("Liste des périphériques amovibles impossible : " + mounted.error());
  }
  return collect_usb_drives(*mounted, system_drive());
}

std::optional<std::string> system_drive() {
  return drive_letter_of(platform::kSystemVolume);
}

std::optional<ListedDrive> find_listed_drive(std::string_view text) {
  // The text is first normalized by drive_letter_of and then matched exactly against the mount
  // list. The system drive, unreadable text and an unreadable list all give none.
  const std::optional<std::string> wanted = drive_letter_of(text);
  const std::expected<std::vector<std::string>, std::string> mounted = platform::mounted_volumes();
  if (!wanted || !mounted || *wanted == system_drive()) return std::nullopt;
  for (const std::string& mount_point : *mounted) {
    if (mount_point != *wanted) continue;
    // A matching mount that does not qualify as a removable drive gives none, without trying the
    // remaining mounts.
    if (std::optional<UsbDrive> drive = usb_drive_info(mount_point)) {
      return ListedDrive{mount_point, std::move(*drive)};
    }
  }
  return std::nullopt;
}

bool is_volume_read_only(std::string_view text) {
  const std::optional<std::string> drive = drive_letter_of(text);
  // Text that names no drive is never passed to the platform check.
  return drive && platform::volume_read_only(*drive);
}

}  // namespace talvo
