/*
 * Parses /proc/self/mountinfo into mount lines and keeps the mounts backed by a block device,
 * asking sysfs whether each one's disk is removable. Each line is split on blanks, its device
 * number is parsed from the third field, and the mount point and source are unescaped. Lines that
 * don't fit this shape are skipped rather than failing the whole table.
 */
#include "platform/mount_table.h"

#include <charconv>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/files.h"

namespace talvo::platform {
namespace {

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    // A run of blanks yields no empty fields, so field positions count only non-empty words.
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// The kernel writes blanks, tabs, new lines and backslashes as \ooo.
std::string decode_octal_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by three octal digits, the first 0–3 so the value fits a byte, is
    // decoded: \134 gives 1*64+3*8+4 = 92; anything else is copied as is.
    const bool escape = text[i] == '\\' && i + 3 < text.size();
    if (escape && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' &&
        text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                      (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<std::pair<unsigned, unsigned>> parse_device(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  unsigned major = 0;
  unsigned minor = 0;
  const char* first = text.data();
  auto [major_end, major_error] = std::from_chars(first, first + colon, major);
  auto [minor_end, minor_error] = std::from_chars(first + colon + 1, first + text.size(), minor);
  // Both numbers must exactly fill their side of the colon: "8:1" gives (8, 1), while "8:1x" or
  // "8" give none.
  if (major_error != std::errc() || minor_error != std::errc() || major_end != first + colon ||
      minor_end != first + text.size()) {
    return std::nullopt;
  }
  return std::pair{major, minor};
}

std::optional<MountLine> parse_line(std::string_view line) {
  const std::vector<std::string_view> fields = split_fields(line);
  // Optional fields follow the sixth field and end at a lone "-"; the filesystem type and the
  // source are the two fields after it, so a line without both is dropped.
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (fields.size() < 5 || separator + 2 >= fields.size()) return std::nullopt;
  auto device = parse_device(fields[2]);
  if (!device) return std::nullopt;
  return MountLine{
      .major = device->first,
      .minor = device->second,
      .mount_point = decode_octal_escapes(fields[4]),
      .fs_type = std::string(fields[separator + 1]),
      .source = decode_octal_escapes(fields[separator + 2]),
  };
}

// Anonymous devices (major 0) back tmpfs, proc, overlay and the like; btrfs
// also uses them, but names its device as the source.
bool on_block_device(const MountLine& line) {
  return line.major != 0 || line.source.starts_with("/dev/");
}

bool sysfs_flag(const std::filesystem::path& file) {
  std::expected<std::string, std::string> text = read_whole_file(file);
  // Only a readable file starting with '1' counts as set; a missing or empty one counts as not
  // set.
  return text && !text->empty() && text->front() == '1';
}

// A partition has no flag of its own: its whole disk, the parent in sysfs, has.
bool is_removable(const MountLine& line) {
  if (line.major == 0) return false;
  // The path under /sys/dev/block is a link to the device's folder, so ".." below it resolves to
  // the real parent, which for a partition is its whole disk.
  const std::filesystem::path device = fmt::format("/sys/dev/block/{}:{}", line.major, line.minor);
  if (sysfs_flag(device / "removable")) return true;
  std::error_code error;
  if (std::filesystem::exists(device / "partition", error)) {
    return sysfs_flag(device / ".." / "removable");
  }
  return false;
}

}  // namespace

std::vector<MountLine> parse_mountinfo(std::string_view text) {
  std::vector<MountLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto line = parse_line(text.substr(start, end - start))) lines.push_back(std::move(*line));
    start = end + 1;
  }
  return lines;
}

std::vector<MountedDisk> block_device_mounts() {
  std::expected<std::string, std::string> text = read_whole_file("/proc/self/mountinfo");
  // An unreadable table gives no disks rather than an error.
  if (!text) return {};
  std::vector<MountedDisk> disks;
  for (const MountLine& line : parse_mountinfo(*text)) {
    if (on_block_device(line)) disks.push_back({line.mount_point, is_removable(line)});
  }
  return disks;
}

}  // namespace talvo::platform
