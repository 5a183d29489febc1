/*
 * Lists a folder and keeps each subfolder whose name is a canonical decimal number above zero,
 * returning those numbers sorted; if the folder can't be listed, its error code is passed through
 * unchanged.
 */
#include "platform/proc/process_ids.h"

#include <algorithm>
#include <string>

#include "platform/files/folder_listing.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {

std::expected<std::vector<std::uint32_t>, int> list_process_ids(
    const std::filesystem::path& folder) {
  const std::expected<std::vector<FolderEntry>, int> entries = list_folder(folder);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::uint32_t> ids;
  for (const FolderEntry& entry : *entries) {
    if (entry.kind != EntryKind::folder) continue;
    const std::optional<std::uint32_t> id = whole_number<std::uint32_t>(entry.name);
    // "007" would read as 7: only the kernel's own form names a process.
    if (id && *id > 0 && std::to_string(*id) == entry.name) ids.push_back(*id);
  }
  // Sorting makes the result independent of the order the folder listing returns.
  std::ranges::sort(ids);
  return ids;
}

}  // namespace talvo::platform
