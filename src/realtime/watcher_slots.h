#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/walk/fanotify_writers.h"
#include "platform/walk/folder_watch.h"
#include "realtime/event_queue.h"
#include "realtime/writer_sampler.h"

namespace talvo {

// The running folder watcher and the kept sending end of its queue, each in
// a process-wide slot behind its own lock. Whatever a put replaces is dropped
// under that lock; an empty put empties the slot.
void put_watcher(std::unique_ptr<platform::FolderWatcher> watcher);
void put_sender(std::optional<EventSender> sender);

// The log of who writes in the watched folders, where fanotify may be used.
void put_writer_log(std::shared_ptr<platform::WriterLog> log);
// The writers it saw of the file; none without a log.
std::vector<platform::FileWriter> current_file_writers(platform::FileIdentity file);

// The sampler of the descriptors of the user's processes, while protection runs.
void put_writer_sampler(std::shared_ptr<WriterSampler> sampler);
// What its samples of the last minute saw; nothing without one.
std::vector<SampledWrite> current_sampled_writes();

struct WatchHealth {
  std::size_t watched_roots = 0;
  bool limit_reached = false;
};
// What the watcher in the slot covers now; zero when there is none.
WatchHealth current_watch_health();

}  // namespace talvo
