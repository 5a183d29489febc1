/*
 * Connects the folder watcher to the event queue. on_watch_event logs and drops watcher failures
 * and sends each rescan folder as a whole-folder entry. Creations and modifications go through
 * filter_event_paths before they are queued. is_within_folder is the component-wise prefix test
 * that these filters and WatchRoots::locate rely on.
 */
#include "realtime/watch_events.h"

#include <filesystem>

#include "engine/scan_skips.h"
#include "logs/startup_log.h"
#include "platform/xdg/folders.h"
#include "store/data_folder.h"

namespace talvo {

std::string realtime_data_folder() {
  std::error_code error;
  // With no local app data folder, the data folder is taken relative to the working folder. If
  // making it absolute fails, the relative form is kept, still normalised.
  const std::filesystem::path folder = platform::local_app_data().value_or(".") / kDataFolderName;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return (error ? folder : absolute).lexically_normal().native();
}

bool is_within_folder(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  if (folder.empty() || !path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

std::vector<std::string> filter_event_paths(const std::vector<std::string>& paths,
                                            std::string_view data_folder) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    if (is_within_folder(path, data_folder) || should_skip_file(path)) continue;
    kept.push_back(path);
  }
  return kept;
}

void on_watch_event(const platform::WatchResult& result, const EventSender& sender,
                    std::string_view data_folder, WriterSampler* sampler) {
  if (!result) {
    log_startup("temps réel : " + result.error());
    return;
  }
  using enum platform::WatchEventKind;
  if (result->kind == rescan) {
    // A send fails only once the pump is gone, as protection stops.
    for (const std::string& folder : result->paths) {
      (void)sender.send({.path = folder, .not_before = result->not_before, .whole_folder = true});
    }
    return;
  }
  // Every other kind of event is dropped here.
  if (result->kind != create && result->kind != modify) return;
  std::vector<std::string> kept = filter_event_paths(result->paths, data_folder);
  // The sampler is poked once per event that queues anything, before the paths are sent.
  if (!kept.empty() && sampler != nullptr) sampler->poke();
  // A send fails only once the pump is gone, as protection stops.
  for (std::string& path : kept) {
    (void)sender.send({.path = std::move(path), .not_before = result->not_before});
  }
}

}  // namespace talvo
