#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/walk/folder_watch.h"
#include "realtime/event_queue.h"
#include "realtime/writer_sampler.h"

namespace talvo {

// The program's own data folder as an absolute path: its files are never queued.
std::string realtime_data_folder();

// True when `path` is `folder` or lies below it, by whole components as written.
bool is_within_folder(std::string_view path, std::string_view folder);

// The paths of one event that go to the queue, in event order: none inside the
// data folder, none that the scan walk would skip.
std::vector<std::string> filter_event_paths(const std::vector<std::string>& paths,
                                            std::string_view data_folder);

// The watcher's handler: creations and modifications are queued, and so are
// the trees to read again after lost notifications; the rest is dropped and
// a watcher failure only logged. Queued writes ask the sampler, when there is
// one, for a look at who holds the files.
void on_watch_event(const platform::WatchResult& result, const EventSender& sender,
                    std::string_view data_folder, WriterSampler* sampler = nullptr);

}  // namespace talvo
