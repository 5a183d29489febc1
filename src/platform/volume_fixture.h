#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/volumes.h"

namespace talvo::platform {

// The folder that stands for the machine's drives, from TALVO_VOLUME_FIXTURE;
// none when the real volumes are used.
std::optional<std::string> volume_fixture_folder();

// Each sub-folder of the fixture folder that holds a file "volume" is one
// mounted volume; its mount point is the sub-folder's "root" folder, and
// "volume" holds key=value lines: removable, opens, medium_ro, partition_ro,
// volume_ro, system (0 or 1), bus (usb, sd, mmc or other), label, fs, total
// and free (bytes; a volume without total has no readable sizes).
std::vector<std::string> fixture_volumes(const std::string& folder);
std::optional<VolumeProbe> fixture_probe(const std::string& folder, std::string_view mount_point);
std::optional<std::string> fixture_system_volume(const std::string& folder);

}  // namespace talvo::platform
