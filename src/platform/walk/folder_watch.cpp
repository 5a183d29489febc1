#include "platform/walk/folder_watch.h"

#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <span>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/folder_listing.h"
#include "platform/walk/watch_thread.h"

namespace talvo::platform {
namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;
constexpr std::size_t kPathsPerEvent = 256;
constexpr std::size_t kInotifyBatchBytes = 64 * 1024;

bool is_under(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder.ends_with('/');
}

std::string joined(const std::string& folder, std::string_view name) {
  if (folder.ends_with('/')) return folder + std::string(name);
  return folder + "/" + std::string(name);
}

}  // namespace

struct FolderWatcher::State {
  WatchHandler handler;
  WatcherConfig config;
  Descriptor inotify;
  WatchThread thread;
  std::atomic<bool> overflow_requested{false};
  std::atomic<bool> limit_reached{false};

  mutable std::mutex mutex;
  std::map<int, std::string> folders;  // watch descriptor → folder path
  std::set<int> roots;                 // watch descriptors of the top folders
  // The last moment at which the kernel had nothing more to tell: whatever
  // it reports afterwards happened after it. Only the thread touches it.
  WallNanos caught_up = 0;

  // Adds one watch; none when the folder cannot be watched.
  std::optional<int> add_watch(const std::string& path, bool follow_link) {
    std::lock_guard lock(mutex);
    if (config.watch_cap && folders.size() >= *config.watch_cap) {
      limit_reached = true;
      return std::nullopt;
    }
    const std::uint32_t mask = kWatchMask | (follow_link ? 0 : IN_DONT_FOLLOW);
    const int wd = ::inotify_add_watch(inotify.get(), path.c_str(), mask);
    if (wd < 0) {
      if (errno == ENOSPC) limit_reached = true;
      return std::nullopt;
    }
    folders.try_emplace(wd, path);
    // Only a proof of who writes there: a folder it cannot mark is still watched.
    if (config.writers) (void)config.writers->mark_folder(path, follow_link);
    return wd;
  }

  // Watches `top` and the folders below it; the files met on the way are
  // collected when `files` is given.
  std::optional<int> add_tree(const std::string& top, bool follow_top,
                              std::vector<std::string>* files) {
    const std::optional<int> top_wd = add_watch(top, follow_top);
    if (!top_wd) return std::nullopt;
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      // A folder that cannot be read is watched without what it holds.
      const std::expected<std::vector<FolderEntry>, int> listed = list_folder(folder);
      if (!listed) continue;
      for (const FolderEntry& entry : *listed) {
        const std::string path = (std::filesystem::path(folder) / entry.name).native();
        if (entry.kind == EntryKind::folder) {
          if (add_watch(path, false)) pending.push_back(path);
        } else if (files) {
          files->push_back(path);
        }
      }
    }
    return top_wd;
  }

  void drop_tree(const std::string& top) {
    std::lock_guard lock(mutex);
    for (auto it = folders.begin(); it != folders.end();) {
      if (is_under(it->second, top)) {
        ::inotify_rm_watch(inotify.get(), it->first);
        roots.erase(it->first);
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::optional<std::string> folder_of(int wd) const {
    std::lock_guard lock(mutex);
    const auto found = folders.find(wd);
    if (found == folders.end()) return std::nullopt;
    return found->second;
  }

  void deliver(const WatchResult& result) const {
    if (thread.stopping()) return;
    try {
      handler(result);
    } catch (...) {
      // A failing handler loses this event, not the watcher.
    }
  }

  // Files listed from a folder may be of any age: no time bound.
  void deliver_listed(std::vector<std::string> paths) const {
    for (std::size_t start = 0; start < paths.size(); start += kPathsPerEvent) {
      const std::size_t end = std::min(paths.size(), start + kPathsPerEvent);
      deliver(WatchEvent{WatchEventKind::create,
                         {std::make_move_iterator(paths.begin() + start),
                          std::make_move_iterator(paths.begin() + end)},
                         0});
    }
  }

  // What was lost happened after the watcher was last caught up, however
  // long ago that is: the trees are to be read again for that whole time.
  void handle_overflow() {
    deliver(std::unexpected(
        std::string("Trop de changements à la fois : les dossiers surveillés sont relus.")));
    std::vector<std::string> tops;
    {
      std::lock_guard lock(mutex);
      for (const int wd : roots) {
        if (const auto found = folders.find(wd); found != folders.end()) {
          tops.push_back(found->second);
        }
      }
    }
    // Folders created meanwhile get their watches; their files are in the rescan.
    for (const std::string& top : tops) add_tree(top, false, nullptr);
    deliver(WatchEvent{WatchEventKind::rescan, std::move(tops), caught_up});
  }

  void handle_folder_event(const inotify_event& event, const std::string& path) {
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      std::vector<std::string> files;
      add_tree(path, false, &files);
      deliver_listed(std::move(files));
    } else if (event.mask & IN_MOVED_FROM) {
      drop_tree(path);
    } else if (event.mask & IN_DELETE) {
      deliver(WatchEvent{WatchEventKind::remove, {path}, caught_up});
    }
  }

  static WatchEventKind file_event_kind(std::uint32_t mask) {
    if (mask & IN_CREATE) return WatchEventKind::create;
    if (mask & IN_DELETE) return WatchEventKind::remove;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO)) {
      return WatchEventKind::modify;
    }
    return WatchEventKind::other;
  }

  void handle_event(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      handle_overflow();
      return;
    }
    if (event.mask & IN_IGNORED) {
      std::lock_guard lock(mutex);
      folders.erase(event.wd);
      roots.erase(event.wd);
      return;
    }
    const std::optional<std::string> folder = folder_of(event.wd);
    if (!folder) return;
    if (event.mask & IN_MOVE_SELF) {
      // The folder's path no longer names it: its paths would be wrong.
      drop_tree(*folder);
      return;
    }
    if (event.len == 0) return;
    const std::string path = joined(*folder, event.name);
    if (event.mask & IN_ISDIR) {
      handle_folder_event(event, path);
      return;
    }
    deliver(WatchEvent{file_event_kind(event.mask), {path}, caught_up});
  }

  // The kernel pads each name so that the next record stays aligned.
  void handle_batch(std::span<const char> batch) {
    for (std::size_t offset = 0; offset < batch.size();) {
      const auto* event = reinterpret_cast<const inotify_event*>(batch.data() + offset);
      handle_event(*event);
      offset += sizeof(inotify_event) + event->len;
    }
  }

  void handle_wake() {
    if (overflow_requested.exchange(false)) handle_overflow();
  }

  // Each call holds the state while it runs, so that a handler that drops
  // the watcher does not pull the state from under the thread.
  static WatchCalls thread_calls(const std::shared_ptr<State>& state) {
    const std::weak_ptr<State> weak = state;
    WatchCalls calls;
    calls.batch = [weak](std::span<const char> batch) {
      if (const auto held = weak.lock()) held->handle_batch(batch);
    };
    calls.caught_up = [weak](WallNanos read_began) {
      if (const auto held = weak.lock()) held->caught_up = read_began;
    };
    calls.wall_clock = state->config.wall_clock;
    calls.woken = [weak] {
      if (const auto held = weak.lock()) held->handle_wake();
    };
    calls.ended = [weak](const std::string& reason) {
      const auto held = weak.lock();
      if (held && held->config.ended) held->config.ended(reason);
    };
    return calls;
  }
};

FolderWatcher::FolderWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<FolderWatcher>, std::string> FolderWatcher::create(
    WatchHandler handler, WatcherConfig config) {
  auto state = std::make_shared<State>();
  state->handler = std::move(handler);
  state->config = config;
  state->caught_up = state->config.wall_clock();
  state->inotify = Descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!state->inotify.valid()) return std::unexpected(last_os_error_text());
  const auto started =
      state->thread.start(state->inotify.get(), kInotifyBatchBytes, State::thread_calls(state));
  if (!started) return std::unexpected(started.error());
  return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(state)));
}

FolderWatcher::~FolderWatcher() {
  state_->thread.stop();
}

std::expected<void, std::string> FolderWatcher::watch_recursive(
    const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return std::unexpected(std::string("Dossier introuvable : ") + folder.native());
  }
  const std::optional<int> wd = state_->add_tree(folder.native(), true, nullptr);
  if (!wd) return std::unexpected(std::string("Dossier non surveillé : ") + folder.native());
  std::lock_guard lock(state_->mutex);
  if (state_->folders.contains(*wd)) state_->roots.insert(*wd);
  return {};
}

std::size_t FolderWatcher::watched_root_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->roots.size();
}

std::size_t FolderWatcher::watched_folder_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->folders.size();
}

bool FolderWatcher::watch_limit_reached() const {
  return state_->limit_reached;
}

void FolderWatcher::simulate_overflow() {
  state_->overflow_requested = true;
  state_->thread.wake();
}

}  // namespace talvo::platform
