#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_identity.h"
#include "platform/files/entry_kind.h"

namespace talvo::platform {

// One entry met by a folder walk. The views stay valid until the next step of
// the walk; `path` and `name` end in a NUL byte, so they can be opened as is.
struct WalkEntry {
  std::string_view path;  // the root as given, then "/" and each name (bytes, not text)
  std::string_view name;  // last component; for the root, the whole root when it has none
  EntryKind kind = EntryKind::other;  // `file` means a regular file only
  std::size_t depth = 0;              // the root is 0
  int folder_handle = -1;             // the open folder holding the entry; -1 for the root
  std::string_view below_root;        // the names below the root joined by "/"; empty for it
  bool is_folder() const { return kind == EntryKind::folder; }
};

struct WalkOptions {
  // Entries deeper than this are not visited; none means unlimited.
  std::optional<std::size_t> max_depth;
  // Every entry, the root included, is asked first: true drops the entry and,
  // for a folder, keeps the walk out of it.
  std::function<bool(const WalkEntry&)> leave_out;
  // Folders on another mount than the root's are not entered (like find -xdev).
  bool one_file_system = false;
  // Folders below the root that are never entered, by identity.
  std::vector<FileIdentity> not_entered;
  // When set, the root is this open folder (the walk opens it anew) and the
  // root text only names the paths.
  int root_handle = -1;
};

// Depth first walk that yields the regular files below a folder (a link at
// the root itself is followed). Within the tree links are neither followed
// nor yielded, FIFOs, sockets and devices are never yielded, pseudo file
// systems (proc, sysfs, devtmpfs, cgroup, ...) are never entered, a folder
// that is its own ancestor (a looping bind mount) is not entered again, and
// folders that cannot be read or that vanish are dropped while the walk goes
// on. Below the root every folder and file is opened relative to its parent's
// handle, never by its whole path, so paths of any length are walked and a
// folder swapped for a link is never followed. Entries come in the order the
// file system lists them.
class FolderWalk {
 public:
  FolderWalk(std::string root, WalkOptions options);
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;
  ~FolderWalk();

  // The next regular file, or nullptr when the walk is over.
  const WalkEntry* next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace talvo::platform
