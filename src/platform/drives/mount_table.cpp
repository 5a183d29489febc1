#include "platform/drives/mount_table.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "platform/files/file_read.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

// Far above the mount table of any machine.
constexpr std::size_t kMountTableCap = 64u << 20;

bool is_octal_digit(char c) {
  return c >= '0' && c <= '7';
}

// The kernel writes blanks, tabs, new lines and backslashes of a path as \ooo.
std::string decode_octal_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '\\' && i + 3 < text.size();
    if (escape && text[i + 1] <= '3' && is_octal_digit(text[i + 1]) &&
        is_octal_digit(text[i + 2]) && is_octal_digit(text[i + 3])) {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                      (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// One option of a comma-separated list, matched whole.
bool has_option(std::string_view options, std::string_view wanted) {
  const std::vector<std::string_view> items = split_list(options, ',');
  return std::ranges::find(items, wanted) != items.end();
}

// "id parent major:minor root mount-point options [optional fields] - type
// source super-options"
std::optional<MountLine> parse_line(std::string_view line) {
  const std::vector<std::string_view> fields = split_blanks(line);
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (separator + 2 >= fields.size()) return std::nullopt;
  const std::optional<std::uint64_t> id = whole_number<std::uint64_t>(fields[0]);
  if (!id || !whole_number<unsigned>(fields[1])) return std::nullopt;
  const std::optional<DeviceNumbers> device = parse_device_numbers(fields[2]);
  if (!device) return std::nullopt;
  const std::string_view super_options = separator + 3 < fields.size() ? fields[separator + 3] : "";
  return MountLine{
      .id = *id,
      .major = device->major,
      .minor = device->minor,
      .root = decode_octal_escapes(fields[3]),
      .mount_point = decode_octal_escapes(fields[4]),
      .fs_type = std::string(fields[separator + 1]),
      .source = decode_octal_escapes(fields[separator + 2]),
      .read_only = has_option(fields[5], "ro") || has_option(super_options, "ro"),
  };
}

// Device numbers of major 0 belong to no device (tmpfs, proc, overlay...);
// btrfs has such numbers too, and names its real device as the source.
std::expected<std::optional<DeviceNumbers>, std::string> block_device_of(const HostRoots& roots,
                                                                         const MountLine& line) {
  if (line.major != 0) return DeviceNumbers{line.major, line.minor};
  return source_device_numbers(roots, line.source);
}

std::expected<std::vector<MountedDisk>, std::string> disks_of(
    const HostRoots& roots, const std::vector<BlockMount>& mounts) {
  std::vector<MountedDisk> disks;
  for (const BlockMount& mount : mounts) {
    const std::expected<std::optional<BlockDevice>, std::string> device =
        find_block_device(roots, mount.device);
    if (!device) return std::unexpected(device.error());
    disks.push_back({mount.line.mount_point, *device && (*device)->removable});
  }
  return disks;
}

}  // namespace

std::vector<MountLine> parse_mountinfo(std::string_view text) {
  std::vector<MountLine> lines;
  for (const std::string_view line : text_lines(text)) {
    if (std::optional<MountLine> parsed = parse_line(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

std::expected<std::vector<BlockMount>, std::string> read_block_mounts(const HostRoots& roots) {
  const std::expected<std::string, ReadFailure> text =
      read_file(roots.mountinfo, {.cap = kMountTableCap});
  if (!text) {
    return std::unexpected(fmt::format("Table des montages illisible : {}", text.error().text));
  }
  std::vector<BlockMount> mounts;
  for (MountLine& line : parse_mountinfo(*text)) {
    const std::expected<std::optional<DeviceNumbers>, std::string> device =
        block_device_of(roots, line);
    if (!device) return std::unexpected(device.error());
    if (*device) mounts.push_back({std::move(line), **device});
  }
  return mounts;
}

std::vector<BlockMount> one_mount_per_file_system(const std::vector<BlockMount>& mounts) {
  std::vector<BlockMount> kept;
  for (const BlockMount& mount : mounts) {
    const auto same_file_system = [&](const BlockMount& other) {
      return other.line.major == mount.line.major && other.line.minor == mount.line.minor;
    };
    const auto found = std::ranges::find_if(kept, same_file_system);
    if (found == kept.end()) {
      kept.push_back(mount);
    } else if (found->line.root != "/" && mount.line.root == "/") {
      *found = mount;
    }
  }
  return kept;
}

std::vector<MountedDisk> block_device_mounts() {
  const HostRoots roots;
  const std::expected<std::vector<BlockMount>, std::string> mounts = read_block_mounts(roots);
  if (!mounts) return {};
  std::expected<std::vector<MountedDisk>, std::string> disks = disks_of(roots, *mounts);
  if (!disks) return {};
  return std::move(*disks);
}

std::expected<std::vector<MountedDisk>, std::string> file_system_mounts() {
  const HostRoots roots;
  const std::expected<std::vector<BlockMount>, std::string> mounts = read_block_mounts(roots);
  if (!mounts) return std::unexpected(mounts.error());
  return disks_of(roots, one_mount_per_file_system(*mounts));
}

}  // namespace talvo::platform
