#include "drives/usb_drives.h"

#include "drives/drive_name.h"
#include "platform/unicode.h"
#include "platform/volumes.h"

namespace talvo {
namespace {

constexpr double kGigabyte = 1e9;

bool on_removable_bus(platform::VolumeBus bus) {
  return bus == platform::VolumeBus::usb || bus == platform::VolumeBus::sd ||
         bus == platform::VolumeBus::mmc;
}

// A fixed disk counts only when it could be asked and hangs on a card or USB bus.
bool qualifies(const platform::VolumeProbe& probe) {
  if (probe.removable) return true;
  return probe.device_opened && on_removable_bus(probe.bus);
}

UsbDrive drive_of(const platform::VolumeProbe& probe, const platform::VolumeSpace& space) {
  const bool locked = probe.medium_read_only || probe.partition_read_only;
  return UsbDrive{
      .mount = platform::replace_invalid_utf8(probe.mount_point),
      .name = platform::is_blank(probe.label) ? std::string(kUnnamedDrive) : probe.label,
      .total_gb = static_cast<double>(space.total_bytes) / kGigabyte,
      .free_gb = static_cast<double>(space.free_bytes) / kGigabyte,
      .write_protected = locked || probe.volume_read_only,
      .protect_pending = locked != probe.volume_read_only,
  };
}

}  // namespace

std::optional<UsbDrive> usb_drive_info(std::string_view mount) {
  const std::optional<platform::VolumeProbe> probe = platform::probe_volume(mount);
  if (!probe || !qualifies(*probe) || !probe->space) return std::nullopt;
  return drive_of(*probe, *probe->space);
}

std::vector<UsbDrive> collect_usb_drives(const std::vector<std::string>& mounts,
                                         const std::optional<std::string>& left_out) {
  std::vector<UsbDrive> drives;
  for (const std::string& mount : mounts) {
    if (left_out && drive_letter_of(mount) == left_out) continue;
    if (std::optional<UsbDrive> drive = usb_drive_info(mount)) drives.push_back(std::move(*drive));
  }
  return drives;
}

std::vector<UsbDrive> list_usb_drives() {
  return collect_usb_drives(platform::mounted_volumes(), system_drive());
}

std::optional<std::string> system_drive() {
  return drive_letter_of(platform::system_volume());
}

std::optional<UsbDrive> find_listed_drive(std::string_view text) {
  const std::optional<std::string> wanted = drive_letter_of(text);
  if (!wanted) return std::nullopt;
  for (UsbDrive& drive : list_usb_drives()) {
    if (drive_letter_of(drive.mount) == wanted) return std::move(drive);
  }
  return std::nullopt;
}

bool is_volume_read_only(std::string_view text) {
  const std::optional<std::string> drive = drive_letter_of(text);
  return drive && platform::volume_read_only(*drive);
}

}  // namespace talvo
