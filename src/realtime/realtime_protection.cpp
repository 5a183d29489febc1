#include "realtime/realtime_protection.h"

#include <array>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/folders.h"
#include "platform/user_folders.h"
#include "realtime/event_pump.h"
#include "realtime/watch_events.h"
#include "realtime/watcher_slots.h"
#include "shell/startup_log.h"
#include "store/history.h"

namespace talvo {
namespace {

struct UserFolder {
  std::string_view key;
  std::string_view name;
};

constexpr std::array kDefaultFolders = {
    UserFolder{"XDG_DOWNLOAD_DIR", "Downloads"},  UserFolder{"XDG_DESKTOP_DIR", "Desktop"},
    UserFolder{"XDG_DOCUMENTS_DIR", "Documents"}, UserFolder{"XDG_PICTURES_DIR", "Pictures"},
    UserFolder{"XDG_VIDEOS_DIR", "Videos"},       UserFolder{"XDG_MUSIC_DIR", "Music"},
};

bool start_pump(EventReceiver receiver) {
  try {
    std::thread([receiver = std::move(receiver), state = realtime_state()]() mutable {
      realtime_event_pump(std::move(receiver), std::move(state));
    }).detach();
    return true;
  } catch (const std::system_error& error) {
    log_startup(std::string("temps réel : ") + error.what());
    return false;
  }
}

}  // namespace

std::vector<std::string> default_watch_folders(const std::string& home) {
  const std::filesystem::path base =
      home.empty() ? std::filesystem::path("/") : std::filesystem::path(home);
  std::vector<std::string> folders;
  for (const UserFolder& entry : kDefaultFolders) {
    const std::filesystem::path folder = platform::user_folder_of(base, entry.key, entry.name);
    std::error_code error;
    // A user folder switched off points at the home itself: watching it
    // would watch everything.
    if (!std::filesystem::is_directory(folder, error)) continue;
    if (std::filesystem::equivalent(folder, base, error)) continue;
    if (std::ranges::find(folders, folder.native()) != folders.end()) continue;
    folders.push_back(folder.native());
  }
  return folders;
}

RealtimeStatus start_realtime(const std::vector<std::string>& folders) {
  stop_realtime();
  const std::vector<std::string> list =
      folders.empty() ? default_watch_folders(platform::home_folder().value_or("").native())
                      : folders;
  const std::shared_ptr<RealtimeState> state = realtime_state();
  auto [sender, receiver] = make_event_queue();
  if (!start_pump(std::move(receiver))) return realtime_status_snapshot();

  auto watcher = platform::FolderWatcher::create(
      [sender, data = realtime_data_folder()](const platform::WatchResult& result) {
        on_watch_event(result, sender, data);
      });
  if (!watcher) return realtime_status_snapshot();
  for (const std::string& folder : list) (void)(*watcher)->watch_recursive(folder);
  // Nothing watched is no protection: the start fails as a whole.
  if ((*watcher)->watched_root_count() == 0) return realtime_status_snapshot();

  put_watcher(std::move(*watcher));
  put_sender(std::move(sender));
  {
    std::lock_guard lock(state->mutex);
    state->active = true;
    state->watched = list;
  }
  history_log_action("Protection en temps réel activée",
                     "Surveillance des dossiers utilisateur démarrée.");
  return realtime_status_snapshot();
}

void stop_realtime() {
  put_watcher(nullptr);
  put_sender(std::nullopt);
  const std::shared_ptr<RealtimeState> state = realtime_state();
  std::lock_guard lock(state->mutex);
  state->active = false;
}

}  // namespace talvo
