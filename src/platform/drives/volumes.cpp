#include "platform/drives/volumes.h"

#include <mutex>

namespace talvo::platform {
namespace {

std::mutex source_mutex;

// Never destroyed: the drive watcher thread reads it until the process ends,
// after static destructors have begun.
std::shared_ptr<VolumeSource>& source_slot() {
  static auto* const source = new std::shared_ptr<VolumeSource>(host_volumes());
  return *source;
}

std::shared_ptr<VolumeSource> source_in_place() {
  const std::lock_guard lock(source_mutex);
  return source_slot();
}

}  // namespace

ScopedVolumeSource::ScopedVolumeSource(std::shared_ptr<VolumeSource> source) {
  const std::lock_guard lock(source_mutex);
  previous_ = std::exchange(source_slot(), std::move(source));
}

ScopedVolumeSource::~ScopedVolumeSource() {
  const std::lock_guard lock(source_mutex);
  source_slot() = std::move(previous_);
}

std::expected<std::vector<std::string>, std::string> mounted_volumes() {
  return source_in_place()->mounted_volumes();
}

std::optional<VolumeProbe> probe_volume(std::string_view mount_point) {
  return source_in_place()->probe_volume(mount_point);
}

bool volume_read_only(std::string_view mount_point) {
  const std::optional<VolumeProbe> probe = probe_volume(mount_point);
  return probe && probe->volume_read_only;
}

bool is_removable_drive(const VolumeProbe& probe) {
  if (probe.optical) return false;
  return probe.removable || probe.bus != VolumeBus::other;
}

}  // namespace talvo::platform
