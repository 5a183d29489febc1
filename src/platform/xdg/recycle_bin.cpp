/*
 * Counts and empties the user's freedesktop Trash through folder handles. open_trash opens Trash
 * under the data folder, then its files folder from that handle. query_recycle_bin walks files,
 * counting depth-1 entries as items and adding every entry's size. empty_recycle_bin removes
 * entries and emptied folders, lists files again to learn whether anything stayed, and then drops
 * the information files whose item is gone. Each errno from these steps becomes a result code
 * through result_code_of_error.
 */
#include "platform/xdg/recycle_bin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/descriptor.h"
#include "platform/files/folder_listing.h"
#include "platform/files/folder_opener.h"
#include "platform/walk/tree_walk.h"
#include "platform/xdg/user_folders.h"

namespace talvo::platform {
namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";

struct OpenTrash {
  std::string path;  // of the files folder
  Descriptor trash;
  Descriptor files;
};

// XDG_DATA_HOME/Trash (else ~/.local/share/Trash).
std::optional<std::filesystem::path> recycle_bin_folder() {
  std::optional<std::filesystem::path> data = data_home();
  if (!data) return std::nullopt;
  return *data / "Trash";
}

// ENOENT when there is no data folder, so a session without a home answers kResultPathNotFound.
std::expected<OpenTrash, int> open_trash() {
  const std::optional<std::filesystem::path> folder = recycle_bin_folder();
  if (!folder) return std::unexpected(ENOENT);
  std::expected<Descriptor, int> trash = open_folder(kWorkingFolder, folder->native());
  if (!trash) return std::unexpected(trash.error());
  std::expected<Descriptor, int> files =
      open_folder(trash->get(), "files", {.policy = FolderPolicy::beneath});
  if (!files) return std::unexpected(files.error());
  return OpenTrash{(*folder / "files").native(), std::move(*trash), std::move(*files)};
}

// Each name of an open folder, read from a handle of its own; a folder that
// cannot be read holds nothing to empty.
void for_each_name(int folder, const std::function<void(const char*)>& visit) {
  std::expected<FolderListing, int> listing = open_listing(folder, ".");
  if (!listing) return;
  for (;;) {
    const std::expected<std::optional<ListedName>, int> found = listing->next();
    if (!found || !*found) return;
    visit((*found)->name.data());
  }
}

bool exists_in(int folder, const std::string& name) {
  struct stat info {};
  // Any failure other than ENOENT counts as present, so an item whose state cannot be checked
  // keeps its information file.
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Information files whose item is gone, orphans of earlier runs included.
bool remove_stale_information(const OpenTrash& trash) {
  std::expected<Descriptor, int> info =
      open_folder(trash.trash.get(), "info", {.policy = FolderPolicy::beneath});
  if (!info) return false;
  bool removed = false;
  for_each_name(info->get(), [&](const char* name) {
    const std::string_view text = name;
    // A bare ".trashinfo" names no item and is left; "a.txt.trashinfo" gives the item "a.txt".
    if (!text.ends_with(kInfoSuffix) || text.size() == kInfoSuffix.size()) return;
    const std::string item(text.substr(0, text.size() - kInfoSuffix.size()));
    if (exists_in(trash.files.get(), item)) return;
    // A failed unlink is passed over; the answer only tells whether at least one file went.
    if (::unlinkat(info->get(), name, 0) == 0) removed = true;
  });
  return removed;
}

// The code for an errno value.
ResultCode result_code_of_error(int code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return kResultAccessDenied;
    case ENOENT:
    case ENOTDIR:
      return kResultPathNotFound;
    case EROFS:
      return kResultWriteProtect;
    case EBUSY:
      return kResultInUse;
    default:
      return kResultFailed;
  }
}

}  // namespace

std::expected<RecycleBinContents, ResultCode> query_recycle_bin() {
  std::expected<OpenTrash, int> trash = open_trash();
  if (!trash) return std::unexpected(result_code_of_error(trash.error()));
  RecycleBinContents contents;
  TreeVisitor visitor;
  visitor.take = [&](const TreeEntry& entry) {
    // Depth 1 entries are the items themselves; deeper ones only add their bytes.
    if (entry.depth == 1) ++contents.items;
    return true;
  };
  visitor.entry = [&](const TreeEntry& entry) { contents.bytes += entry.size; };
  contents.missed = walk_tree(trash->files, trash->path, visitor);
  return contents;
}

ResultCode empty_recycle_bin() {
  std::expected<OpenTrash, int> trash = open_trash();
  if (!trash) return result_code_of_error(trash.error());
  int first_error = 0;
  // Keeps the errno of the first failed removal; later failures are dropped.
  const auto note = [&](std::expected<void, int> removed) {
    if (!removed && first_error == 0) first_error = removed.error();
  };
  TreeVisitor visitor;
  visitor.entry = [&](const TreeEntry& entry) { note(remove_tree_entry(entry)); };
  visitor.folder_done = [&](const TreeEntry& entry) { note(remove_empty_folder(entry)); };
  const TreeWalkMisses missed = walk_tree(trash->files, trash->path, visitor);

  // Trash/files itself may be what could not be read: then nothing was seen.
  bool stayed = missed.folders > 0;
  // Any name still listed means something stayed, whatever the walk reported.
  for_each_name(trash->files.get(), [&](const char*) { stayed = true; });
  // The folder sizes cache describes items that are gone now; it may be absent.
  if (remove_stale_information(*trash)) ::unlinkat(trash->trash.get(), "directorysizes", 0);
  if (!stayed) return 0;
  if (first_error == 0) first_error = missed.first_error;
  // When something stayed but no removal or read recorded an errno, the answer is kResultFailed.
  return first_error != 0 ? result_code_of_error(first_error) : kResultFailed;
}

}  // namespace talvo::platform
