#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/files/entry_kind.h"

namespace talvo::platform {

// One entry as a folder's listing gives it: its name and what the entry
// itself is (a link as a link, never what it leads to).
struct ListedName {
  // Valid until the listing's next step, and followed by a NUL byte, so that
  // `name.data()` can be handed to the system as it is.
  std::string_view name;
  EntryKind kind = EntryKind::other;
};

// The one way the program lists a folder: an open folder read entry by
// entry, "." and ".." never. Where the file system does not tell an entry's
// type, the listing looks at the entry itself; an entry gone meanwhile is
// passed over.
class FolderListing {
 public:
  // Reads `folder` from its start; the listing holds the descriptor from
  // then on and closes it with itself.
  explicit FolderListing(Descriptor folder);
  FolderListing(FolderListing&& other) noexcept;
  FolderListing& operator=(FolderListing&& other) noexcept;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing();

  // The folder's descriptor, to reach its entries by name.
  int handle() const { return handle_; }

  // The next entry; none at the folder's end; the errno value when the
  // folder could not be read (then or from the start).
  std::expected<std::optional<ListedName>, int> next();

 private:
  friend std::expected<FolderListing, int> open_listing(int at, const char* name);
  void close();

  void* stream_ = nullptr;  // the DIR* over handle_
  int handle_ = -1;
  int open_error_ = 0;
};

// Opens `name` relative to `at` as a folder to list, links followed. (A
// folder that must be reached otherwise is opened with open_folder and its
// policy, and handed to a listing.)
std::expected<FolderListing, int> open_listing(int at, const char* name);

// One entry of a whole listing.
struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::other;

  bool operator==(const FolderEntry&) const = default;
};

// Every entry of the folder a path names (links on the way followed, as the
// system's lookup follows them), in the order the file system lists them.
std::expected<std::vector<FolderEntry>, int> list_folder(const std::filesystem::path& folder);

}  // namespace talvo::platform
