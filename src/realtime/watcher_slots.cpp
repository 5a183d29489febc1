/*
 * Holds the running watcher, the kept event sender, the writer log and the writer sampler in four
 * process-wide slots, each a function-local static built on first use with its own mutex. Readers
 * of the log and the sampler copy the shared pointer under the lock and query it after releasing
 * it, so a slow query never holds up a put.
 */
#include "realtime/watcher_slots.h"

#include <mutex>
#include <utility>

namespace talvo {
namespace {

struct WatcherSlot {
  std::mutex mutex;
  std::unique_ptr<platform::FolderWatcher> watcher;
};

struct SenderSlot {
  std::mutex mutex;
  std::optional<EventSender> sender;
};

struct WriterLogSlot {
  std::mutex mutex;
  std::shared_ptr<platform::WriterLog> log;
};

struct SamplerSlot {
  std::mutex mutex;
  std::shared_ptr<WriterSampler> sampler;
};

SamplerSlot& sampler_slot() {
  static SamplerSlot slot;
  return slot;
}

WriterLogSlot& writer_log_slot() {
  static WriterLogSlot slot;
  return slot;
}

WatcherSlot& watcher_slot() {
  static WatcherSlot slot;
  return slot;
}

SenderSlot& sender_slot() {
  static SenderSlot slot;
  return slot;
}

}  // namespace

void put_watcher(std::unique_ptr<platform::FolderWatcher> watcher) {
  WatcherSlot& slot = watcher_slot();
  std::lock_guard lock(slot.mutex);
  slot.watcher = std::move(watcher);
}

void put_sender(std::optional<EventSender> sender) {
  SenderSlot& slot = sender_slot();
  std::lock_guard lock(slot.mutex);
  // Emptied first so that an empty argument leaves the slot empty; otherwise the new sender is
  // built in place.
  slot.sender.reset();
  if (sender) slot.sender.emplace(std::move(*sender));
}

void put_writer_log(std::shared_ptr<platform::WriterLog> log) {
  WriterLogSlot& slot = writer_log_slot();
  std::lock_guard lock(slot.mutex);
  slot.log = std::move(log);
}

std::vector<platform::FileWriter> current_file_writers(platform::FileIdentity file) {
  std::shared_ptr<platform::WriterLog> log;
  {
    WriterLogSlot& slot = writer_log_slot();
    std::lock_guard lock(slot.mutex);
    log = slot.log;
  }
  return log ? log->writers_of(file) : std::vector<platform::FileWriter>{};
}

void put_writer_sampler(std::shared_ptr<WriterSampler> sampler) {
  std::shared_ptr<WriterSampler> replaced;
  {
    SamplerSlot& slot = sampler_slot();
    std::lock_guard lock(slot.mutex);
    // The old sampler is destroyed when replaced leaves scope, after the lock is released, unless
    // a reader still holds a copy; then that reader's drop ends it.
    replaced = std::exchange(slot.sampler, std::move(sampler));
  }
  // Its thread is ended outside the lock, which a check may be waiting for.
}

std::vector<SampledWrite> current_sampled_writes() {
  std::shared_ptr<WriterSampler> sampler;
  {
    SamplerSlot& slot = sampler_slot();
    std::lock_guard lock(slot.mutex);
    sampler = slot.sampler;
  }
  return sampler ? sampler->recent() : std::vector<SampledWrite>{};
}

WatchHealth current_watch_health() {
  WatcherSlot& slot = watcher_slot();
  std::lock_guard lock(slot.mutex);
  // The lock is held through both queries, so put_watcher cannot destroy the watcher between them.
  if (!slot.watcher) return {};
  return {slot.watcher->watched_root_count(), slot.watcher->watch_limit_reached()};
}

}  // namespace talvo
