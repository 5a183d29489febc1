#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/entry_kind.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_times.h"
#include "platform/files/folder_listing.h"

namespace talvo::platform {

// An entry as the file system describes it now, a link as a link.
struct EntryStatus {
  EntryKind kind = EntryKind::other;
  FileIdentity identity;
  std::uint64_t size = 0;
  std::uint32_t owner = 0;  // its user id
  WallNanos modified = 0;
  WallNanos changed = 0;
  WallNanos accessed = 0;
};

// Asked about a folder just opened, before the walk goes into it.
using FolderCheck = std::function<bool(int handle, FileIdentity identity)>;

// Why a walk did not go into a folder, or stopped listing one before its end.
struct FolderMiss {
  enum class Cause {
    unreadable,  // the system refused to open or list it
    changed,     // another entry stood in its place, or it could not be found again
  };
  Cause cause = Cause::unreadable;
  int error = 0;  // the errno value, for an unreadable folder
};

// Why the walk stays where it is: the folder it missed, or none when it
// was declined (by `accept` or `check`) or is gone.
using NotEntered = std::optional<FolderMiss>;

// The folders a depth first walk stands in, from its root down to the folder
// being listed, each held open with the identity it had when opened. Every
// folder below the root is opened relative to its parent's handle, never
// through a link and never by its whole path. With an open limit, past that
// many open folders the shallowest one below the root is read to its end into
// memory and closed; it is opened again, one checked step at a time from a
// folder still open, when the walk comes back to it, and dropped when it can
// no longer be reached.
class WalkLevels {
 public:
  explicit WalkLevels(std::optional<std::size_t> open_limit);
  WalkLevels(const WalkLevels&) = delete;
  WalkLevels& operator=(const WalkLevels&) = delete;
  ~WalkLevels();

  // Opens `name` relative to `at` (links followed) as the root, named
  // `root_path` in the paths; fails when it is no readable folder or `accept`
  // says no.
  std::expected<void, NotEntered> start(int at, const char* name, std::string_view root_path,
                                        const FolderCheck& accept);

  // The next name of the deepest folder ("." and ".." never); the path then
  // ends in it. None at the folder's end or when it could not be opened again.
  std::optional<ListedName> next_name();
  // Why the deepest folder's listing ended before its end (a read that
  // failed, a folder that could not be opened again); none when it did not.
  std::optional<FolderMiss> cut_short() const;

  // What the name just listed is now; the errno value (ENOENT when it is gone).
  std::expected<EntryStatus, int> listed_status() const;

  // Goes into the folder just listed: it must still be a folder there (a link
  // in its place is not followed), be `expected` when that is given, and pass
  // `check`. Fails when the walk stays where it is.
  std::expected<void, NotEntered> enter_listed(std::optional<FileIdentity> expected,
                                               const FolderCheck& check);

  // Leaves the deepest folder; the path then names that folder again, in the
  // folder above.
  void leave();

  bool empty() const;
  // The number of folders stood in: the depth of the names listed.
  std::size_t depth() const;
  // The deepest folder's handle and identity.
  int folder_handle() const;
  FileIdentity folder_identity() const;
  // True when the folder is the root or one below it on the way down.
  bool stands_in(FileIdentity identity) const;

  // The root as given, then "/" and each name: bytes, ending in a NUL byte.
  std::string_view path() const { return path_; }
  // The deepest folder's own path, without the name listed in it.
  std::string_view folder_path() const;
  // The last name of the path, in the deepest folder.
  std::string_view name() const;
  // The names below the root joined by "/".
  std::string_view below_root() const;

 private:
  struct Level;

  std::expected<void, NotEntered> push(int handle, FileIdentity identity);
  void close(Level& level);
  void close_shallowest();
  int reopen_from_above(std::size_t index) const;
  std::string folder_name(std::size_t index) const;
  const char* listed_name() const;

  std::optional<std::size_t> open_limit_;
  std::vector<Level> levels_;
  std::size_t open_count_ = 0;
  std::string path_;
};

}  // namespace talvo::platform
