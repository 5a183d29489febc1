#include "platform/walk/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/walk/pseudo_file_system.h"

namespace talvo::platform {

// Named, not anonymous: FolderWalk::State, declared in the header, holds these.
namespace folder_walk_detail {

struct Listed {
  std::string name;
  unsigned char type;
};

struct Level {
  DIR* stream = nullptr;       // while the folder is listed from the file system
  int handle = -1;             // the stream's descriptor or a reopened one; -1 while closed
  std::vector<Listed> listed;  // entries left when the stream was closed
  std::size_t listed_next = 0;
  FileIdentity identity;
  std::size_t prefix_length = 0;  // bytes of the path up to and including its last "/"
};

}  // namespace folder_walk_detail

namespace {

using folder_walk_detail::Level;
using folder_walk_detail::Listed;

// Deep trees would otherwise run out of descriptors: past this many open
// folders the shallowest one below the root is read to its end into memory
// and closed. It is opened again, from a handle the walk still holds, when
// the walk comes back to it.
constexpr std::size_t kMaxOpenFolders = 32;

constexpr int kRootFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kBelowRootFlags = kRootFlags | O_NOFOLLOW;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

FileIdentity identity_of_stat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The mount a folder belongs to; none where the kernel does not tell.
std::optional<std::uint64_t> mount_of(int handle) {
  struct statx info {};
  if (::statx(handle, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0) return std::nullopt;
  if ((info.stx_mask & STATX_MNT_ID) == 0) return std::nullopt;
  return info.stx_mnt_id;
}

// The handle when it opened the expected folder; otherwise it is closed.
int checked(int handle, FileIdentity expected) {
  if (handle < 0) return -1;
  if (identity_of_handle(handle) == expected) return handle;
  ::close(handle);
  return -1;
}

// The last component of the root as written; a root with none ("/") is its own name.
std::string root_name(std::string_view root) {
  std::string_view trimmed = root;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == trimmed.size()) return std::string(trimmed);
  return std::string(trimmed.substr(slash + 1));
}

}  // namespace

struct FolderWalk::State {
  std::string root;
  WalkOptions options;
  std::string path;
  std::string root_name;
  std::vector<Level> levels;
  std::size_t open_count = 0;
  FileIdentity root_identity;
  std::optional<std::uint64_t> root_mount;
  bool started = false;
  WalkEntry entry;

  ~State() {
    for (Level& level : levels) close(level);
  }

  void close(Level& level) {
    if (level.stream != nullptr) {
      ::closedir(level.stream);
    } else if (level.handle >= 0) {
      ::close(level.handle);
    } else {
      return;
    }
    level.stream = nullptr;
    level.handle = -1;
    --open_count;
  }

  bool left_out(const WalkEntry& candidate) const {
    return options.leave_out && options.leave_out(candidate);
  }

  bool may_enter(std::size_t depth) const {
    return !options.max_depth || depth < *options.max_depth;
  }

  void start() {
    started = true;
    root_name = platform::root_name(root);
    const int handle = options.root_handle >= 0 ? ::openat(options.root_handle, ".", kRootFlags)
                                                : ::open(root.c_str(), kRootFlags);
    if (handle < 0) return;
    struct stat info {};
    if (::fstat(handle, &info) != 0 || is_pseudo_file_system(handle)) {
      ::close(handle);
      return;
    }
    root_identity = identity_of_stat(info);
    root_mount = mount_of(handle);
    entry = WalkEntry{root, root_name, EntryKind::folder, 0, -1, {}};
    if (left_out(entry) || !may_enter(0) || !push(handle, root, root_identity)) ::close(handle);
  }

  // Takes the open folder as the deepest level; the caller closes the handle
  // when this answers false.
  bool push(int handle, std::string_view folder_path, FileIdentity identity) {
    DIR* stream = ::fdopendir(handle);
    if (stream == nullptr) return false;
    if (open_count >= kMaxOpenFolders) close_shallowest();
    path.assign(folder_path);
    if (!path.ends_with('/')) path += '/';
    levels.push_back(Level{stream, handle, {}, 0, identity, path.size()});
    ++open_count;
    return true;
  }

  // The root keeps its handle: every other folder can be opened again from it.
  void close_shallowest() {
    for (std::size_t index = 1; index + 1 < levels.size(); ++index) {
      Level& level = levels[index];
      if (level.handle < 0) continue;
      if (level.stream != nullptr) {
        while (const dirent* found = ::readdir(level.stream)) {
          if (is_dot_or_dot_dot(found->d_name)) continue;
          level.listed.push_back({found->d_name, found->d_type});
        }
      }
      close(level);
      return;
    }
  }

  // The next name of the deepest folder with its listed type, or false at its end.
  bool read_next(Level& level, unsigned char& type) {
    if (level.stream != nullptr) {
      while (const dirent* found = ::readdir(level.stream)) {
        if (is_dot_or_dot_dot(found->d_name)) continue;
        path.resize(level.prefix_length);
        path += found->d_name;
        type = found->d_type;
        return true;
      }
      return false;
    }
    if (level.listed_next == level.listed.size()) return false;
    const Listed& listed = level.listed[level.listed_next++];
    path.resize(level.prefix_length);
    path += listed.name;
    type = listed.type;
    return true;
  }

  const char* name_in(const Level& level) const { return path.c_str() + level.prefix_length; }

  std::optional<EntryKind> kind_of(const Level& level, unsigned char type) const {
    switch (type) {
      case DT_DIR:
        return EntryKind::folder;
      case DT_REG:
        return EntryKind::file;
      case DT_LNK:
        return EntryKind::link;
      case DT_UNKNOWN:
        break;
      default:
        return EntryKind::other;
    }
    struct stat info {};
    if (::fstatat(level.handle, name_in(level), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::nullopt;
    }
    return kind_of_mode(info.st_mode);
  }

  // Whether the walk goes from the deepest folder into the folder just opened.
  bool may_cross(int handle, const struct stat& info, const Level& parent) const {
    const FileIdentity identity = identity_of_stat(info);
    if (identity.device != parent.identity.device && is_pseudo_file_system(handle)) return false;
    if (options.one_file_system &&
        (identity.device != root_identity.device || mount_of(handle) != root_mount)) {
      return false;
    }
    if (std::ranges::find(options.not_entered, identity) != options.not_entered.end()) {
      return false;
    }
    return std::ranges::none_of(levels,
                                [&](const Level& level) { return level.identity == identity; });
  }

  // Asked about before it is opened: a folder left out is never touched.
  void visit_folder() {
    if (left_out(entry) || !may_enter(entry.depth)) return;
    const Level& parent = levels.back();
    const int handle = ::openat(parent.handle, name_in(parent), kBelowRootFlags);
    if (handle < 0) return;
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !may_cross(handle, info, parent)) {
      ::close(handle);
      return;
    }
    // `path` is rebuilt by push; the folder's own path is needed first.
    const std::string folder_path = path;
    if (!push(handle, folder_path, identity_of_stat(info))) ::close(handle);
  }

  std::string folder_name(std::size_t index) const {
    const std::size_t begin = levels[index - 1].prefix_length;
    return path.substr(begin, levels[index].prefix_length - 1 - begin);
  }

  // Down from the nearest folder above that is still open, one name at a
  // time, each step checked to be the folder met before.
  int reopen_from_above(std::size_t index) const {
    std::size_t anchor = index;
    do {
      if (anchor == 0) return -1;
      --anchor;
    } while (levels[anchor].handle < 0);
    int current = levels[anchor].handle;
    for (std::size_t next = anchor + 1; next <= index && current >= 0; ++next) {
      const int opened = checked(::openat(current, folder_name(next).c_str(), kBelowRootFlags),
                                 levels[next].identity);
      if (current != levels[anchor].handle) ::close(current);
      current = opened;
    }
    return current;
  }

  // Leaves the deepest folder. The folder above gets its handle back: through
  // ".." of the folder just left when that is still the folder met before,
  // else from further up; when neither works it is dropped.
  void pop() {
    Level& finished = levels.back();
    if (levels.size() >= 2 && levels[levels.size() - 2].handle < 0) {
      Level& parent = levels[levels.size() - 2];
      int handle = finished.handle >= 0
                       ? checked(::openat(finished.handle, "..", kBelowRootFlags), parent.identity)
                       : -1;
      if (handle < 0) handle = reopen_from_above(levels.size() - 2);
      if (handle >= 0) {
        parent.handle = handle;
        ++open_count;
      } else {
        parent.listed_next = parent.listed.size();
      }
    }
    close(finished);
    levels.pop_back();
  }

  const WalkEntry* next() {
    if (!started) start();
    while (!levels.empty()) {
      Level& level = levels.back();
      unsigned char type = DT_UNKNOWN;
      if (level.handle < 0 || !read_next(level, type)) {
        pop();
        continue;
      }
      const std::optional<EntryKind> kind = kind_of(level, type);
      if (!kind) continue;
      const std::string_view name = std::string_view(path).substr(level.prefix_length);
      const std::string_view below_root =
          std::string_view(path).substr(levels.front().prefix_length);
      entry = WalkEntry{path, name, *kind, levels.size(), level.handle, below_root};
      if (*kind == EntryKind::folder) {
        visit_folder();
        continue;
      }
      if (left_out(entry)) continue;
      if (*kind == EntryKind::file) return &entry;
    }
    return nullptr;
  }
};

FolderWalk::FolderWalk(std::string root, WalkOptions options) : state_(std::make_unique<State>()) {
  state_->root = std::move(root);
  state_->options = std::move(options);
}

FolderWalk::~FolderWalk() = default;

const WalkEntry* FolderWalk::next() {
  return state_->next();
}

}  // namespace talvo::platform
