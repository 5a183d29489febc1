/*
 * Opens a regular file named by a slash-separated path below an open folder. It splits off the
 * last name, opens the folders with open_folder's beneath policy while recording their identities,
 * then opens the file with open_regular_file_at in the folder reached.
 */
#include "platform/files/beneath_open.h"

#include <cerrno>

#include "platform/files/folder_opener.h"
#include "platform/files/folder_path.h"

namespace talvo::platform {

std::expected<FileBeneath, int> open_file_beneath(int start, std::string_view relative,
                                                  const RegularFileFlags& flags) {
  // Example: "a/b/c.txt" gives the folder part "a/b" and the name "c.txt"; "c.txt" alone gives an
  // empty folder part.
  const std::size_t slash = relative.rfind('/');
  const std::string_view folder_part =
      slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
  const std::string_view name =
      slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  // Every name is plain before anything is opened; "/a" is outside.
  if (!is_plain_name(name) || (slash != std::string_view::npos && folder_part.empty())) {
    return std::unexpected(ENOENT);
  }
  FileBeneath found;
  std::expected<Descriptor, int> folder = open_folder(
      start, folder_part, {.policy = FolderPolicy::beneath, .on_the_way = &found.folders});
  if (!folder) return std::unexpected(folder.error());
  std::expected<RegularFile, int> file = open_regular_file_at(folder->get(), name, flags);
  if (!file) return std::unexpected(file.error());
  // The result is filled in only after both opens succeed; open_folder has already filled its
  // folders list on the way down.
  found.folder = std::move(*folder);
  found.name = std::string(name);
  found.file = std::move(file->file);
  return found;
}

}  // namespace talvo::platform
