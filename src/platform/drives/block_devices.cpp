/*
 * Reads what sysfs tells about a block device, under the sys and dev roots that HostRoots
 * supplies. source_device_numbers turns a mount source under /dev into major:minor numbers through
 * its sysfs class entry. find_block_device resolves those numbers to the device's sysfs folder,
 * decides whether it is a partition, and has read_facts fill in the removable, optical, bus and
 * read-only facts. An attribute that read_sysfs_attribute reports absent gives none or an unset
 * flag, while an error it reports fails the whole lookup with a French reason.
 */
#include "platform/drives/block_devices.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/files/sysfs_attribute.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> unreadable_device(const std::string& reason) {
  return std::unexpected(fmt::format("Périphérique illisible : {}", reason));
}

// A flag attribute: "1" is set; a device without the attribute has it unset.
std::expected<bool, std::string> flag_set(const fs::path& file) {
  const std::expected<std::optional<std::string>, std::string> value = read_sysfs_attribute(file);
  if (!value) return std::unexpected(value.error());
  // An absent attribute compares unequal to "1", so it reads as unset.
  return *value == "1";
}

// The SCSI or MMC type of a disk's device; none for devices that give none.
std::expected<std::optional<std::string>, std::string> device_type(const fs::path& disk_folder) {
  return read_sysfs_attribute(disk_folder / "device" / "type");
}

// "usb2", "mmc0": a bus's own folder in a device path.
bool is_bus_folder(std::string_view component, std::string_view bus) {
  // "usb2" passes, but "usb" alone and "usbmon" do not: the rest after the bus name must read as a
  // whole number.
  if (!component.starts_with(bus) || component.size() == bus.size()) return false;
  return whole_number<unsigned>(component.substr(bus.size())).has_value();
}

// The bus is written in the disk's place below sysfs's devices folder.
std::expected<VolumeBus, std::string> bus_of(const fs::path& sys_root,
                                             const fs::path& disk_folder) {
  std::error_code error;
  // disk_folder is canonical, so the root is resolved too for lexically_relative to line up; if it
  // cannot be, the bus is other, not a failure.
  const fs::path root = fs::canonical(sys_root, error);
  if (error) return VolumeBus::other;
  bool on_mmc = false;
  for (const fs::path& component : disk_folder.lexically_relative(root)) {
    // A usb component anywhere on the path decides at once, ahead of mmc.
    if (is_bus_folder(component.native(), "usb")) return VolumeBus::usb;
    if (is_bus_folder(component.native(), "mmc")) on_mmc = true;
  }
  if (!on_mmc) return VolumeBus::other;
  const std::expected<std::optional<std::string>, std::string> type = device_type(disk_folder);
  if (!type) return std::unexpected(type.error());
  // On an mmc path, type "MMC" gives mmc; any other type, or none, gives sd.
  return *type == "MMC" ? VolumeBus::mmc : VolumeBus::sd;
}

// SCSI drives of type 5 are CD-ROM drives; the kernel names them sr0, sr1...
std::expected<bool, std::string> is_optical(const fs::path& disk_folder) {
  // An sr name counts as optical without the type being read.
  if (disk_folder.filename().native().starts_with("sr")) return true;
  const std::expected<std::optional<std::string>, std::string> type = device_type(disk_folder);
  if (!type) return std::unexpected(type.error());
  return *type == "5";
}

// What sysfs tells of the device and its disk; the first fact that cannot be
// read fails them all.
std::expected<void, std::string> read_facts(const HostRoots& roots, BlockDevice& device) {
  // The facts are read in this order and the first failure returns at once, leaving the later
  // fields at their defaults.
  const auto removable = flag_set(device.disk_folder / "removable");
  if (!removable) return unreadable_device(removable.error());
  device.removable = *removable;
  const auto optical = is_optical(device.disk_folder);
  if (!optical) return unreadable_device(optical.error());
  device.optical = *optical;
  const auto bus = bus_of(roots.sys, device.disk_folder);
  if (!bus) return unreadable_device(bus.error());
  device.bus = *bus;
  const auto disk_read_only = flag_set(device.disk_folder / "ro");
  if (!disk_read_only) return unreadable_device(disk_read_only.error());
  device.disk_read_only = *disk_read_only;
  // For a whole disk, folder equals disk_folder, so both read-only flags come from the same file.
  const auto device_read_only = flag_set(device.folder / "ro");
  if (!device_read_only) return unreadable_device(device_read_only.error());
  device.device_read_only = *device_read_only;
  return {};
}

// sysfs writes a '/' of a kernel name as '!' ("cciss!c0d0").
std::string kernel_name(const fs::path& folder) {
  std::string name = folder.filename().native();
  std::ranges::replace(name, '!', '/');
  return name;
}

}  // namespace

std::optional<DeviceNumbers> parse_device_numbers(std::string_view text) {
  // "8:17" gives {8, 17}; "8:17:1" and "8" give none.
  const std::vector<std::string_view> numbers = split_list(text, ':');
  if (numbers.size() != 2) return std::nullopt;
  const auto major = whole_number<unsigned>(numbers[0]);
  const auto minor = whole_number<unsigned>(numbers[1]);
  if (!major || !minor) return std::nullopt;
  return DeviceNumbers{*major, *minor};
}

std::expected<std::optional<BlockDevice>, std::string> find_block_device(const HostRoots& roots,
                                                                         DeviceNumbers numbers) {
  std::error_code error;
  const fs::path link =
      roots.sys / "dev" / "block" / fmt::format("{}:{}", numbers.major, numbers.minor);
  const fs::path folder = fs::canonical(link, error);
  // Any failure to resolve the link, a missing link included, means no such device, not an error.
  if (error) return std::nullopt;
  BlockDevice device;
  device.folder = folder;
  // exists with an error_code answers false on error, so an unreadable partition marker makes the
  // device count as a whole disk.
  device.is_partition = fs::exists(folder / "partition", error);
  // A partition's sysfs folder sits inside its disk's folder.
  device.disk_folder = device.is_partition ? folder.parent_path() : folder;
  device.name = kernel_name(folder);
  device.disk_name = kernel_name(device.disk_folder);
  if (auto facts = read_facts(roots, device); !facts) return std::unexpected(facts.error());
  return device;
}

std::expected<std::optional<DeviceNumbers>, std::string> source_device_numbers(
    const HostRoots& roots, std::string_view source) {
  constexpr std::string_view kDev = "/dev/";
  // Sources outside /dev, such as "tmpfs", and "/dev/" itself give none.
  if (!source.starts_with(kDev) || source.size() == kDev.size()) return std::nullopt;
  // A /dev/mapper or /dev/disk name is a link to the kernel's own name.
  std::string name(source.substr(kDev.size()));
  std::error_code node_error;
  std::error_code dev_error;
  const fs::path node = fs::canonical(roots.dev / name, node_error);
  const fs::path dev = fs::canonical(roots.dev, dev_error);
  if (!node_error && !dev_error) {
    const fs::path inside = node.lexically_relative(dev);
    // Only a target inside the dev root replaces the name: "/dev/disk/by-label/X" linking to
    // "../../sdc1" becomes "sdc1". Otherwise, or when resolving fails, the name stays as given.
    if (!inside.empty() && *inside.begin() != "..") name = inside.native();
  }
  // Nested names take sysfs's form: "cciss/c0d0" is looked up as "cciss!c0d0".
  std::ranges::replace(name, '/', '!');
  const std::expected<std::optional<std::string>, std::string> numbers =
      read_sysfs_attribute(roots.sys / "class" / "block" / name / "dev");
  if (!numbers) return unreadable_device(numbers.error());
  // No dev attribute means the name is no block device; numbers that do not parse also give none.
  if (!*numbers) return std::nullopt;
  return parse_device_numbers(**numbers);
}

fs::path device_node(const HostRoots& roots, std::string_view name) {
  // Joins the name as given; a name holding '/' yields a nested path.
  return roots.dev / name;
}

}  // namespace talvo::platform
