/*
 * Routes the volume queries to whichever VolumeSource is in place, the host's by default, and
 * derives two yes-or-no answers from a probe.
 */
#include "platform/drives/volumes.h"

#include "platform/base/stand_in.h"

namespace talvo::platform {

std::shared_ptr<VolumeSource> VolumeSource::host() {
  return host_volumes();
}

std::expected<std::vector<std::string>, std::string> mounted_volumes() {
  return in_place<VolumeSource>()->mounted_volumes();
}

std::optional<VolumeProbe> probe_volume(std::string_view mount_point) {
  return in_place<VolumeSource>()->probe_volume(mount_point);
}

bool volume_read_only(std::string_view mount_point) {
  const std::optional<VolumeProbe> probe = probe_volume(mount_point);
  // A mount point with no probe now is not a volume, so it answers false.
  return probe && probe->volume_read_only;
}

bool is_removable_drive(const VolumeProbe& probe) {
  if (probe.optical) return false;
  // Without the removable flag, any bus other than `other` is enough; optical drives were already
  // refused above, even when flagged removable.
  return probe.removable || probe.bus != VolumeBus::other;
}

}  // namespace talvo::platform
