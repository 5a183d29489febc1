/*
 * Reports block-device volumes from /proc/self/mountinfo, or from the fixture folder whenever
 * volume_fixture_folder gives one; each public function checks that first. Mount lines whose
 * device major is 0 are dropped. A probe combines the mount line with several sources. sysfs under
 * /sys/dev/block gives the removable flag, the bus and the read-only flags. statvfs gives the
 * sizes and whether the volume is mounted read-only. The udev links in /dev/disk/by-label give the
 * label. Every call reads the host anew.
 */
#include "platform/volumes.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/mount_table.h"
#include "platform/unicode.h"
#include "platform/volume_fixture.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// An unreadable mountinfo gives no volumes rather than an error.
std::vector<MountLine> block_volume_lines() {
  std::expected<std::string, std::string> text = read_whole_file("/proc/self/mountinfo");
  if (!text) return {};
  std::vector<MountLine> lines;
  for (MountLine& line : parse_mountinfo(*text)) {
    // Anonymous devices (major 0) back tmpfs, proc, overlay and the like.
    if (line.major != 0) lines.push_back(std::move(line));
  }
  return lines;
}

std::optional<MountLine> line_of(std::string_view mount_point) {
  std::optional<MountLine> found;
  // The last mount on a point is the one in force.
  for (MountLine& line : block_volume_lines()) {
    if (line.mount_point == mount_point) found = std::move(line);
  }
  return found;
}

// sysfs values end in a newline, so trimming the first line turns 1 plus newline into 1. An
// unreadable file gives empty text, which sysfs_flag reads as false.
std::string first_line(const fs::path& file) {
  std::expected<std::string, std::string> text = read_whole_file(file);
  if (!text) return {};
  return std::string(trim_white_space(text->substr(0, text->find('\n'))));
}

bool sysfs_flag(const fs::path& file) {
  return first_line(file) == "1";
}

// The disk of a partition is its parent in sysfs; a whole disk is its own.
fs::path disk_folder(const fs::path& device) {
  std::error_code error;
  // A failed check counts as a whole disk. The .. is left unresolved, so disk and device compare
  // unequal only for partitions.
  if (fs::exists(device / "partition", error)) return device / "..";
  return device;
}

VolumeBus bus_of(const fs::path& disk) {
  std::error_code error;
  // The canonical sysfs path shows where the device sits in the hardware tree: /usb anywhere in it
  // means USB. Under /mmc, the card's type file tells the two apart: MMC gives mmc, anything else
  // gives sd.
  const std::string path = fs::canonical(disk, error).native();
  if (error) return VolumeBus::other;
  if (path.find("/usb") != std::string::npos) return VolumeBus::usb;
  if (path.find("/mmc") == std::string::npos) return VolumeBus::other;
  return first_line(disk / "device" / "type") == "MMC" ? VolumeBus::mmc : VolumeBus::sd;
}

// udev writes unusual bytes of a label link's name as \xHH.
std::string decode_udev_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // i + 3 < size requires both hex digits to be present, so a name ending in the three
    // characters \x4 keeps its backslash as is. For example, My\x20Disk becomes My Disk.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::string label_of(const MountLine& line) {
  std::error_code error;
  // The source is made canonical so that it compares equal to the resolved label links. A source
  // that does not resolve gives no label.
  const fs::path source = fs::canonical(line.source, error);
  if (error) return {};
  for (fs::directory_iterator it("/dev/disk/by-label", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code link_error;
    // Links that fail to resolve are skipped and the first match wins. Invalid UTF-8 in the
    // decoded bytes is replaced, so the label is valid text.
    if (fs::canonical(it->path(), link_error) == source && !link_error) {
      return replace_invalid_utf8(decode_udev_name(it->path().filename().native()));
    }
  }
  return {};
}

struct StatvfsResult {
  std::optional<VolumeSpace> space;
  bool read_only = false;
};

StatvfsResult statvfs_of(const std::string& mount_point) {
  struct statvfs info {};
  if (::statvfs(mount_point.c_str(), &info) != 0) return {};
  // f_frsize is the unit of the block counts; f_bsize is used when it is 0. For example, 1000
  // blocks of 4096 bytes give a total of 4096000. A failed statvfs gives no space and counts as
  // not read-only.
  const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return {VolumeSpace{static_cast<std::uint64_t>(info.f_blocks) * unit,
                      static_cast<std::uint64_t>(info.f_bfree) * unit},
          (info.f_flag & ST_RDONLY) != 0};
}

VolumeProbe real_probe(const MountLine& line) {
  VolumeProbe probe;
  probe.mount_point = line.mount_point;
  probe.file_system = line.fs_type;
  // sysfs names each block device folder by major:minor, e.g. /sys/dev/block/8:1.
  const fs::path device = fmt::format("/sys/dev/block/{}:{}", line.major, line.minor);
  const fs::path disk = disk_folder(device);
  std::error_code error;
  // Without the sysfs entry, removable reads false from a missing file, and the bus and read-only
  // flags keep their defaults.
  probe.device_opened = fs::exists(device, error);
  probe.removable = sysfs_flag(disk / "removable");
  if (probe.device_opened) {
    probe.bus = bus_of(disk);
    probe.medium_read_only = sysfs_flag(disk / "ro");
    // For a whole disk, disk equals device, so only a partition reads its own ro flag.
    probe.partition_read_only = disk != device && sysfs_flag(device / "ro");
  }
  const StatvfsResult state = statvfs_of(line.mount_point);
  probe.space = state.space;
  probe.volume_read_only = state.read_only;
  probe.label = label_of(line);
  return probe;
}

}  // namespace

std::vector<std::string> mounted_volumes() {
  if (std::optional<std::string> folder = volume_fixture_folder()) return fixture_volumes(*folder);
  std::vector<std::string> points;
  // The same point can appear on several lines when mounts are stacked; sort and unique keep each
  // once, ordered by byte value.
  for (MountLine& line : block_volume_lines()) points.push_back(std::move(line.mount_point));
  std::ranges::sort(points);
  const auto [first, last] = std::ranges::unique(points);
  points.erase(first, last);
  return points;
}

std::optional<VolumeProbe> probe_volume(std::string_view mount_point) {
  if (std::optional<std::string> folder = volume_fixture_folder()) {
    return fixture_probe(*folder, mount_point);
  }
  const std::optional<MountLine> line = line_of(mount_point);
  if (!line) return std::nullopt;
  return real_probe(*line);
}

bool volume_read_only(std::string_view mount_point) {
  if (std::optional<std::string> folder = volume_fixture_folder()) {
    const std::optional<VolumeProbe> probe = fixture_probe(*folder, mount_point);
    return probe && probe->volume_read_only;
  }
  // Only a current block-device mount point is checked; if statvfs fails there, the volume counts
  // as writable.
  if (!line_of(mount_point)) return false;
  return statvfs_of(std::string(mount_point)).read_only;
}

std::string system_volume() {
  if (std::optional<std::string> folder = volume_fixture_folder()) {
    // A fixture in which no volume has system=1 still gives /.
    return fixture_system_volume(*folder).value_or("/");
  }
  return "/";
}

bool remount_volume(std::string_view mount_point) {
  (void)mount_point;
  return false;
}

}  // namespace talvo::platform
