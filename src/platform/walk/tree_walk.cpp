#include "platform/walk/tree_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/base/stand_in.h"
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

class TreeWalk {
 public:
  explicit TreeWalk(const TreeVisitor& visitor) : visitor_(visitor) {}

  void run(const Descriptor& root, std::string_view root_path) {
    // A stream of its own over the root, independent of the caller's handle.
    if (!levels_.start(root.get(), ".", root_path, {})) return;
    while (!levels_.empty()) step();
  }

 private:
  void step() {
    const std::optional<ListedName> listed = levels_.next_name();
    if (!listed) {
      leave_folder();
      return;
    }
    const std::optional<EntryStatus> status = levels_.listed_status();
    if (!status) return;
    const EntryKind kind = status->kind;
    const TreeEntry entry = entry_of(listed->name, *status);
    if (visitor_.take && !visitor_.take(entry)) return;
    pause_->after_listing(levels_.path());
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
    if (levels_.depth() > kTreeWalkMaxDepth) return;
    const int folder = levels_.folder_handle();
    const bool entered = levels_.enter_listed(listed.identity, [folder](int handle, FileIdentity) {
      return !is_other_file_system(folder, handle);
    });
    if (entered) entered_.push_back(listed);
  }

  // The folder is told of as it was listed, not as its emptying left it.
  void leave_folder() {
    levels_.leave();
    if (levels_.empty()) return;
    const EntryStatus listed = entered_.back();
    entered_.pop_back();
    if (!visitor_.folder_done) return;
    visitor_.folder_done(entry_of(levels_.name(), listed));
  }

  const TreeVisitor& visitor_;
  const std::shared_ptr<TreeWalkPause> pause_ = in_place<TreeWalkPause>();
  // One open handle per level, however deep: kTreeWalkMaxDepth bounds them.
  WalkLevels levels_{std::nullopt};
  std::vector<EntryStatus> entered_;  // the folders below the root stood in
};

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

void walk_tree(const Descriptor& root, std::string_view root_path, const TreeVisitor& visitor) {
  TreeWalk walk(visitor);
  walk.run(root, root_path);
}

std::expected<void, int> remove_tree_entry(const TreeEntry& entry) {
  return unlink_entry(entry, 0);
}

bool folder_entry_holds(const TreeEntry& folder, std::string_view relative) {
  const std::string path = std::string(folder.name) + "/" + std::string(relative);
  struct stat info {};
  return ::fstatat(folder.folder_handle, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool folder_entry_is_empty(const TreeEntry& folder) {
  std::expected<Descriptor, int> handle =
      open_folder(folder.folder_handle, folder.name, {.policy = FolderPolicy::beneath});
  if (!handle) return false;
  FolderListing listing(std::move(*handle));
  const std::expected<std::optional<ListedName>, int> first = listing.next();
  return first && !*first;
}

std::expected<void, int> remove_empty_folder(const TreeEntry& entry) {
  return unlink_entry(entry, AT_REMOVEDIR);
}

std::shared_ptr<TreeWalkPause> TreeWalkPause::host() {
  return std::make_shared<NoPause>();
}

}  // namespace talvo::platform
