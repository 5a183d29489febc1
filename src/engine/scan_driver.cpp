#include "engine/scan_driver.h"

#include <fmt/format.h>

#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "engine/scan_notice.h"
#include "engine/scan_roots.h"
#include "engine/severity.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

constexpr std::string_view kPreparing = "Préparation de l'analyse…";

// Where a run sends its events; nothing when it has no window.
class WindowSink final : public desktop::EventSink {
 public:
  explicit WindowSink(const std::shared_ptr<desktop::Window>& window) : window_(window) {}
  void emit(std::string_view event, const Json& payload) override {
    if (window_) window_->emit(event, payload);
  }

 private:
  std::shared_ptr<desktop::Window> window_;
};

desktop::AppHandle application_of(const std::shared_ptr<desktop::Window>& window) {
  return window ? window->application() : nullptr;
}

std::uint64_t whole_seconds(Instant from, Instant to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

std::uint64_t whole_milliseconds(Instant from, Instant to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// The walk itself: every target in order until the list ends, the budget is
// spent or the generation moves on.
ScanSummary walk_targets(const std::vector<std::string>& targets, ScanProgressContext& context) {
  ScanSummary sums;
  for (const std::string& target : targets) {
    if (scan_generation.load() != context.generation) break;
    if (context.budget && whole_seconds(context.started, context.now()) >= *context.budget) break;
    ScanSummary part = scan_path_with_progress(target, kUserScanReadCap, context);
    sums.files_scanned += part.files_scanned;
    sums.threats_found += part.threats_found;
    sums.bytes_scanned += part.bytes_scanned;
    for (FileResult& result : part.results) sums.results.push_back(std::move(result));
  }
  return sums;
}

std::string_view threat_name(const Detection& detection) {
  return detection.family.empty() ? detection.rule : detection.family;
}

// A threat that stays where it was found is logged as such, never as blocked.
void log_unquarantined_threat(std::string_view threat, std::string_view path,
                              std::string_view error) {
  history_add(HistoryEvent{
      .etype = "Menaces",
      .title = "Menace détectée",
      .detail = fmt::format("{} non mis en quarantaine ({}) : {}", threat, path, error),
      .status = "Non traitée",
      .threats = 1,
  });
}

// Quarantines every infected file under its first detection; answers how many
// went into quarantine.
std::uint64_t quarantine_results(const std::vector<FileResult>& results) {
  std::uint64_t quarantined = 0;
  for (const FileResult& result : results) {
    if (!result.infected || result.detections.empty()) continue;
    const Detection& first = result.detections.front();
    const std::string_view threat = threat_name(first);
    auto added = quarantine_add(result.path, threat, severity_label(first.severity));
    if (added) {
      history_log_threat(threat, result.path);
      ++quarantined;
    } else {
      log_unquarantined_threat(threat, result.path, added.error());
    }
  }
  return quarantined;
}

ScanNotice end_notice(std::string_view label, const ScanSummary& summary,
                      std::uint64_t quarantined) {
  const std::uint64_t files = summary.files_scanned;
  const std::uint64_t threats = summary.threats_found;
  if (threats == 0) {
    return {.kind = "ok",
            .title = "Analyse terminée",
            .body = fmt::format("{} : {} fichiers analysés, aucune menace.", label, files)};
  }
  std::string body =
      quarantined == threats
          ? fmt::format("{} : {} menace(s) en quarantaine ({} fichiers).", label, threats, files)
          : fmt::format("{} : {} menace(s) détectée(s), {} en quarantaine ({} fichiers).", label,
                        threats, quarantined, files);
  return {.kind = "threat",
          .title = "⚠️ Menaces détectées",
          .body = std::move(body),
          .action = "open",
          .action_label = "Ouvrir"};
}

}  // namespace

Json scan_progress_payload(std::string_view file, std::uint64_t done, std::string_view label) {
  Json payload = Json::object();
  payload["file"] = file;
  payload["done"] = done;
  payload["label"] = label;
  return payload;
}

Json scan_done_payload(std::uint64_t files, std::uint64_t threats, std::string_view label) {
  Json payload = Json::object();
  payload["files"] = files;
  payload["threats"] = threats;
  payload["label"] = label;
  return payload;
}

Json scan_cancelled_payload() {
  Json payload = Json::object();
  payload["files"] = 0;
  payload["threats"] = 0;
  payload["cancelled"] = true;
  payload["label"] = kPathScanLabel;
  return payload;
}

ScanSummary run_scan(const std::shared_ptr<desktop::Window>& window,
                     const std::vector<std::string>& targets, std::string_view label,
                     std::optional<std::uint64_t> budget, const ClockReader& now) {
  const std::uint64_t generation = scan_generation.fetch_add(1) + 1;
  const Instant started = now();
  const desktop::AppHandle app = application_of(window);
  WindowSink sink(window);

  offer_scan_notice(
      app,
      {.kind = "scan", .title = "Analyse en cours", .body = fmt::format("{} démarrée…", label)});
  sink.emit("scan_progress", scan_progress_payload(kPreparing, 0, label));

  std::uint64_t done = 0;
  Instant last_emit = now();
  ScanProgressContext context{.done = done,
                              .generation = generation,
                              .budget = budget,
                              .started = started,
                              .last_emit = last_emit,
                              .app = sink,
                              .label = std::string(label),
                              .now = now};
  ScanSummary summary = walk_targets(targets, context);
  summary.duration_ms = whole_milliseconds(started, now());

  stats_record_scan(summary.files_scanned, summary.threats_found);
  const std::uint64_t quarantined = quarantine_results(summary.results);
  history_log_scan(summary.files_scanned, summary.threats_found, summary.duration_ms,
                   summary.bytes_scanned);

  if (scan_generation.load() == generation) {
    sink.emit("scan_done", scan_done_payload(summary.files_scanned, summary.threats_found, label));
    offer_scan_notice(app, end_notice(label, summary, quarantined));
  }
  return summary;
}

ScanSummary quick_scan_job(const std::shared_ptr<desktop::Window>& window) {
  return run_scan(window, quick_scan_targets(), kQuickScanLabel, kQuickScanBudgetSeconds);
}

ScanSummary full_scan_job(const std::shared_ptr<desktop::Window>& window) {
  return run_scan(window, full_scan_roots(), kFullScanLabel, std::nullopt);
}

ScanSummary path_scan_job(const std::shared_ptr<desktop::Window>& window, const std::string& path) {
  return run_scan(window, {path}, kPathScanLabel, std::nullopt);
}

void cancel_running_scan(const std::shared_ptr<desktop::Window>& window) {
  scan_generation.fetch_add(1);
  WindowSink(window).emit("scan_done", scan_cancelled_payload());
}

}  // namespace talvo
