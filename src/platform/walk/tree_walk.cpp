/*
 * Walks a folder tree depth first on top of WalkLevels, which keeps an open handle per folder from
 * the root down and feeds names one at a time. For each name, step looks the entry up beside its
 * folder, asks the visitor's take, calls the pause hook, then either enters a folder or hands the
 * entry over. A stack of the listed statuses of entered folders runs alongside the levels so that
 * folder_done later gets each folder as it was listed. Folders not entered or not listed whole are
 * counted into TreeWalkMisses, once each by identity. The free functions act on a handed-over
 * entry through its folder handle and name.
 */
#include "platform/walk/tree_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/stand_in.h"
#include "platform/base/unicode.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_mount.h"
#include "platform/files/folder_listing.h"
#include "platform/files/folder_opener.h"
#include "platform/walk/walk_levels.h"

namespace talvo::platform {
namespace {

class NoPause final : public TreeWalkPause {
 public:
  void after_listing(std::string_view /*path*/) override {}
};

// The path is bytes, so invalid UTF-8 is replaced before it goes into the French text.
std::string missed_text(std::string_view path, const FolderMiss& miss) {
  const std::string shown = replace_invalid_utf8(path);
  if (miss.cause == FolderMiss::Cause::changed) {
    return fmt::format("{} a changé pendant le parcours", shown);
  }
  return fmt::format("{} : {}", shown, os_error_text(miss.error));
}

class TreeWalk {
 public:
  explicit TreeWalk(const TreeVisitor& visitor) : visitor_(visitor) {}

  TreeWalkMisses run(const Descriptor& root, std::string_view root_path) {
    // A stream of its own over the root, independent of the caller's handle.
    const std::expected<void, NotEntered> started = levels_.start(root.get(), ".", root_path, {});
    if (!started) {
      // A start that fails with no miss (the root gone) adds nothing; otherwise the root is noted
      // under the identity of the caller's handle.
      if (started.error()) miss(identity_of_handle(root.get()), root_path, *started.error());
      return std::move(misses_);
    }
    while (!levels_.empty()) step();
    return std::move(misses_);
  }

 private:
  void step() {
    const std::optional<ListedName> listed = levels_.next_name();
    if (!listed) {
      // A listing cut short still leaves the folder, so what was read of it is kept and
      // folder_done still follows.
      if (const std::optional<FolderMiss> cut = levels_.cut_short()) miss_this_folder(*cut);
      leave_folder();
      return;
    }
    const std::expected<EntryStatus, int> status = levels_.listed_status();
    // ENOENT means the entry vanished since it was listed and is skipped without a miss; any other
    // error marks the whole folder as not seen whole.
    if (!status) {
      // Its folder lets it be listed but not looked at.
      if (status.error() != ENOENT)
        miss_this_folder({FolderMiss::Cause::unreadable, status.error()});
      return;
    }
    const EntryKind kind = status->kind;
    const TreeEntry entry = entry_of(listed->name, *status);
    // A declined folder is never entered, so nothing in it is visited.
    if (visitor_.take && !visitor_.take(entry)) return;
    pause_->after_listing(levels_.path());
    // Folders never reach the entry call: a folder is reported only through folder_done, and only
    // when it was entered.
    if (kind == EntryKind::folder) {
      enter(*status);
    } else if (visitor_.entry) {
      visitor_.entry(entry);
    }
  }

  TreeEntry entry_of(std::string_view name, const EntryStatus& status) const {
    return TreeEntry{.path = levels_.path(),
                     .name = name,
                     .kind = status.kind,
                     .size = status.kind == EntryKind::folder ? 0 : status.size,
                     .depth = levels_.depth(),
                     .folder_handle = levels_.folder_handle(),
                     .identity = status.identity,
                     .owner = status.owner,
                     .modified = status.modified,
                     .changed = status.changed,
                     .accessed = status.accessed};
  }

  // Only while it is still the folder that was listed, on the same file system.
  void enter(const EntryStatus& listed) {
    // With the root's entries at depth 1, a folder listed at depth 128 is still entered, while one
    // listed at 129 is noted as a miss and skipped.
    if (levels_.depth() > kTreeWalkMaxDepth) {
      note(listed.identity, fmt::format("{} dépasse {} dossiers de profondeur",
                                        replace_invalid_utf8(levels_.path()), kTreeWalkMaxDepth));
      return;
    }
    const int folder = levels_.folder_handle();
    // The identity from listed_status must still match when opened, so a swap after listing is a
    // change; a folder on another file system is declined without a miss.
    const std::expected<void, NotEntered> entered = levels_.enter_listed(
        listed.identity,
        [folder](int handle, FileIdentity) { return !is_other_file_system(folder, handle); });
    // entered_ grows only on success, so it always holds one status per level below the root.
    if (entered) {
      entered_.push_back(listed);
    } else if (entered.error()) {
      miss(listed.identity, levels_.path(), *entered.error());
    }
  }

  // The folder is told of as it was listed, not as its emptying left it.
  void leave_folder() {
    // After the root is left the walk is over; the root has no entry in entered_ and gets no
    // folder_done.
    levels_.leave();
    if (levels_.empty()) return;
    // After leave the path again ends in this folder's name, so entry_of pairs that name with its
    // listed status.
    const EntryStatus listed = entered_.back();
    entered_.pop_back();
    if (!visitor_.folder_done) return;
    visitor_.folder_done(entry_of(levels_.name(), listed));
  }

  // The folder being listed was not seen whole.
  void miss_this_folder(const FolderMiss& cut) {
    miss(levels_.folder_identity(), levels_.folder_path(), cut);
  }

  void miss(std::optional<FileIdentity> folder, std::string_view path, const FolderMiss& miss) {
    // Only a refusal by the system sets first_error; a changed folder or a depth miss leaves it at
    // 0.
    if (miss.cause == FolderMiss::Cause::unreadable && misses_.first_error == 0) {
      misses_.first_error = miss.error;
    }
    note(folder, missed_text(path, miss));
  }

  // Each folder counts once, however many of its entries could not be seen.
  void note(std::optional<FileIdentity> folder, std::string reason) {
    // A miss without an identity is always counted; one with a known identity counts only the
    // first time.
    if (folder && !missed_.insert(*folder).second) return;
    // The post-increment is 0 only for the first counted miss, whose reason is then kept.
    if (misses_.folders++ == 0) misses_.first_reason = std::move(reason);
  }

  const TreeVisitor& visitor_;
  // Set once at construction, so a walk keeps the pause that was in place when it began.
  const std::shared_ptr<TreeWalkPause> pause_ = in_place<TreeWalkPause>();
  // One open handle per level, however deep: kTreeWalkMaxDepth bounds them.
  WalkLevels levels_{std::nullopt};
  std::vector<EntryStatus> entered_;  // the folders below the root stood in
  TreeWalkMisses misses_;
  std::unordered_set<FileIdentity, FileIdentityHash> missed_;
};

// unlinkat needs a NUL-terminated name, which a string_view does not promise.
std::string terminated(std::string_view name) {
  return std::string(name);
}

std::expected<void, int> unlink_entry(const TreeEntry& entry, int flags) {
  if (::unlinkat(entry.folder_handle, terminated(entry.name).c_str(), flags) != 0) {
    return std::unexpected(errno);
  }
  return {};
}

}  // namespace

// Each call builds its own TreeWalk, so separate walks share no state.
TreeWalkMisses walk_tree(const Descriptor& root, std::string_view root_path,
                         const TreeVisitor& visitor) {
  TreeWalk walk(visitor);
  return walk.run(root, root_path);
}

std::expected<void, int> remove_tree_entry(const TreeEntry& entry) {
  return unlink_entry(entry, 0);
}

bool folder_entry_holds(const TreeEntry& folder, std::string_view relative) {
  // Joined beneath the folder's own name: a folder named "x" and relative "a/b" give "x/a/b",
  // looked up from the handle of the folder that holds "x".
  const std::string path = std::string(folder.name) + "/" + std::string(relative);
  struct stat info {};
  // Any kind of entry counts; only whether fstatat succeeds is asked.
  return ::fstatat(folder.folder_handle, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool folder_entry_is_empty(const TreeEntry& folder) {
  std::expected<Descriptor, int> handle =
      open_folder(folder.folder_handle, folder.name, {.policy = FolderPolicy::beneath});
  // A folder that cannot be opened beneath its parent reads as not empty, so it is never taken for
  // removable.
  if (!handle) return false;
  FolderListing listing(std::move(*handle));
  const std::expected<std::optional<ListedName>, int> first = listing.next();
  // Only the first step of the listing is read: empty means that step succeeded and gave no name,
  // while a read error answers false.
  return first && !*first;
}

// AT_REMOVEDIR makes unlinkat remove a folder, and the system refuses one that is not empty.
std::expected<void, int> remove_empty_folder(const TreeEntry& entry) {
  return unlink_entry(entry, AT_REMOVEDIR);
}

// The host's pause does nothing, so a walk goes straight from listing to use.
std::shared_ptr<TreeWalkPause> TreeWalkPause::host() {
  return std::make_shared<NoPause>();
}

}  // namespace talvo::platform
