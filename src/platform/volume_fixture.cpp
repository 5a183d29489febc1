/*
 * Describes volumes from a folder tree instead of the host. Each sub-folder that holds a regular
 * file named volume is one volume. Its mount point is the path text of that sub-folder's root, and
 * its attributes come from key=value lines in the volume file. Every public function lists the
 * volume folders afresh in sorted order, matches them by mount point or by the system flag, and
 * reads attributes only for the volumes it examines. Missing or malformed values become false,
 * empty text or no number; none of them makes a call fail.
 */
#include "platform/volume_fixture.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>

#include "platform/files.h"
#include "platform/folders.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

using Attributes = std::map<std::string, std::string, std::less<>>;

// Lines without '=' are skipped, and the value keeps everything after the first '=', so label=a=b
// gives the value a=b. Nothing is trimmed, so a trailing \r stays in the value. For a repeated
// key, emplace keeps the first value.
std::optional<Attributes> read_attributes(const fs::path& volume_folder) {
  std::expected<std::string, std::string> text = read_whole_file(volume_folder / "volume");
  if (!text) return std::nullopt;
  Attributes attributes;
  std::string_view rest = *text;
  while (!rest.empty()) {
    // Without a newline find gives npos, and min turns that into the full length of the rest.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    // end + 1 also drops the newline; min keeps it inside the text when the last line has no
    // newline.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      attributes.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
  }
  return attributes;
}

bool flag(const Attributes& attributes, std::string_view key) {
  const auto found = attributes.find(key);
  // Only the exact text 1 is true; yes, true or 1 followed by a space are all false.
  return found != attributes.end() && found->second == "1";
}

std::string text(const Attributes& attributes, std::string_view key) {
  const auto found = attributes.find(key);
  return found == attributes.end() ? std::string() : found->second;
}

std::optional<std::uint64_t> number(const Attributes& attributes, std::string_view key) {
  const std::string value = text(attributes, key);
  std::uint64_t parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  // Only a whole unsigned decimal is accepted: an empty value, 12k, -1, or a number beyond 64 bits
  // gives none.
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
    return std::nullopt;
  }
  return parsed;
}

VolumeBus bus(const Attributes& attributes) {
  const std::string name = text(attributes, "bus");
  if (name == "usb") return VolumeBus::usb;
  if (name == "sd") return VolumeBus::sd;
  if (name == "mmc") return VolumeBus::mmc;
  // A missing or unknown bus name counts as other.
  return VolumeBus::other;
}

// The volume folders that hold attributes, by name.
std::vector<fs::path> volume_folders(const std::string& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  // A missing or unreadable fixture folder gives no volumes. An error while iterating ends the
  // listing with the folders found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code file_error;
    if (fs::is_regular_file(it->path() / "volume", file_error)) folders.push_back(it->path());
  }
  // Sorting makes listings, and the choice of system volume, the same on every call, whatever
  // order the directory returns.
  std::ranges::sort(folders);
  return folders;
}

std::string mount_of(const fs::path& volume_folder) {
  // The root folder does not have to exist; only its path text is used.
  return (volume_folder / "root").native();
}

}  // namespace

std::optional<std::string> volume_fixture_folder() {
  std::optional<std::string> folder = environment_text("TALVO_VOLUME_FIXTURE");
  if (!folder || folder->empty()) return std::nullopt;
  return folder;
}

std::vector<std::string> fixture_volumes(const std::string& folder) {
  std::vector<std::string> points;
  for (const fs::path& volume : volume_folders(folder)) points.push_back(mount_of(volume));
  return points;
}

std::optional<VolumeProbe> fixture_probe(const std::string& folder, std::string_view mount_point) {
  for (const fs::path& volume : volume_folders(folder)) {
    // Matches by exact path text, so a mount point given with a trailing slash matches no volume.
    if (mount_of(volume) != mount_point) continue;
    const std::optional<Attributes> attributes = read_attributes(volume);
    if (!attributes) return std::nullopt;
    VolumeProbe probe;
    probe.mount_point = mount_of(volume);
    probe.removable = flag(*attributes, "removable");
    probe.device_opened = flag(*attributes, "opens");
    probe.label = text(*attributes, "label");
    probe.file_system = text(*attributes, "fs");
    probe.volume_read_only = flag(*attributes, "volume_ro");
    // The bus and both read-only flags are filled in only when opens is 1; otherwise they keep
    // their defaults.
    if (probe.device_opened) {
      probe.bus = bus(*attributes);
      probe.medium_read_only = flag(*attributes, "medium_ro");
      probe.partition_read_only = flag(*attributes, "partition_ro");
    }
    const std::optional<std::uint64_t> total = number(*attributes, "total");
    // A missing or malformed free counts as 0. Without a valid total the volume has no space at
    // all.
    if (total) probe.space = VolumeSpace{*total, number(*attributes, "free").value_or(0)};
    return probe;
  }
  return std::nullopt;
}

std::optional<std::string> fixture_system_volume(const std::string& folder) {
  for (const fs::path& volume : volume_folders(folder)) {
    const std::optional<Attributes> attributes = read_attributes(volume);
    // The first volume in sorted order with system=1 is chosen.
    if (attributes && flag(*attributes, "system")) return mount_of(volume);
  }
  return std::nullopt;
}

}  // namespace talvo::platform
