#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/descriptor.h"
#include "platform/files/entry_kind.h"
#include "platform/files/file_times.h"

namespace talvo::platform {

// One entry met by a tree walk. The views stay valid for the call only.
struct TreeEntry {
  std::string_view path;              // the root as given, then "/" and each name (bytes, not text)
  std::string_view name;              // its name in `folder_handle`
  EntryKind kind = EntryKind::other;  // what the entry itself is: a link is a link
  std::uint64_t size = 0;             // the entry's own size as listed
  std::size_t depth = 0;              // 1 for the entries of the root
  int folder_handle = -1;             // the open folder that holds the name
  // The entry itself as it was listed, a folder before the walk went in.
  FileIdentity identity;
  std::uint32_t owner = 0;
  WallNanos modified = 0;
  WallNanos changed = 0;
  WallNanos accessed = 0;
};

struct TreeVisitor {
  // Asked for every entry before anything is done with it: false leaves the
  // entry alone, and for a folder everything in it.
  std::function<bool(const TreeEntry&)> take;
  // Every taken entry that is not a folder.
  std::function<void(const TreeEntry&)> entry;
  // Every taken folder that was entered, once all it holds was handled and
  // its own handle closed.
  std::function<void(const TreeEntry&)> folder_done;
};

// Folders deeper than this below the root are not entered.
inline constexpr std::size_t kTreeWalkMaxDepth = 128;

// What a walk did not see: the folders it could not go into or list to their
// end (refused by the system, changed between listing and opening, deeper
// than kTreeWalkMaxDepth), each counted once, the root included.
struct TreeWalkMisses {
  std::uint64_t folders = 0;
  std::string first_reason;  // French, naming the first of them; empty when none
  int first_error = 0;       // the errno value of the first one the system refused

  bool operator==(const TreeWalkMisses&) const = default;
};

// Walks everything below an open folder (never the folder itself), each
// folder's content before the folder. It holds one open handle per level and
// reaches every entry relative to the handle of the folder it was listed in,
// never by its whole path, so a folder swapped for a link meanwhile cannot
// lead it elsewhere. Links are handed over as links and never entered;
// folders on another file system (mount points) are left alone. A folder
// that cannot be read, that changed between listing and opening or that
// lies too deep is left alone too, and told of in the answer. Entries come
// in the order the file system lists them.
[[nodiscard]] TreeWalkMisses walk_tree(const Descriptor& root, std::string_view root_path,
                                       const TreeVisitor& visitor);

// Removes a listed entry that is no folder: its name only, a link as a link.
// The errno value on failure.
std::expected<void, int> remove_tree_entry(const TreeEntry& entry);

// True when a listed folder holds `relative` (a name, or names joined by
// "/"), reached from the folder's handle without following a link in its
// last place.
bool folder_entry_holds(const TreeEntry& folder, std::string_view relative);

// True when a listed folder, reached from its handle without following a
// link, holds no entry at all; false too when it cannot be read.
bool folder_entry_is_empty(const TreeEntry& folder);

// Removes a listed folder, which only works when it is empty.
std::expected<void, int> remove_empty_folder(const TreeEntry& entry);

// The moment between listing an entry and using it. The host's does
// nothing; a test puts its own in place with a ScopedStandIn to swap an entry
// meanwhile. A walk takes the one in place when it starts.
class TreeWalkPause {
 public:
  virtual ~TreeWalkPause() = default;
  static std::shared_ptr<TreeWalkPause> host();
  // An entry's path after it was listed and taken and before it is opened or
  // handed over.
  virtual void after_listing(std::string_view path) = 0;
};

}  // namespace talvo::platform
