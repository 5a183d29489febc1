#include "platform/walk/folder_walk.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>

#include "platform/files/file_mount.h"
#include "platform/walk/pseudo_file_system.h"
#include "platform/walk/walk_levels.h"

namespace talvo::platform {
namespace {

// Deep trees would otherwise run out of descriptors.
constexpr std::size_t kMaxOpenFolders = 32;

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
  WalkLevels levels{kMaxOpenFolders};
  std::string root_name;
  bool started = false;
  WalkEntry entry;

  bool left_out(const WalkEntry& candidate) const {
    return options.leave_out && options.leave_out(candidate);
  }

  bool may_enter(std::size_t depth) const {
    return !options.max_depth || depth < *options.max_depth;
  }

  void start() {
    started = true;
    root_name = platform::root_name(root);
    const bool from_handle = options.root_handle >= 0;
    levels.start(from_handle ? options.root_handle : AT_FDCWD, from_handle ? "." : root.c_str(),
                 root, [this](int handle, FileIdentity) { return may_start(handle); });
  }

  bool may_start(int handle) {
    if (is_pseudo_file_system(handle)) return false;
    entry = WalkEntry{root, root_name, EntryKind::folder, 0, -1, {}};
    return !left_out(entry) && may_enter(0);
  }

  // Whether the walk goes from the deepest folder into the folder just opened.
  bool may_cross(int handle, FileIdentity identity) const {
    // Within one file system every folder is on the root's mount, so the
    // folder above stands for it.
    const bool other = is_other_file_system(levels.folder_handle(), handle);
    if (other && (options.one_file_system || is_pseudo_file_system(handle))) return false;
    if (std::ranges::find(options.not_entered, identity) != options.not_entered.end()) {
      return false;
    }
    return !levels.stands_in(identity);
  }

  // Asked about before it is opened: a folder left out is never touched.
  void visit_folder() {
    if (left_out(entry) || !may_enter(entry.depth)) return;
    levels.enter_listed(std::nullopt, [this](int handle, FileIdentity identity) {
      return may_cross(handle, identity);
    });
  }

  const WalkEntry* next() {
    if (!started) start();
    while (!levels.empty()) {
      const std::optional<ListedName> listed = levels.next_name();
      if (!listed) {
        levels.leave();
        continue;
      }
      const EntryKind kind = listed->kind;
      entry = WalkEntry{.path = levels.path(),
                        .name = listed->name,
                        .kind = kind,
                        .depth = levels.depth(),
                        .folder_handle = levels.folder_handle(),
                        .below_root = levels.below_root()};
      if (kind == EntryKind::folder) {
        visit_folder();
        continue;
      }
      if (left_out(entry)) continue;
      if (kind == EntryKind::file) return &entry;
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
