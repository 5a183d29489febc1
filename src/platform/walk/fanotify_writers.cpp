/*
 * Records which processes last closed a regular file after writing to it, in folders marked
 * through fanotify. create opens a notification-only, non-blocking fanotify group and hands it to
 * a WatchThread. The thread's batch callback parses events and stores each writer under the file's
 * device and inode. mark_folder adds folders to watch and writers_of reads the record; the State's
 * mutex guards the map and its age order between the thread and readers. The log holds State in a
 * shared_ptr, and its destructor stops the thread before that state can go.
 */
#include "platform/walk/fanotify_writers.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>

#include <deque>
#include <mutex>
#include <span>
#include <unordered_map>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"
#include "platform/proc/process_table.h"
#include "platform/walk/watch_thread.h"

namespace talvo::platform {
namespace {

// At most 8192 files are remembered, each with up to 4 distinct writer pids.
constexpr std::size_t kRememberedFiles = 8192;
constexpr std::size_t kWritersPerFile = 4;
// Each record comes with an open descriptor: a small batch holds few at once.
constexpr std::size_t kFanotifyBatchBytes = 16 * 1024;

}  // namespace

struct WriterLog::State {
  Descriptor fanotify;
  WatchThread thread;

  mutable std::mutex mutex;
  std::unordered_map<FileIdentity, std::vector<FileWriter>, FileIdentityHash> writers;
  std::deque<FileIdentity> order;  // oldest first, for forgetting

  void remember(FileIdentity file, FileWriter writer) {
    std::lock_guard lock(mutex);
    // A file enters the age order only when it is first seen, so later writes to it do not make it
    // younger. The 8193rd new file evicts the first one added. Erasing another key leaves found
    // valid.
    auto [found, added] = writers.try_emplace(file);
    if (added) {
      order.push_back(file);
      if (order.size() > kRememberedFiles) {
        writers.erase(order.front());
        order.pop_front();
      }
    }
    std::vector<FileWriter>& list = found->second;
    // A pid seen again moves to the end instead of appearing twice. With 4 writers already listed,
    // the oldest is dropped, so the list stays ordered by last write, newest last.
    std::erase_if(list, [&](const FileWriter& known) { return known.pid == writer.pid; });
    if (list.size() == kWritersPerFile) list.erase(list.begin());
    list.push_back(writer);
  }

  void take(const fanotify_event_metadata& event) {
    if (event.fd < 0) return;  // a lost batch: those writers stay unknown
    // From here the event's descriptor is owned here and closed on every return, the early ones
    // included.
    const Descriptor file(event.fd);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    FileWriter writer{.pid = static_cast<std::uint32_t>(event.pid),
                      .seen_ticks = ticks_since_boot(),
                      .seen_at = wall_clock_now()};
    // Start ticks, parent and name let readers tell a reused pid apart. When the process's stat
    // cannot be read, for example because it has exited, these fields keep their defaults.
    if (const std::optional<StatFields> stat = read_stat_fields(writer.pid)) {
      writer.start_ticks = stat->start_ticks;
      writer.parent_pid = stat->parent_pid;
      writer.name = stat->comm;
    }
    remember({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
             std::move(writer));
  }

  void handle_batch(std::span<const char> batch) {
    auto* event = reinterpret_cast<const fanotify_event_metadata*>(batch.data());
    for (auto left = static_cast<ssize_t>(batch.size()); FAN_EVENT_OK(event, left);
         event = FAN_EVENT_NEXT(event, left)) {
      // A record with another metadata version ends the batch, because the records cannot be read
      // with this layout.
      if (event->vers != FANOTIFY_METADATA_VERSION) return;
      take(*event);
    }
  }
};

WriterLog::WriterLog(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<WriterLog>, std::string> WriterLog::create() {
  auto state = std::make_shared<State>();
  // FAN_CLASS_NOTIF only reports and never holds writers back. FAN_NONBLOCK lets the thread's
  // reads return at once. Event descriptors are opened read-only with close-on-exec.
  state->fanotify = Descriptor(
      ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC));
  if (!state->fanotify.valid()) return std::unexpected(last_os_error_text());
  // The log's destructor ends the thread before the state goes.
  const auto started = state->thread.start(
      state->fanotify.get(), kFanotifyBatchBytes,
      {.batch = [raw = state.get()](std::span<const char> batch) { raw->handle_batch(batch); }});
  if (!started) return std::unexpected(started.error());
  return std::unique_ptr<WriterLog>(new WriterLog(std::move(state)));
}

WriterLog::~WriterLog() {
  state_->thread.stop();
}

std::expected<void, std::string> WriterLog::mark_folder(const std::string& path, bool follow_link) {
  // FAN_MARK_ONLYDIR refuses a path that is not a folder, so without follow_link a link given as
  // the path fails. FAN_EVENT_ON_CHILD reports files directly inside the folder, not deeper ones.
  const unsigned int flags =
      FAN_MARK_ADD | FAN_MARK_ONLYDIR | (follow_link ? 0 : FAN_MARK_DONT_FOLLOW);
  if (::fanotify_mark(state_->fanotify.get(), flags, FAN_CLOSE_WRITE | FAN_EVENT_ON_CHILD, AT_FDCWD,
                      path.c_str()) != 0) {
    return std::unexpected(last_os_error_text());
  }
  return {};
}

std::vector<FileWriter> WriterLog::writers_of(FileIdentity file) const {
  // The list is copied while the lock is held, so the caller gets a fixed snapshot while the
  // thread keeps adding writers.
  std::lock_guard lock(state_->mutex);
  const auto found = state_->writers.find(file);
  if (found == state_->writers.end()) return {};
  return found->second;
}

}  // namespace talvo::platform
