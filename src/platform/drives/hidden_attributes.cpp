/*
 * Clears hidden and system attributes across a mounted drive. The probe's file-system type picks
 * the FAT or NTFS pair of functions, the root is opened and asked whether it answers that pair,
 * and then walk_tree visits the tree. Files are cleared through the entry callback and folders
 * through folder_done, each reopened by name beneath its folder and checked to be on the root's
 * device. The counts of cleared and refused entries decide whether the run fails, and the folders
 * the walk missed are returned.
 */
#include "platform/drives/hidden_attributes.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/drives/fat_attributes.h"
#include "platform/drives/ntfs_attributes.h"
#include "platform/drives/volumes.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_opener.h"
#include "platform/files/folder_opener.h"
#include "platform/walk/tree_walk.h"

namespace talvo::platform {
namespace {

using ClearEntry = std::expected<AttributeChange, int> (*)(int fd);

// The function that clears one entry, and the check on the root that tells whether the mounted
// file system gives these attributes at all.
struct AttributeKind {
  ClearEntry clear;
  bool (*answers)(int fd);
};

// ntfs-3g mounts as fuseblk, as other FUSE drivers of block devices do: the
// root folder tells whether it gives NTFS attributes.
std::optional<AttributeKind> attribute_kind(std::string_view file_system) {
  if (file_system == "vfat" || file_system == "msdos" || file_system == "exfat") {
    return AttributeKind{clear_fat_hidden_system, has_fat_attributes};
  }
  // fuseblk is matched by prefix, so a subtype after it matches too; answers then decides on the
  // root.
  if (file_system == "ntfs" || file_system == "ntfs3" || file_system.starts_with("fuseblk")) {
    return AttributeKind{clear_ntfs_hidden_system, has_ntfs_attributes};
  }
  return std::nullopt;
}

struct RestoreCounts {
  std::uint64_t cleared = 0;
  std::uint64_t refused = 0;
  // Only the errno of the first refusal is kept; later refusals are only counted.
  int first_refusal = 0;
};

// The entry again by its name in its folder, never through a link, while it
// is still a file or folder of the drive.
std::optional<Descriptor> reopened(const TreeEntry& entry, dev_t drive) {
  // A folder opened beneath its parent must still share the drive's device, so a folder that leads
  // onto another mount is skipped; files get the same device check through open_regular_file_at's
  // option.
  if (entry.kind == EntryKind::folder) {
    std::expected<Descriptor, int> folder =
        open_folder(entry.folder_handle, entry.name, {.policy = FolderPolicy::beneath});
    if (!folder) return std::nullopt;
    const std::optional<FileIdentity> identity = identity_of_handle(folder->get());
    if (!identity || identity->device != drive) return std::nullopt;
    return std::move(*folder);
  }
  std::expected<RegularFile, int> file =
      open_regular_file_at(entry.folder_handle, entry.name, {.device = drive});
  if (!file) return std::nullopt;
  return std::move(file->file);
}

void clear_entry(const TreeEntry& entry, dev_t drive, ClearEntry clear, RestoreCounts& counts) {
  const std::optional<Descriptor> fd = reopened(entry, drive);
  // An entry that cannot be reopened is neither cleared nor counted as refused.
  if (!fd) return;
  const std::expected<AttributeChange, int> change = clear(fd->get());
  if (change) {
    if (*change == AttributeChange::cleared) ++counts.cleared;
    return;
  }
  // The post-increment stores the errno only when the count was zero before this refusal.
  if (counts.refused++ == 0) counts.first_refusal = change.error();
}

std::string nothing_to_restore(std::string_view file_system, std::string_view shown) {
  return fmt::format(
      "Rien à restaurer : le système de fichiers {} de {} n'a pas d'attributs caché et système.",
      replace_invalid_utf8(file_system), shown);
}

}  // namespace

std::expected<HiddenAttributesRestore, std::string> clear_hidden_attributes(
    std::string_view mount_point) {
  const std::string shown = replace_invalid_utf8(mount_point);
  const std::optional<VolumeProbe> probe = probe_volume(mount_point);
  if (!probe) {
    return std::unexpected(
        fmt::format("Restauration impossible : aucun volume n'est monté sur {}.", shown));
  }
  const std::optional<AttributeKind> kind = attribute_kind(probe->file_system);
  if (!kind) return std::unexpected(nothing_to_restore(probe->file_system, shown));
  const std::string root_path(mount_point);
  std::expected<Descriptor, int> opened = open_folder(kWorkingFolder, root_path);
  if (!opened) {
    return std::unexpected(
        fmt::format("Restauration impossible : {}", os_error_text(opened.error())));
  }
  const Descriptor root = std::move(*opened);
  struct stat info {};
  // The root's st_dev is the device that every reopened entry must match.
  if (::fstat(root.get(), &info) != 0) {
    return std::unexpected(fmt::format("Restauration impossible : {}", last_os_error_text()));
  }
  if (!kind->answers(root.get()))
    return std::unexpected(nothing_to_restore(probe->file_system, shown));

  RestoreCounts counts;
  const auto clear = [&](const TreeEntry& entry) {
    clear_entry(entry, info.st_dev, kind->clear, counts);
  };
  HiddenAttributesRestore restore;
  restore.missed = walk_tree(root, root_path,
                             TreeVisitor{.take = {},
                                         .entry =
                                             [&](const TreeEntry& entry) {
                                               // Only files are cleared here; folders are cleared
                                               // through folder_done, so none is handled twice.
                                               if (entry.kind == EntryKind::file) clear(entry);
                                             },
                                         .folder_done = clear});
  // Some refusals (a file in use) do not undo the rest; refusing them all does.
  if (counts.refused > 0 && counts.cleared == 0) {
    // For example, 3 refused and 0 cleared fails with the first errno, while 3 refused and 1
    // cleared returns the walk's misses as success.
    return std::unexpected(
        fmt::format("Restauration impossible : {}", os_error_text(counts.first_refusal)));
  }
  return restore;
}

}  // namespace talvo::platform
