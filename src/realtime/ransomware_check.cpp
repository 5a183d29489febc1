#include "realtime/ransomware_check.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "platform/executable_path.h"
#include "platform/file_head.h"
#include "platform/unicode.h"
#include "realtime/ransomware_sample.h"
#include "shell/threat_notifier.h"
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

bool sample_looks_encrypted(const std::string& path) {
  platform::ReadBuffer buffer;
  if (!platform::read_file_head(path, kRansomwareSampleSize, buffer)) return false;
  return is_high_entropy_sample(buffer.bytes());
}

// Adds the write to the window; answers whether it completes a burst, and
// whether the window needs a new baseline.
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
  if (state.entropy_hits.empty()) state.io_baseline.reset();
  const std::size_t had = state.entropy_hits.size();
  state.entropy_hits.push_back({now, path});
  return {had, !state.io_baseline.has_value()};
}

struct TakenWindow {
  std::vector<std::string> touched;
  IoBaseline baseline;
};

TakenWindow take_window(RealtimeState& state) {
  std::lock_guard lock(state.mutex);
  TakenWindow taken;
  for (EntropyHit& hit : state.entropy_hits) taken.touched.push_back(std::move(hit.path));
  state.entropy_hits.clear();
  ++state.ransomware_alerts;
  if (state.io_baseline) taken.baseline = std::move(*state.io_baseline);
  state.io_baseline.reset();
  return taken;
}

// Stops the chosen process; answers its label, empty when nothing was stopped.
std::string stop_candidate(const RansomwareHooks& hooks, const IoBaseline& baseline) {
  const std::vector<platform::ProcessInfo> table = hooks.processes();
  const std::optional<RansomwareCandidate> chosen =
      next_ransomware_candidate(table, baseline, hooks.own);
  if (!chosen) return {};
  const platform::ProcessInfo& process = table[chosen->index];
  if (!hooks.stop_process(process.pid, process.start_ticks)) return {};
  const std::string name = platform::replace_invalid_utf8(process.name);
  const std::string executable = platform::replace_invalid_utf8(process.executable);
  return executable.empty() ? name : fmt::format("{} ({})", name, executable);
}

std::string joined_lines(const std::vector<std::string>& paths) {
  std::string lines;
  for (const std::string& path : paths) {
    if (!lines.empty()) lines += '\n';
    lines += platform::replace_invalid_utf8(path);
  }
  return lines;
}

void report_alert(const std::string& stopped, const std::vector<std::string>& touched) {
  const RansomwareAlertText text = ransomware_alert_text(stopped, touched.size());
  std::string_view history_title = text.title;
  if (history_title.starts_with("🚨 ")) history_title.remove_prefix(std::string_view("🚨 ").size());
  history_add(
      {.etype = "Protection",
       .title = std::string(history_title),
       .detail = fmt::format("{}\nFichiers touchés :\n{}", text.body, joined_lines(touched)),
       .status = text.status,
       .files = touched.size(),
       .threats = 1});
  if (const ThreatNotifier* notifier = threat_notifier()) (*notifier)(text.title, text.body);
}

}  // namespace

RansomwareHooks system_ransomware_hooks() {
  const std::optional<std::filesystem::path> executable = platform::executable_path();
  return {.now_ms = system_now_ms,
          .processes = [] { return platform::list_processes(); },
          .stop_process = platform::kill_process,
          .own = {.pid = platform::own_process_id(),
                  .uid = platform::own_user_id(),
                  .executable_name = executable ? executable->filename().native() : ""}};
}

void install_ransomware_hooks(RansomwareHooks hooks) {
  HookSlot& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  slot.hooks = std::move(hooks);
}

RansomwareHooks current_ransomware_hooks() {
  HookSlot& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.hooks) slot.hooks = system_ransomware_hooks();
  return *slot.hooks;
}

RansomwareAlertText ransomware_alert_text(std::string_view stopped, std::size_t touched) {
  if (!stopped.empty()) {
    return {"🚨 Rançongiciel arrêté",
            fmt::format("« {} » chiffrait vos fichiers : il a été arrêté. {} fichier(s) touché(s) "
                        "avant l'arrêt.",
                        stopped, touched),
            "Bloquée"};
  }
  return {"🚨 Chiffrement de fichiers détecté",
          fmt::format("{} fichiers viennent d'être chiffrés, mais le programme responsable s'était "
                      "déjà arrêté. Lancez une analyse complète.",
                      touched),
          "Détectée"};
}

void ransomware_check(const std::shared_ptr<RealtimeState>& state, const std::string& path) {
  ransomware_check(state, path, current_ransomware_hooks());
}

void ransomware_check(const std::shared_ptr<RealtimeState>& state, const std::string& path,
                      const RansomwareHooks& hooks) {
  if (!sample_looks_encrypted(path)) return;
  const WindowUpdate update = add_to_window(*state, path, hooks.now_ms());
  if (update.baseline_missing) {
    IoBaseline baseline = process_counter_snapshot(hooks.processes());
    std::lock_guard lock(state->mutex);
    state->io_baseline = std::move(baseline);
  }
  if (update.had < kRansomwareTrigger) return;
  const TakenWindow taken = take_window(*state);
  report_alert(stop_candidate(hooks, taken.baseline), taken.touched);
}

}  // namespace talvo
