/*
 * Reads the mount table at roots.mountinfo with libmount and turns each line into a MountLine. It
 * then keeps only block-backed mounts by resolving their device numbers, for btrfs through its
 * source. parse_mountinfo holds the libmount table, iterator and memory stream through unique_ptr
 * deleters, and it refuses the whole table if any line is malformed. read_block_mounts feeds
 * one_mount_per_file_system and disks_of, which give the two public lists of mounted disks with
 * their removable flags; those two read the host's own roots.
 */
#include "platform/drives/mount_table.h"

#include <libmount.h>
#include <stdio.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/files/file_read.h"

namespace talvo::platform {
namespace {

// Far above the mount table of any machine.
constexpr std::size_t kMountTableCap = 64u << 20;

// These deleters release the libmount objects and the fmemopen stream on every return of
// parse_mountinfo.
struct TableUnref {
  void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IteratorFree {
  void operator()(libmnt_iter* iterator) const { mnt_free_iter(iterator); }
};
struct StreamClose {
  void operator()(FILE* stream) const { fclose(stream); }
};

std::unexpected<std::string> unreadable(std::string_view why) {
  return std::unexpected(fmt::format("Table des montages illisible : {}", why));
}

// libmount's parser tells here each line it cannot read; the first one is
// kept, and the parse goes on (1), the table then being refused whole.
int note_malformed_line(libmnt_table* table, const char*, int line) {
  auto* first = static_cast<int*>(mnt_table_get_userdata(table));
  if (first != nullptr && *first == 0) *first = line;
  return 1;
}

std::string text_or_empty(const char* text) {
  // libmount gives null for absent fields, and these become empty strings.
  return text != nullptr ? std::string(text) : std::string();
}

// One option of a comma-separated list, matched whole ("iocharset=ro" holds
// no "ro").
bool has_option(const char* options, const char* wanted) {
  return options != nullptr && mnt_optstr_get_option(options, wanted, nullptr, nullptr) == 0;
}

MountLine line_of(libmnt_fs* entry) {
  // mnt_fs_get_devno gives the major:minor field as one dev_t, which is split again here.
  const dev_t device = mnt_fs_get_devno(entry);
  return MountLine{
      .id = static_cast<std::uint64_t>(mnt_fs_get_id(entry)),
      .major = ::major(device),
      .minor = ::minor(device),
      .root = text_or_empty(mnt_fs_get_root(entry)),
      .mount_point = text_or_empty(mnt_fs_get_target(entry)),
      .fs_type = text_or_empty(mnt_fs_get_fstype(entry)),
      .source = text_or_empty(mnt_fs_get_source(entry)),
      .read_only = has_option(mnt_fs_get_vfs_options(entry), "ro") ||
                   has_option(mnt_fs_get_fs_options(entry), "ro"),
  };
}

// Device numbers of major 0 belong to no device (tmpfs, proc, overlay...);
// btrfs has such numbers too, and names its real device as the source.
std::expected<std::optional<DeviceNumbers>, std::string> block_device_of(const HostRoots& roots,
                                                                         const MountLine& line) {
  // For example, 8:1 is kept as it is, while 0:45 is looked up through its source, which may name
  // no block device.
  if (line.major != 0) return DeviceNumbers{line.major, line.minor};
  return source_device_numbers(roots, line.source);
}

std::expected<std::vector<MountedDisk>, std::string> disks_of(
    const HostRoots& roots, const std::vector<BlockMount>& mounts) {
  // There is one entry per mount, in order. A device that is not found counts as not removable,
  // but a device read failure fails the whole list.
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

std::expected<std::vector<MountLine>, std::string> parse_mountinfo(std::string_view text) {
  std::vector<MountLine> lines;
  // An empty text gives an empty list without reaching libmount.
  if (text.empty()) return lines;
  const std::unique_ptr<FILE, StreamClose> stream(
      fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
  const std::unique_ptr<libmnt_table, TableUnref> table(mnt_new_table());
  const std::unique_ptr<libmnt_iter, IteratorFree> iterator(mnt_new_iter(MNT_ITER_FORWARD));
  // Any of the three failing to be created is reported as ENOMEM.
  if (!stream || !table || !iterator) return unreadable(os_error_text(ENOMEM));
  int malformed = 0;
  // The counter is attached before the parse, since note_malformed_line reaches it through the
  // table's userdata.
  mnt_table_set_userdata(table.get(), &malformed);
  mnt_table_set_parser_errcb(table.get(), note_malformed_line);
  if (const int parsed = mnt_table_parse_stream(table.get(), stream.get(), "mountinfo");
      parsed < 0) {
    // libmount returns a negative errno, so it is negated for its text.
    return unreadable(os_error_text(-parsed));
  }
  if (malformed != 0) return unreadable(fmt::format("ligne {} mal formée", malformed));
  libmnt_fs* entry = nullptr;
  while (mnt_table_next_fs(table.get(), iterator.get(), &entry) == 0) {
    lines.push_back(line_of(entry));
  }
  return lines;
}

std::expected<std::vector<MountLine>, std::string> read_mount_table(const HostRoots& roots) {
  const std::expected<std::string, ReadFailure> text =
      read_file(roots.mountinfo, {.cap = kMountTableCap});
  // The read is bounded by kMountTableCap, and any read failure becomes the table's reason.
  if (!text) return unreadable(text.error().text);
  return parse_mountinfo(*text);
}

bool mount_stands_at(const HostRoots& roots, std::string_view mount_point) {
  const std::expected<std::vector<MountLine>, std::string> table = read_mount_table(roots);
  if (!table) return true;
  return std::ranges::any_of(
      *table, [&](const MountLine& line) { return line.mount_point == mount_point; });
}

std::expected<std::vector<BlockMount>, std::string> read_block_mounts(const HostRoots& roots) {
  std::expected<std::vector<MountLine>, std::string> table = read_mount_table(roots);
  if (!table) return std::unexpected(std::move(table.error()));
  std::vector<BlockMount> mounts;
  for (MountLine& line : *table) {
    const std::expected<std::optional<DeviceNumbers>, std::string> device =
        block_device_of(roots, line);
    if (!device) return std::unexpected(device.error());
    // Lines with no block device (tmpfs, proc...) are dropped, while a source that cannot be read
    // fails the whole table.
    if (*device) mounts.push_back({std::move(line), **device});
  }
  return mounts;
}

std::vector<BlockMount> one_mount_per_file_system(const std::vector<BlockMount>& mounts) {
  std::vector<BlockMount> kept;
  for (const BlockMount& mount : mounts) {
    // Mounts are compared by the line's own numbers, not BlockMount::device, so btrfs mounts
    // showing different 0:N numbers stay apart.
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
  // The default HostRoots are the host's own mountinfo, /sys and /dev.
  const HostRoots roots;
  const std::expected<std::vector<BlockMount>, std::string> mounts = read_block_mounts(roots);
  // Any failure gives an empty list, the same as a host with no block mounts.
  if (!mounts) return {};
  std::expected<std::vector<MountedDisk>, std::string> disks = disks_of(roots, *mounts);
  if (!disks) return {};
  return std::move(*disks);
}

std::expected<std::vector<MountedDisk>, std::string> file_system_mounts() {
  const HostRoots roots;
  const std::expected<std::vector<BlockMount>, std::string> mounts = read_block_mounts(roots);
  if (!mounts) return std::unexpected(mounts.error());
  // Duplicates are removed before the removable flags are read, so each file system's device is
  // looked up once.
  return disks_of(roots, one_mount_per_file_system(*mounts));
}

}  // namespace talvo::platform
