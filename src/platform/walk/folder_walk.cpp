#include "platform/walk/folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/walk/pseudo_file_system.h"
#include "platform/walk/walk_levels.h"

namespace talvo::platform {
namespace {

// Deep trees would otherwise run out of descriptors.
constexpr std::size_t kMaxOpenFolders = 32;

// The mount a folder belongs to; none where the kernel does not tell.
std::optional<std::uint64_t> mount_of(int handle) {
  struct statx info {};
  if (::statx(handle, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0) return std::nullopt;
  if ((info.stx_mask & STATX_MNT_ID) == 0) return std::nullopt;
  return info.stx_mnt_id;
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
  WalkLevels levels{kMaxOpenFolders};
  std::string root_name;
  FileIdentity root_identity;
  std::optional<std::uint64_t> root_mount;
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
                 root,
                 [this](int handle, FileIdentity identity) { return may_start(handle, identity); });
  }

  bool may_start(int handle, FileIdentity identity) {
    if (is_pseudo_file_system(handle)) return false;
    root_identity = identity;
    root_mount = mount_of(handle);
    entry = WalkEntry{root, root_name, EntryKind::folder, 0, -1, {}};
    return !left_out(entry) && may_enter(0);
  }

  // Whether the walk goes from the deepest folder into the folder just opened.
  bool may_cross(int handle, FileIdentity identity) const {
    if (identity.device != levels.folder_identity().device && is_pseudo_file_system(handle)) {
      return false;
    }
    if (options.one_file_system &&
        (identity.device != root_identity.device || mount_of(handle) != root_mount)) {
      return false;
    }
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

  std::optional<EntryKind> kind_of(const ListedName& listed) const {
    if (listed.kind) return listed.kind;
    const std::optional<EntryStatus> status = levels.listed_status();
    if (!status) return std::nullopt;
    return status->kind;
  }

  const WalkEntry* next() {
    if (!started) start();
    while (!levels.empty()) {
      const std::optional<ListedName> listed = levels.next_name();
      if (!listed) {
        levels.leave();
        continue;
      }
      const std::optional<EntryKind> kind = kind_of(*listed);
      if (!kind) continue;
      entry = WalkEntry{.path = levels.path(),
                        .name = listed->name,
                        .kind = *kind,
                        .depth = levels.depth(),
                        .folder_handle = levels.folder_handle(),
                        .below_root = levels.below_root()};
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
