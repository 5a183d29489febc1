#include "platform/walk/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

namespace talvo::platform {
namespace {

std::function<void(std::string_view)>& walk_hook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}
std::atomic<bool> hook_set{false};

struct TreeLevel {
  DIR* stream = nullptr;
  std::size_t prefix_length = 0;  // bytes of the path up to and including its last "/"
  dev_t device = 0;
  std::string name;  // the folder's name in the level below

  int handle() const { return ::dirfd(stream); }
};

bool is_self_or_parent(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind tree_entry_kind(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

// A stream of its own over the folder, independent of the caller's handle.
DIR* open_stream(int folder, const char* name, int extra_flags) {
  const int handle = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags);
  if (handle < 0) return nullptr;
  DIR* stream = ::fdopendir(handle);
  if (stream == nullptr) ::close(handle);
  return stream;
}

class TreeWalk {
 public:
  TreeWalk(std::string_view root_path, const TreeVisitor& visitor)
      : path_(root_path), visitor_(visitor) {}

  ~TreeWalk() {
    for (TreeLevel& level : levels_) ::closedir(level.stream);
  }

  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  void run(const Descriptor& root) {
    struct stat info {};
    if (!root.valid() || ::fstat(root.get(), &info) != 0) return;
    DIR* stream = open_stream(root.get(), ".", 0);
    if (stream == nullptr) return;
    if (!path_.ends_with('/')) path_ += '/';
    levels_.push_back(TreeLevel{stream, path_.size(), info.st_dev, {}});
    while (!levels_.empty()) step();
  }

 private:
  void step() {
    TreeLevel& level = levels_.back();
    const dirent* found = ::readdir(level.stream);
    while (found != nullptr && is_self_or_parent(found->d_name)) found = ::readdir(level.stream);
    if (found == nullptr) {
      leave_folder();
      return;
    }
    path_.resize(level.prefix_length);
    path_ += found->d_name;
    struct stat info {};
    if (::fstatat(level.handle(), found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    const EntryKind kind = tree_entry_kind(info.st_mode);
    const TreeEntry entry{
        path_,          std::string_view(path_).substr(level.prefix_length),
        kind,           kind == EntryKind::folder ? 0 : static_cast<std::uint64_t>(info.st_size),
        levels_.size(), level.handle()};
    if (visitor_.take && !visitor_.take(entry)) return;
    if (hook_set.load()) walk_hook()(path_);
    if (kind == EntryKind::folder) {
      enter(level, found->d_name, info);
    } else if (visitor_.entry) {
      visitor_.entry(entry);
    }
  }

  // Opens the folder without following a link in its place, and only when it
  // is still the folder that was listed, on the same file system.
  void enter(const TreeLevel& parent, const char* name, const struct stat& listed) {
    if (listed.st_dev != parent.device || levels_.size() > kTreeWalkMaxDepth) return;
    DIR* stream = open_stream(parent.handle(), name, O_NOFOLLOW);
    if (stream == nullptr) return;
    struct stat opened {};
    if (::fstat(::dirfd(stream), &opened) != 0 || opened.st_dev != listed.st_dev ||
        opened.st_ino != listed.st_ino) {
      ::closedir(stream);
      return;
    }
    std::string own_name(name);
    path_ += '/';
    levels_.push_back(TreeLevel{stream, path_.size(), listed.st_dev, std::move(own_name)});
  }

  void leave_folder() {
    TreeLevel done = std::move(levels_.back());
    levels_.pop_back();
    ::closedir(done.stream);
    if (levels_.empty() || !visitor_.folder_done) return;
    path_.resize(done.prefix_length - 1);
    const TreeLevel& parent = levels_.back();
    const TreeEntry entry{path_,
                          std::string_view(path_).substr(parent.prefix_length),
                          EntryKind::folder,
                          0,
                          levels_.size(),
                          parent.handle()};
    visitor_.folder_done(entry);
  }

  std::string path_;
  const TreeVisitor& visitor_;
  std::vector<TreeLevel> levels_;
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
  TreeWalk walk(root_path, visitor);
  walk.run(root);
}

std::expected<void, int> remove_tree_entry(const TreeEntry& entry) {
  return unlink_entry(entry, 0);
}

bool folder_entry_holds(const TreeEntry& folder, std::string_view relative) {
  const std::string path = std::string(folder.name) + "/" + std::string(relative);
  struct stat info {};
  return ::fstatat(folder.folder_handle, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::expected<void, int> remove_empty_folder(const TreeEntry& entry) {
  return unlink_entry(entry, AT_REMOVEDIR);
}

ScopedTreeWalkHook::ScopedTreeWalkHook(std::function<void(std::string_view path)> hook)
    : previous_(std::exchange(walk_hook(), std::move(hook))) {
  hook_set.store(static_cast<bool>(walk_hook()));
}

ScopedTreeWalkHook::~ScopedTreeWalkHook() {
  walk_hook() = std::move(previous_);
  hook_set.store(static_cast<bool>(walk_hook()));
}

}  // namespace talvo::platform
