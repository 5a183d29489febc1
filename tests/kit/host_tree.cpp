/*
 * Builds a fake host in a temporary folder: a sysfs tree, a dev folder, mount points under mnt and
 * a mountinfo file, whose paths roots() hands to the code under test. add_device writes a device's
 * attribute files and its dev/block and class/block links as sysfs lays them out; set_mountinfo
 * replaces the mountinfo file whole, and mountinfo_line formats one line of it.
 */
#include "kit/host_tree.h"

#include <fmt/format.h>

#include <fstream>

namespace talvo::test {

namespace fs = std::filesystem;

namespace {

void write_text(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void link_to(const fs::path& link, const fs::path& target) {
  fs::create_directories(link.parent_path());
  // Removing any old link first lets a device be added again.
  fs::remove(link);
  // A relative target keeps the tree resolving wherever the folder lies: a link at
  // sys/class/block/sda to sys/devices/x/sda holds ../../devices/x/sda.
  fs::create_directory_symlink(target.lexically_relative(link.parent_path()), link);
}

std::string escaped_path(std::string_view path) {
  std::string out;
  for (const char c : path) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      // A backslash and three octal digits, as mountinfo writes these characters: a space becomes
      // \040.
      out += fmt::format("\\{:03o}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

HostTree::HostTree() {
  fs::create_directories(folder_ / "sys" / "devices");
  fs::create_directories(folder_ / "dev");
  fs::create_directories(folder_ / "mnt");
  set_mountinfo("");
}

platform::HostRoots HostTree::roots() const {
  return {folder_ / "mountinfo", folder_ / "sys", folder_ / "dev"};
}

void HostTree::add_device(const SysfsDevice& device) {
  const fs::path sys = folder_ / "sys";
  const fs::path own = sys / "devices" / device.path;
  const std::string name = own.filename().native();
  const std::string numbers = fmt::format("{}:{}", device.major, device.minor);
  write_text(own / "dev", numbers + "\n");
  write_text(own / "ro", device.read_only ? "1\n" : "0\n");
  // A partition gets only the partition flag; removable and device/type are written for whole
  // disks alone.
  if (device.partition) {
    write_text(own / "partition", "1\n");
  } else {
    write_text(own / "removable", device.removable ? "1\n" : "0\n");
    if (!device.type.empty()) write_text(own / "device" / "type", device.type + "\n");
  }
  link_to(sys / "dev" / "block" / numbers, own);
  link_to(sys / "class" / "block" / name, own);
  write_text(folder_ / "dev" / name, "");
}

void HostTree::add_label_link(std::string_view link_name, std::string_view device_name) {
  const fs::path labels = folder_ / "dev" / "disk" / "by-label";
  fs::create_directories(labels);
  // udev keeps one link per label, for the device seen last.
  fs::remove(labels / link_name);
  fs::create_symlink(fs::path("../..") / device_name, labels / link_name);
}

std::string HostTree::mount_folder(std::string_view name) const {
  const fs::path folder = folder_ / "mnt" / name;
  fs::create_directories(folder);
  return folder.native();
}

void HostTree::set_mountinfo(std::string_view text) const {
  // Writing a new file and renaming it over the old one lets a reader see either the whole old
  // text or the whole new one.
  write_text(folder_ / "mountinfo.new", text);
  fs::rename(folder_ / "mountinfo.new", folder_ / "mountinfo");
}

void HostTree::remove_mountinfo() const {
  fs::remove(folder_ / "mountinfo");
}

std::string mountinfo_line(unsigned id, std::string_view device, std::string_view root,
                           std::string_view mount_point, std::string_view options,
                           std::string_view file_system, std::string_view source) {
  // The mount id also serves as the shared peer-group number, and the parent id is always 1.
  return fmt::format("{} 1 {} {} {} {} shared:{} - {} {} rw\n", id, device, escaped_path(root),
                     escaped_path(mount_point), options, id, file_system, escaped_path(source));
}

}  // namespace talvo::test
