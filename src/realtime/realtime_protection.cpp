#include "realtime/realtime_protection.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "logs/startup_log.h"
#include "platform/base/unicode.h"
#include "platform/xdg/folders.h"
#include "platform/xdg/user_folders.h"
#include "realtime/event_pump.h"
#include "realtime/ransomware_check.h"
#include "realtime/watch_events.h"
#include "realtime/watch_roots.h"
#include "realtime/watcher_slots.h"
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

// How many pumps still run: a stop waits for its pump to end, so that no
// scan or quarantine of the old watch goes on behind it.
struct RunningPumps {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};

RunningPumps& running_pumps() {
  static RunningPumps pumps;
  return pumps;
}

// A pump busy with a long rescan is not waited for past this.
constexpr std::chrono::seconds kLongestPumpEnd{5};

void wait_for_pumps_to_end() {
  RunningPumps& pumps = running_pumps();
  std::unique_lock lock(pumps.mutex);
  pumps.ended.wait_for(lock, kLongestPumpEnd, [&] { return pumps.count == 0; });
}

bool start_pump(EventReceiver receiver, std::shared_ptr<const WatchRoots> roots) {
  RunningPumps& pumps = running_pumps();
  try {
    {
      std::lock_guard lock(pumps.mutex);
      ++pumps.count;
    }
    std::thread([receiver = std::move(receiver), roots = std::move(roots), state = realtime_state(),
                 &pumps]() mutable {
      realtime_event_pump(std::move(receiver), std::move(roots), std::move(state));
      std::lock_guard lock(pumps.mutex);
      --pumps.count;
      pumps.ended.notify_all();
    }).detach();
    return true;
  } catch (const std::system_error& error) {
    {
      std::lock_guard lock(pumps.mutex);
      --pumps.count;
    }
    log_startup(std::string("temps réel : ") + error.what());
    return false;
  }
}

// Where the kernel may tell who writes (administrator rights), it does.
std::shared_ptr<platform::WriterLog> writer_log() {
  auto created = platform::WriterLog::create();
  if (!created) {
    log_startup("temps réel : auteurs des écritures reconnus sans fanotify (" + created.error() +
                ")");
    return nullptr;
  }
  return std::shared_ptr<platform::WriterLog>(std::move(*created));
}

// Without root the writers are known by what the descriptors of the user's
// processes hold while they write, as the samples see it.
std::shared_ptr<WriterSampler> writer_sampler(const std::vector<std::string>& folders) {
  const OwnProcess own = current_ransomware_hooks().own;
  return WriterSampler::start([own, folders] { return sample_writers(own, folders); });
}

constexpr std::string_view kNotStarted = "La protection en temps réel n’a pas pu être activée : ";
constexpr std::string_view kEnded = "La protection en temps réel s’est arrêtée : ";

// The watcher of start `number` stopped by itself: protection shows as off
// with the reason, once, until the next start or stop.
void protection_ended(std::uint64_t number, const std::string& reason) {
  const std::string text = fmt::format("{}{}.", kEnded, reason);
  const std::shared_ptr<RealtimeState> state = realtime_state();
  {
    std::lock_guard lock(state->mutex);
    if (state->start_number != number || !state->stop_reason.empty()) return;
    state->active = false;
    state->stop_reason = text;
  }
  log_startup("temps réel : " + text);
  log_if_failed(history_log_action("Protection en temps réel arrêtée", text));
}

platform::WatcherConfig watcher_config(std::shared_ptr<platform::WriterLog> writers,
                                       std::uint64_t number) {
  platform::WatcherConfig config;
  config.writers = std::move(writers);
  config.ended = [number](const std::string& reason) { protection_ended(number, reason); };
  return config;
}

std::string no_folder_text(const std::vector<std::string>& looked_for) {
  std::string listed;
  for (const std::string& folder : looked_for) {
    if (!listed.empty()) listed += ", ";
    listed += platform::replace_invalid_utf8(folder);
  }
  return fmt::format("{}aucun des dossiers qu’elle surveille n’existe (elle cherche : {}).",
                     kNotStarted, listed);
}

// A start that failed: its reason stays the state's until the next start, so
// that the status tells why nothing runs, not only the caller of the start.
std::unexpected<std::string> start_failed(std::string reason) {
  const std::shared_ptr<RealtimeState> state = realtime_state();
  std::lock_guard lock(state->mutex);
  state->stop_reason = reason;
  return std::unexpected(std::move(reason));
}

}  // namespace

std::vector<std::string> looked_for_watch_folders(const std::string& home) {
  const std::filesystem::path base =
      home.empty() ? std::filesystem::path("/") : std::filesystem::path(home);
  std::vector<std::string> folders;
  for (const UserFolder& entry : kDefaultFolders) {
    // A user folder switched off names the home itself: watching it would
    // watch everything the user switched off.
    const std::optional<std::filesystem::path> found =
        platform::user_folder_of(base, entry.key, entry.name);
    if (!found) continue;
    const std::filesystem::path& folder = *found;
    std::error_code error;
    if (std::filesystem::equivalent(folder, base, error)) continue;
    if (std::ranges::find(folders, folder.native()) != folders.end()) continue;
    folders.push_back(folder.native());
  }
  return folders;
}

std::vector<std::string> default_watch_folders(const std::string& home) {
  std::vector<std::string> folders;
  for (std::string& folder : looked_for_watch_folders(home)) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) folders.push_back(std::move(folder));
  }
  return folders;
}

namespace {

// One start or stop at a time: the page's come from the blocking pool, the
// start-up's from the main thread.
std::mutex switch_lock;

void stop_unlocked() {
  put_watcher(nullptr);
  put_writer_log(nullptr);
  put_writer_sampler(nullptr);
  put_sender(std::nullopt);
  wait_for_pumps_to_end();
  const std::shared_ptr<RealtimeState> state = realtime_state();
  std::lock_guard lock(state->mutex);
  state->active = false;
  state->stop_reason.clear();
}

}  // namespace

std::expected<RealtimeStatus, std::string> start_realtime(const std::vector<std::string>& folders) {
  const std::lock_guard switching(switch_lock);
  stop_unlocked();
  const std::string home = platform::home_folder().value_or("").native();
  const std::vector<std::string> list = folders.empty() ? default_watch_folders(home) : folders;
  if (list.empty()) return start_failed(no_folder_text(looked_for_watch_folders(home)));
  const std::shared_ptr<RealtimeState> state = realtime_state();
  std::uint64_t number = 0;
  {
    std::lock_guard lock(state->mutex);
    number = ++state->start_number;
  }
  // Opened before any change can be reported, so that changed paths are
  // resolved below the folders that are watched.
  std::shared_ptr<const WatchRoots> roots = WatchRoots::open(list);
  auto [sender, receiver] = make_event_queue(roots);
  if (!start_pump(std::move(receiver), std::move(roots))) {
    return start_failed(std::string(kNotStarted) + "son fil de traitement n’a pas pu démarrer.");
  }

  std::shared_ptr<platform::WriterLog> writers = writer_log();
  std::shared_ptr<WriterSampler> sampler = writer_sampler(list);
  auto watcher = platform::FolderWatcher::create(
      [sender, data = realtime_data_folder(), sampler](const platform::WatchResult& result) {
        on_watch_event(result, sender, data, sampler.get());
      },
      watcher_config(writers, number));
  if (!watcher) {
    return start_failed(fmt::format("{}la surveillance des dossiers n’a pas pu démarrer ({}).",
                                    kNotStarted, watcher.error()));
  }
  std::optional<std::string> first_refusal;
  for (const std::string& folder : list) {
    const auto watched = (*watcher)->watch_recursive(folder);
    if (!watched && !first_refusal) first_refusal = fmt::format("{} : {}", folder, watched.error());
  }
  // Nothing watched is no protection: the start fails as a whole.
  if ((*watcher)->watched_root_count() == 0) {
    return start_failed(fmt::format("{}aucun des dossiers demandés n’a pu être surveillé ({}).",
                                    kNotStarted, first_refusal.value_or("")));
  }

  put_watcher(std::move(*watcher));
  put_writer_log(std::move(writers));
  put_writer_sampler(std::move(sampler));
  put_sender(std::move(sender));
  {
    std::lock_guard lock(state->mutex);
    // A watcher that ended meanwhile has said so already.
    if (!state->stop_reason.empty()) return std::unexpected(state->stop_reason);
    state->active = true;
    state->watched = list;
  }
  log_if_failed(history_log_action("Protection en temps réel activée",
                                   "Surveillance des dossiers utilisateur démarrée."));
  return realtime_status_snapshot();
}

void stop_realtime() {
  const std::lock_guard switching(switch_lock);
  stop_unlocked();
}

}  // namespace talvo
