#include "realtime/ransomware_check.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "french/figures.h"
#include "logs/startup_log.h"
#include "notices/notice_sink.h"
#include "platform/base/unicode.h"
#include "platform/files/file_head.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_opener.h"
#include "platform/files/folder_listing.h"
#include "platform/files/folder_opener.h"
#include "platform/files/folder_path.h"
#include "platform/proc/protected_processes.h"
#include "realtime/ransomware_sample.h"
#include "realtime/watcher_slots.h"
#include "store/history.h"

namespace talvo {
namespace {

struct HookSlot {
  std::mutex mutex;
  std::optional<RansomwareHooks> hooks;
};

HookSlot& hook_slot() {
  static HookSlot slot;
  return slot;
}

std::uint64_t system_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

bool head_looks_encrypted(const platform::Descriptor& file, platform::ReadBuffer& buffer) {
  if (!platform::read_file_head_kept(file, kRansomwareSampleSize, buffer)) return false;
  return is_high_entropy_sample(buffer.bytes());
}

bool sample_looks_encrypted(const SettledFile& file) {
  platform::ReadBuffer buffer;
  return head_looks_encrypted(file.file, buffer);
}

// At the alert, the files a sample saw held open to write are looked at
// once each, up to this many.
constexpr std::size_t kLookedAtAtTheAlert = 64;

// Entries of a folder looked at, at the alert, to find a file renamed since
// a sample saw it.
constexpr std::size_t kListedAtTheAlert = 4096;

// The file a sample saw, when it looks encrypted now: under the name the
// sample saw, or under the one it was renamed to in that folder since (a
// file written beside and put over the original). Its folder is reached
// without links and only a regular file in it is read: the path came from
// another process.
class EncryptedNow {
 public:
  bool operator()(const SampledWrite& write) {
    if (std::ranges::find(looked_at_, write.file) != looked_at_.end()) {
      return std::ranges::find(encrypted_, write.file) != encrypted_.end();
    }
    if (looked_at_.size() >= kLookedAtAtTheAlert) return false;
    looked_at_.push_back(write.file);
    const std::optional<platform::PathTail> tail = platform::split_last_component(write.path);
    if (!tail) return false;
    KnownFolder& folder = folder_of(tail->folder);
    if (!folder.handle.valid()) return false;
    if (!encrypted_at(folder, std::string(tail->name), write.file)) {
      const std::optional<std::string> renamed = renamed_to(folder, write.file);
      if (!renamed || !encrypted_at(folder, *renamed, write.file)) return false;
    }
    encrypted_.push_back(write.file);
    return true;
  }

 private:
  struct KnownFolder {
    platform::Descriptor handle;
    bool listed = false;
    // The name of each file in it, by identity, once listed.
    std::unordered_map<platform::FileIdentity, std::string, platform::FileIdentityHash> names;
  };

  // Each folder is opened once an alert; one that cannot be reached without
  // links stays closed.
  KnownFolder& folder_of(std::string_view path) {
    auto [found, added] = folders_.try_emplace(std::string(path));
    if (added) {
      found->second = std::make_shared<KnownFolder>();
      if (auto opened = platform::open_folder(platform::kWorkingFolder, path,
                                              {.policy = platform::FolderPolicy::no_links})) {
        found->second->handle = std::move(*opened);
      }
    }
    return *found->second;
  }

  static bool encrypted_at(const KnownFolder& folder, const std::string& name,
                           platform::FileIdentity identity) {
    const auto file = platform::open_regular_file_at(folder.handle.get(), name);
    if (!file) return false;
    platform::ReadBuffer buffer;
    return head_looks_encrypted(file->file, buffer) && buffer.identity() == identity;
  }

  // The folder is listed once an alert, the identity of each entry taken.
  static std::optional<std::string> renamed_to(KnownFolder& folder,
                                               platform::FileIdentity identity) {
    if (!folder.listed) {
      folder.listed = true;
      auto listing = platform::open_listing(folder.handle.get(), ".");
      for (std::size_t listed = 0; listing && listed < kListedAtTheAlert; ++listed) {
        const auto entry = listing->next();
        if (!entry || !*entry) break;
        if ((*entry)->kind != platform::EntryKind::file) continue;
        const std::string name((*entry)->name);
        if (const auto seen = platform::identity_in(listing->handle(), name.c_str())) {
          folder.names.emplace(*seen, name);
        }
      }
    }
    const auto named = folder.names.find(identity);
    if (named == folder.names.end()) return std::nullopt;
    return named->second;
  }

  std::vector<platform::FileIdentity> looked_at_;
  std::vector<platform::FileIdentity> encrypted_;
  // Shared by the copies the check makes of this look.
  std::unordered_map<std::string, std::shared_ptr<KnownFolder>> folders_;
};

// Adds the write to the window; answers how many it held before, and whether
// the window needs a new baseline.
struct WindowUpdate {
  std::size_t had = 0;
  bool baseline_missing = false;
  platform::WallNanos burst_start = 0;  // the window's first change
};

platform::WallNanos first_change(const std::vector<EntropyHit>& hits) {
  const auto first = std::ranges::min_element(
      hits, [](const EntropyHit& a, const EntropyHit& b) { return a.changed < b.changed; });
  return first == hits.end() ? 0 : first->changed;
}

WindowUpdate add_to_window(RealtimeState& state, EntropyHit hit) {
  std::lock_guard lock(state.mutex);
  const std::uint64_t now = hit.time_ms;
  std::erase_if(state.entropy_hits, [now](const EntropyHit& known) {
    const std::uint64_t age = now > known.time_ms ? now - known.time_ms : 0;
    return age >= kRansomwareWindowMs;
  });
  if (state.entropy_hits.empty()) {
    state.io_baseline.reset();
    state.proven_writers.clear();
  }
  const std::size_t had = state.entropy_hits.size();
  state.entropy_hits.push_back(std::move(hit));
  return {had, !state.io_baseline.has_value(), first_change(state.entropy_hits)};
}

// The window's first write takes the baseline from this table.
void take_baseline(RealtimeState& state, const std::vector<platform::ProcessInfo>& table) {
  IoBaseline baseline = process_counter_snapshot(table);
  std::lock_guard lock(state.mutex);
  state.io_baseline = std::move(baseline);
}

struct TakenWindow {
  std::vector<std::string> touched;
  std::vector<BurstFile> files;
  platform::WallNanos burst_start = 0;
  std::string folder;  // of the first write
  IoBaseline baseline;
  std::vector<ProvenWriter> proven;
};

TakenWindow take_window(RealtimeState& state) {
  std::lock_guard lock(state.mutex);
  TakenWindow taken;
  if (!state.entropy_hits.empty()) taken.folder = state.entropy_hits.front().folder;
  taken.burst_start = first_change(state.entropy_hits);
  for (EntropyHit& hit : state.entropy_hits) {
    taken.touched.push_back(std::move(hit.path));
    taken.files.push_back({hit.file, hit.changed});
  }
  state.entropy_hits.clear();
  if (state.io_baseline) taken.baseline = std::move(*state.io_baseline);
  state.io_baseline.reset();
  taken.proven = std::exchange(state.proven_writers, {});
  return taken;
}

AlertOutcome stop_process(const RansomwareHooks& hooks, const platform::ProcessInfo& process,
                          std::vector<std::string> writers) {
  const std::string label = process_label(process);
  const std::pair suspect{process.pid, process.start_ticks};
  if (auto stopped = hooks.stop_process(process.pid, process.start_ticks); !stopped) {
    log_startup(fmt::format("rançongiciel : arrêt de {} impossible : {}", label, stopped.error()));
    return {AlertOutcome::Kind::not_stopped, label, suspect, std::move(writers),
            process.parent_pid};
  }
  return {AlertOutcome::Kind::stopped, label, suspect, std::move(writers), process.parent_pid};
}

// Stops the proven writer that grew most, or else the live process that
// started the ended ones, or says why nothing was stopped. The writers the
// samples saw holding a touched file, or one that looks encrypted now, count
// as proven too.
AlertOutcome stop_writer(const RansomwareHooks& hooks, TakenWindow& window) {
  std::vector<platform::ProcessInfo> table = hooks.processes();
  // One that has ended is no longer running, however long its parent takes
  // to collect it: "stopped" would not be true of it.
  std::erase_if(table, [](const platform::ProcessInfo& process) { return process.ended; });
  note_proven_writers(window.proven,
                      proven_writers(table, hooks.own, window.files, window.burst_start, hooks.view,
                                     EncryptedNow()));
  if (const std::optional<RansomwareCandidate> chosen =
          next_ransomware_candidate(table, window.baseline, hooks.own, window.proven)) {
    return stop_process(hooks, table[chosen->index], {});
  }
  if (std::optional<WritersMaker> maker = writers_maker(window.proven, table, hooks.own)) {
    return stop_process(hooks, table[maker->index], std::move(maker->writers));
  }
  if (const std::optional<ProvenWriter> ended =
          ended_writer(window.proven, table, window.baseline)) {
    return {AlertOutcome::Kind::ended, ended->label, std::pair{ended->pid, ended->start_ticks}};
  }
  return {};
}

enum class Joined {
  no,         // a new attack: counted and reported
  yes,        // more of the last one: nothing new to tell
  found_out,  // the last one's attack, whose writer is only now named running
};

// Whether the alert follows one of the same attack: within 60 s of it, with
// the same suspect, or with none running in the same watched folder. An
// alert there that names a running writer after one that named none, or the
// maker of the writer the last one named (a child it started per file), is
// the same attack found out: counted once, but the user is told who was
// stopped.
Joined joins_last_alert(RealtimeState& state, const AlertOutcome& outcome,
                        const std::string& folder, std::uint64_t now) {
  std::lock_guard lock(state.mutex);
  // A writer that had ended is no suspect left to tell attacks apart.
  const bool live_suspect = outcome.kind == AlertOutcome::Kind::stopped ||
                            outcome.kind == AlertOutcome::Kind::not_stopped;
  if (std::optional<RaisedAlert>& last = state.last_alert) {
    const std::uint64_t age = now > last->time_ms ? now - last->time_ms : 0;
    const bool same_folder = last->folder == folder;
    if (age < kAlertJoinMs) {
      if (outcome.suspect && outcome.suspect == last->suspect) {
        last->time_ms = now;
        return Joined::yes;
      }
      if (same_folder && !live_suspect) {
        last->time_ms = now;
        return Joined::yes;
      }
      const bool its_maker = outcome.suspect && last->suspect_parent != 0 &&
                             outcome.suspect->first == last->suspect_parent;
      if (same_folder && live_suspect && (!last->suspect_running || its_maker)) {
        *last = RaisedAlert{now, folder, outcome.suspect, true, outcome.suspect_parent};
        return Joined::found_out;
      }
    }
  }
  ++state.ransomware_alerts;
  state.last_alert =
      RaisedAlert{now, folder, outcome.suspect, live_suspect, outcome.suspect_parent};
  return Joined::no;
}

std::string joined_lines(const std::vector<std::string>& paths) {
  std::string lines;
  for (const std::string& path : paths) {
    if (!lines.empty()) lines += '\n';
    lines += platform::replace_invalid_utf8(path);
  }
  return lines;
}

// "1 fichier vient d'être chiffré", "5 fichiers viennent d'être chiffrés".
std::string encrypted_files(std::size_t count) {
  return french::counted(count, "fichier vient d'être chiffré",
                         "fichiers viennent d'être chiffrés");
}

// The deepest folder that holds every touched file.
std::string common_folder(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  std::filesystem::path common = std::filesystem::path(paths.front()).parent_path();
  for (const std::string& path : paths) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    while (!common.empty() && common != common.root_path() &&
           std::mismatch(common.begin(), common.end(), folder.begin(), folder.end()).first !=
               common.end()) {
      common = common.parent_path();
    }
  }
  return platform::replace_invalid_utf8(common.native());
}

// Without a named writer, what the user can still do about the files.
std::string what_to_do(std::string_view folder, std::size_t touched) {
  if (touched > 1) {
    return fmt::format(
        "Dans « {} », ouvrez les fichiers touchés (liste dans l'historique) : ceux qui sont "
        "illisibles, restaurez-les depuis la quarantaine s'ils s'y trouvent, sinon depuis une "
        "sauvegarde.",
        folder);
  }
  return fmt::format(
      "Dans « {} », ouvrez le fichier touché (nommé dans l'historique) : s'il est illisible, "
      "restaurez-le depuis la quarantaine s'il s'y trouve, sinon depuis une sauvegarde.",
      folder);
}

// " par les processus qu’il lançait (« a », « b »)", or nothing.
std::string through_writers(const std::vector<std::string>& writers) {
  if (writers.empty()) return {};
  std::string names;
  for (const std::string& writer : writers) {
    if (!names.empty()) names += ", ";
    names += fmt::format("« {} »", writer);
  }
  return fmt::format(" par les processus qu’il lançait ({})", names);
}

RansomwareAlertText ransomware_alert_text(const AlertOutcome& outcome,
                                          const std::vector<std::string>& touched_files) {
  const std::size_t touched = touched_files.size();
  constexpr std::string_view kDetected = "🚨 Chiffrement de fichiers détecté";
  switch (outcome.kind) {
    case AlertOutcome::Kind::stopped:
      return {"🚨 Rançongiciel arrêté",
              fmt::format("« {} » chiffrait vos fichiers{} : il a été arrêté. {} avant l'arrêt.",
                          outcome.label, through_writers(outcome.writers),
                          french::counted(touched, "fichier touché", "fichiers touchés")),
              "Bloquée"};
    case AlertOutcome::Kind::ended:
      return {std::string(kDetected),
              fmt::format("{}, mais le programme responsable, "
                          "« {} », s'était déjà arrêté. Lancez une analyse complète.",
                          encrypted_files(touched), outcome.label),
              "Détectée"};
    case AlertOutcome::Kind::not_stopped:
      return {
          std::string(kDetected),
          fmt::format("{} par « {} »{}, qui n'a pas pu être "
                      "arrêté. Lancez une analyse complète.",
                      encrypted_files(touched), outcome.label, through_writers(outcome.writers)),
          "Détectée"};
    case AlertOutcome::Kind::unknown:
      break;
  }
  return {std::string(kDetected),
          fmt::format("{}, mais aucun programme n'a pu être désigné comme {} auteur : rien "
                      "n'a été arrêté. {} Lancez une analyse complète.",
                      encrypted_files(touched), touched > 1 ? "leur" : "son",
                      what_to_do(common_folder(touched_files), touched)),
          "Détectée"};
}

void report_alert(const AlertOutcome& outcome, const std::vector<std::string>& touched) {
  const RansomwareAlertText text = ransomware_alert_text(outcome, touched);
  std::string_view history_title = text.title;
  if (history_title.starts_with("🚨 ")) history_title.remove_prefix(std::string_view("🚨 ").size());
  log_if_failed(history_add(
      {.etype = "Protection",
       .title = std::string(history_title),
       .detail = fmt::format("{}\nFichiers touchés :\n{}", text.body, joined_lines(touched)),
       .status = text.status,
       .files = touched.size(),
       .threats = 1}));
  offer_notice(blocked_threat_notice(text.title, text.body));
}

}  // namespace

RansomwareHooks current_ransomware_hooks() {
  HookSlot& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.hooks) slot.hooks = system_ransomware_hooks();
  return *slot.hooks;
}

RansomwareHooks system_ransomware_hooks() {
  return {.now_ms = system_now_ms,
          .processes = [] { return platform::list_processes(); },
          .stop_process = platform::kill_process,
          .own = platform::own_process(),
          .view = {.writers_of = current_file_writers, .sampled_writes = current_sampled_writes}};
}

void install_ransomware_hooks(RansomwareHooks hooks) {
  HookSlot& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  slot.hooks = std::move(hooks);
}

void ransomware_check(const std::shared_ptr<RealtimeState>& state, const SettledFile& file) {
  ransomware_check(state, file, current_ransomware_hooks());
}

void ransomware_check(const std::shared_ptr<RealtimeState>& state, const SettledFile& file,
                      const RansomwareHooks& hooks) {
  if (!sample_looks_encrypted(file)) return;
  const std::uint64_t now = hooks.now_ms();
  const WindowUpdate update = add_to_window(
      *state, {now, file.path, file.times.identity, file.found.root, file.times.changed});
  // Who wrote this file is asked now, while the kernel and the samples
  // still remember it.
  const std::vector<platform::ProcessInfo> table = hooks.processes();
  if (update.baseline_missing) take_baseline(*state, table);
  const BurstFile written[] = {{file.times.identity, file.times.changed}};
  std::vector<ProvenWriter> seen =
      proven_writers(table, hooks.own, written, update.burst_start, hooks.view);
  {
    std::lock_guard lock(state->mutex);
    note_proven_writers(state->proven_writers, std::move(seen));
  }
  if (update.had < kRansomwareTrigger) return;
  TakenWindow taken = take_window(*state);
  const AlertOutcome outcome = stop_writer(hooks, taken);
  if (joins_last_alert(*state, outcome, taken.folder, now) == Joined::yes) return;
  report_alert(outcome, taken.touched);
}

}  // namespace talvo
