#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "platform/pseudo_file_system.h"

namespace talvo::platform {
namespace {

// Deep trees would otherwise run out of descriptors: past this many open
// folders the oldest one is read to its end into memory and closed.
constexpr std::size_t kMaxOpenFolders = 32;

struct Listed {
  std::string name;
  unsigned char type;
};

struct Level {
  DIR* stream = nullptr;       // null once the rest was read into `listed`
  std::vector<Listed> listed;  // entries left when the stream was closed
  std::size_t listed_next = 0;
  dev_t device = 0;
  std::size_t prefix_length = 0;  // bytes of the path up to and including its last "/"

  int handle() const { return stream != nullptr ? ::dirfd(stream) : -1; }
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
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
  bool started = false;
  WalkEntry entry;

  ~State() {
    for (Level& level : levels) close(level);
  }

  void close(Level& level) {
    if (level.stream == nullptr) return;
    ::closedir(level.stream);
    level.stream = nullptr;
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
    entry = WalkEntry{root, root_name, EntryKind::folder, 0, -1};
    const int handle = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    if (left_out(entry) || !may_enter(0) || !push(handle, root, std::nullopt)) ::close(handle);
  }

  // Takes the open folder as a new level, unless it lies on a pseudo file
  // system; the caller closes the handle when this answers false.
  bool push(int handle, std::string_view folder_path, std::optional<dev_t> parent_device) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) return false;
    if (info.st_dev != parent_device && is_pseudo_file_system(handle)) return false;
    DIR* stream = ::fdopendir(handle);
    if (stream == nullptr) return false;
    if (open_count == kMaxOpenFolders) drain_oldest();
    path.assign(folder_path);
    if (!path.ends_with('/')) path += '/';
    levels.push_back(Level{stream, {}, 0, info.st_dev, path.size()});
    ++open_count;
    return true;
  }

  void drain_oldest() {
    for (Level& level : levels) {
      if (level.stream == nullptr) continue;
      while (const dirent* found = ::readdir(level.stream)) {
        if (is_dot_or_dot_dot(found->d_name)) continue;
        level.listed.push_back({found->d_name, found->d_type});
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

  // Relative to the open folder when there is one, else by the whole path.
  int base(const Level& level) const { return level.stream != nullptr ? level.handle() : AT_FDCWD; }
  const char* name_from(const Level& level) const {
    return level.stream != nullptr ? path.c_str() + level.prefix_length : path.c_str();
  }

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
    if (::fstatat(base(level), name_from(level), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::nullopt;
    }
    return kind_of_mode(info.st_mode);
  }

  void enter(std::size_t level_index) {
    const Level& level = levels[level_index];
    const int handle =
        ::openat(base(level), name_from(level), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return;
    // `path` is rebuilt by push; the folder's own path is needed first.
    const std::string folder_path = path;
    if (!push(handle, folder_path, level.device)) ::close(handle);
  }

  const WalkEntry* next() {
    if (!started) start();
    while (!levels.empty()) {
      const std::size_t index = levels.size() - 1;
      Level& level = levels[index];
      unsigned char type = DT_UNKNOWN;
      if (!read_next(level, type)) {
        close(level);
        levels.pop_back();
        continue;
      }
      const std::optional<EntryKind> kind = kind_of(level, type);
      if (!kind) continue;
      const std::size_t depth = levels.size();
      entry = WalkEntry{path, std::string_view(path).substr(level.prefix_length), *kind, depth,
                        level.handle()};
      if (left_out(entry)) continue;
      if (*kind == EntryKind::folder && may_enter(depth)) enter(index);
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
