#include "realtime/ransomware_check.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "logs/startup_log.h"
#include "notices/notice_sink.h"
#include "platform/base/unicode.h"
#include "platform/files/file_head.h"
#include "platform/proc/executable_path.h"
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

bool sample_looks_encrypted(const SettledFile& file) {
  platform::ReadBuffer buffer;
  if (!platform::read_file_head_kept(file.file, kRansomwareSampleSize, buffer)) return false;
  return is_high_entropy_sample(buffer.bytes());
}

// Adds the write to the window; answers how many it held before, and whether
// the window needs a new baseline.
struct WindowUpdate {
  std::size_t had = 0;
  bool baseline_missing = false;
};

WindowUpdate add_to_window(RealtimeState& state, const std::string& path, std::uint64_t now) {
  std::lock_guard lock(state.mutex);
  std::erase_if(state.entropy_hits, [now](const EntropyHit& hit) {
    const std::uint64_t age = now > hit.time_ms ? now - hit.time_ms : 0;
    return age >= kRansomwareWindowMs;
  });
  if (state.entropy_hits.empty()) {
    state.io_baseline.reset();
    state.proven_writers.clear();
  }
  const std::size_t had = state.entropy_hits.size();
  state.entropy_hits.push_back({now, path});
  return {had, !state.io_baseline.has_value()};
}

// The baseline of the window, taken from this table when it has none yet.
struct WindowBaseline {
  IoBaseline counters;
  bool is_new = false;
};

WindowBaseline window_baseline(RealtimeState& state, bool missing,
                               const std::vector<platform::ProcessInfo>& table) {
  if (missing) {
    IoBaseline baseline = process_counter_snapshot(table);
    std::lock_guard lock(state.mutex);
    state.io_baseline = baseline;
    return {std::move(baseline), true};
  }
  std::lock_guard lock(state.mutex);
  return {state.io_baseline.value_or(IoBaseline{}), false};
}

struct TakenWindow {
  std::vector<std::string> touched;
  IoBaseline baseline;
  std::vector<ProvenWriter> proven;
};

TakenWindow take_window(RealtimeState& state) {
  std::lock_guard lock(state.mutex);
  TakenWindow taken;
  for (EntropyHit& hit : state.entropy_hits) taken.touched.push_back(std::move(hit.path));
  state.entropy_hits.clear();
  ++state.ransomware_alerts;
  if (state.io_baseline) taken.baseline = std::move(*state.io_baseline);
  state.io_baseline.reset();
  taken.proven = std::exchange(state.proven_writers, {});
  return taken;
}

// Stops the proven writer that grew most, or says why nothing was stopped.
AlertOutcome stop_writer(const RansomwareHooks& hooks, const TakenWindow& window) {
  const std::vector<platform::ProcessInfo> table = hooks.processes();
  const std::optional<RansomwareCandidate> chosen =
      next_ransomware_candidate(table, window.baseline, hooks.own, window.proven);
  if (chosen) {
    const platform::ProcessInfo& process = table[chosen->index];
    const std::string label = process_label(process);
    if (auto stopped = hooks.stop_process(process.pid, process.start_ticks); !stopped) {
      log_startup(
          fmt::format("rançongiciel : arrêt de {} impossible : {}", label, stopped.error()));
      return {AlertOutcome::Kind::not_stopped, label};
    }
    return {AlertOutcome::Kind::stopped, label};
  }
  if (const std::optional<ProvenWriter> ended =
          ended_writer(window.proven, table, window.baseline)) {
    return {AlertOutcome::Kind::ended, ended->label};
  }
  return {};
}

std::string joined_lines(const std::vector<std::string>& paths) {
  std::string lines;
  for (const std::string& path : paths) {
    if (!lines.empty()) lines += '\n';
    lines += platform::replace_invalid_utf8(path);
  }
  return lines;
}

RansomwareAlertText ransomware_alert_text(const AlertOutcome& outcome, std::size_t touched) {
  constexpr std::string_view kDetected = "🚨 Chiffrement de fichiers détecté";
  switch (outcome.kind) {
    case AlertOutcome::Kind::stopped:
      return {"🚨 Rançongiciel arrêté",
              fmt::format("« {} » chiffrait vos fichiers : il a été arrêté. {} fichier(s) "
                          "touché(s) avant l'arrêt.",
                          outcome.label, touched),
              "Bloquée"};
    case AlertOutcome::Kind::ended:
      return {std::string(kDetected),
              fmt::format("{} fichiers viennent d'être chiffrés, mais le programme responsable, "
                          "« {} », s'était déjà arrêté. Lancez une analyse complète.",
                          touched, outcome.label),
              "Détectée"};
    case AlertOutcome::Kind::not_stopped:
      return {std::string(kDetected),
              fmt::format("{} fichiers viennent d'être chiffrés par « {} », qui n'a pas pu être "
                          "arrêté. Lancez une analyse complète.",
                          touched, outcome.label),
              "Détectée"};
    case AlertOutcome::Kind::unknown:
      break;
  }
  return {std::string(kDetected),
          fmt::format("{} fichiers viennent d'être chiffrés, mais aucun programme n'a pu être "
                      "désigné comme leur auteur : rien n'a été arrêté. Lancez une analyse "
                      "complète.",
                      touched),
          "Détectée"};
}

void report_alert(const AlertOutcome& outcome, const std::vector<std::string>& touched) {
  const RansomwareAlertText text = ransomware_alert_text(outcome, touched.size());
  std::string_view history_title = text.title;
  if (history_title.starts_with("🚨 ")) history_title.remove_prefix(std::string_view("🚨 ").size());
  history_add(
      {.etype = "Protection",
       .title = std::string(history_title),
       .detail = fmt::format("{}\nFichiers touchés :\n{}", text.body, joined_lines(touched)),
       .status = text.status,
       .files = touched.size(),
       .threats = 1});
  offer_notice(blocked_threat_notice(text.title, text.body));
}

RansomwareHooks current_ransomware_hooks() {
  HookSlot& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.hooks) slot.hooks = system_ransomware_hooks();
  return *slot.hooks;
}

}  // namespace

RansomwareHooks system_ransomware_hooks() {
  const std::optional<std::filesystem::path> executable = platform::executable_path();
  return {.now_ms = system_now_ms,
          .processes = [] { return platform::list_processes(); },
          .stop_process = platform::kill_process,
          .own = {.pid = platform::own_process_id(),
                  .uid = platform::own_user_id(),
                  .executable_name = executable ? executable->filename().native() : ""},
          .view = {.files_of = [](std::uint32_t pid) { return platform::read_process_files(pid); },
                   .writers_of = current_file_writers}};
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
  const WindowUpdate update = add_to_window(*state, file.path, hooks.now_ms());
  // Who wrote this file is asked now, while the writer may still be at it.
  const std::vector<platform::ProcessInfo> table = hooks.processes();
  const WindowBaseline baseline = window_baseline(*state, update.baseline_missing, table);
  std::vector<ProvenWriter> seen =
      writers_in_sample(table, baseline.counters, baseline.is_new, hooks.own,
                        {file.times.identity, file.folders}, hooks.view);
  {
    std::lock_guard lock(state->mutex);
    note_proven_writers(state->proven_writers, std::move(seen));
  }
  if (update.had < kRansomwareTrigger) return;
  const TakenWindow taken = take_window(*state);
  report_alert(stop_writer(hooks, taken), taken.touched);
}

}  // namespace talvo
