#include "platform/drives/block_devices.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/files/file_read.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAttributeCap = 64 * 1024;

// The first line of a sysfs attribute, blanks trimmed; empty when unreadable.
std::string sysfs_text(const fs::path& file) {
  const std::expected<std::string, ReadFailure> text = read_file(file, {.cap = kAttributeCap});
  if (!text) return {};
  const std::vector<std::string_view> lines = text_lines(*text);
  return lines.empty() ? std::string() : std::string(trim_blanks(lines.front()));
}

bool sysfs_set(const fs::path& file) {
  return sysfs_text(file) == "1";
}

// "usb2", "mmc0": a bus's own folder in a device path.
bool is_bus_folder(std::string_view component, std::string_view bus) {
  if (!component.starts_with(bus) || component.size() == bus.size()) return false;
  return whole_number<unsigned>(component.substr(bus.size())).has_value();
}

// The bus is written in the disk's place below sysfs's devices folder.
VolumeBus bus_of(const fs::path& sys_root, const fs::path& disk_folder) {
  std::error_code error;
  const fs::path root = fs::canonical(sys_root, error);
  if (error) return VolumeBus::other;
  bool on_mmc = false;
  for (const fs::path& component : disk_folder.lexically_relative(root)) {
    if (is_bus_folder(component.native(), "usb")) return VolumeBus::usb;
    if (is_bus_folder(component.native(), "mmc")) on_mmc = true;
  }
  if (!on_mmc) return VolumeBus::other;
  return sysfs_text(disk_folder / "device" / "type") == "MMC" ? VolumeBus::mmc : VolumeBus::sd;
}

// SCSI drives of type 5 are CD-ROM drives; the kernel names them sr0, sr1...
bool is_optical(const fs::path& disk_folder) {
  return disk_folder.filename().native().starts_with("sr") ||
         sysfs_text(disk_folder / "device" / "type") == "5";
}

// sysfs writes a '/' of a kernel name as '!' ("cciss!c0d0").
std::string kernel_name(const fs::path& folder) {
  std::string name = folder.filename().native();
  std::ranges::replace(name, '!', '/');
  return name;
}

}  // namespace

std::optional<DeviceNumbers> parse_device_numbers(std::string_view text) {
  const std::vector<std::string_view> numbers = split_list(text, ':');
  if (numbers.size() != 2) return std::nullopt;
  const auto major = whole_number<unsigned>(numbers[0]);
  const auto minor = whole_number<unsigned>(numbers[1]);
  if (!major || !minor) return std::nullopt;
  return DeviceNumbers{*major, *minor};
}

std::optional<BlockDevice> find_block_device(const HostRoots& roots, DeviceNumbers numbers) {
  std::error_code error;
  const fs::path link =
      roots.sys / "dev" / "block" / fmt::format("{}:{}", numbers.major, numbers.minor);
  const fs::path folder = fs::canonical(link, error);
  if (error) return std::nullopt;
  BlockDevice device;
  device.folder = folder;
  device.is_partition = fs::exists(folder / "partition", error);
  device.disk_folder = device.is_partition ? folder.parent_path() : folder;
  device.name = kernel_name(folder);
  device.disk_name = kernel_name(device.disk_folder);
  device.removable = sysfs_set(device.disk_folder / "removable");
  device.optical = is_optical(device.disk_folder);
  device.bus = bus_of(roots.sys, device.disk_folder);
  device.disk_read_only = sysfs_set(device.disk_folder / "ro");
  device.device_read_only = sysfs_set(folder / "ro");
  return device;
}

std::optional<DeviceNumbers> source_device_numbers(const HostRoots& roots,
                                                   std::string_view source) {
  constexpr std::string_view kDev = "/dev/";
  if (!source.starts_with(kDev) || source.size() == kDev.size()) return std::nullopt;
  // A /dev/mapper or /dev/disk name is a link to the kernel's own name.
  std::string name(source.substr(kDev.size()));
  std::error_code node_error;
  std::error_code dev_error;
  const fs::path node = fs::canonical(roots.dev / name, node_error);
  const fs::path dev = fs::canonical(roots.dev, dev_error);
  if (!node_error && !dev_error) {
    const fs::path inside = node.lexically_relative(dev);
    if (!inside.empty() && *inside.begin() != "..") name = inside.native();
  }
  std::ranges::replace(name, '/', '!');
  return parse_device_numbers(sysfs_text(roots.sys / "class" / "block" / name / "dev"));
}

fs::path device_node(const HostRoots& roots, std::string_view name) {
  return roots.dev / name;
}

}  // namespace talvo::platform
