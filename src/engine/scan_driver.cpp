#include "engine/scan_driver.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "engine/detections.h"
#include "engine/package_files.h"
#include "engine/running_scans.h"
#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "engine/scan_roots.h"
#include "engine/severity.h"
#include "french/figures.h"
#include "logs/startup_log.h"
#include "notices/notice_sink.h"
#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

constexpr std::string_view kPreparing = "Préparation de l'analyse…";

std::atomic<unsigned> failing_steps{0};

unsigned step_bit(ScanStep step) {
  return 1u << static_cast<unsigned>(step);
}

// Runs one step after the walk; its failure is its own and the run goes on.
// Answers the failure's text, empty when the step went through.
template <typename Body>
std::string run_step(ScanStep step, Body&& body) {
  try {
    if ((failing_steps.load() & step_bit(step)) != 0) throw std::bad_alloc();
    body();
    return {};
  } catch (const std::bad_alloc&) {
    return "mémoire insuffisante";
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "erreur inconnue";
  }
}

// A record of the scan's work (history, statistics) that could not be made
// is told in the start-up log: the work itself is done and answered.
template <typename Body>
void record_step(ScanStep step, Body&& body) {
  std::expected<void, std::string> recorded;
  const std::string failure = run_step(step, [&] { recorded = body(); });
  if (!failure.empty()) {
    recorded = std::unexpected("Enregistrement de l’analyse impossible : " + failure);
  }
  log_if_failed(recorded);
}

// Where a run sends its events; nowhere when it was given none.
class RunEvents final : public desktop::EventSink {
 public:
  explicit RunEvents(const std::shared_ptr<desktop::EventSink>& events) : events_(events) {}
  void emit(std::string_view event, const Json& payload) override {
    if (events_) events_->emit(event, payload);
  }

 private:
  std::shared_ptr<desktop::EventSink> events_;
};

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
// spent or the generation moves on. A target that cannot even start (no
// memory for its scanner) ends the walk, keeping what the others found.
ScanSummary walk_targets(const std::vector<std::string>& targets, ScanProgressContext& context) {
  ScanSummary sums;
  for (const std::string& target : targets) {
    if (scan_generation.load() != context.generation) break;
    if (context.budget && whole_seconds(context.started, context.now()) >= *context.budget) break;
    ScanSummary part;
    try {
      part = scan_path_with_progress(target, kUserScanReadCap, context);
    } catch (const std::exception&) {
      break;
    }
    sums.files_scanned += part.files_scanned;
    sums.threats_found += part.threats_found;
    sums.bytes_scanned += part.bytes_scanned;
    add_unread(sums, part);
    for (FileResult& result : part.results) sums.results.push_back(std::move(result));
  }
  return sums;
}

// Quarantines one infected file under its first detection, by the file the
// scan read (never by its display text); true when it went into quarantine.
// An installed package's unchanged file stays, and the result says why.
bool quarantine_result(FileResult& result) {
  const Detection& first = result.detections.front();
  const std::string threat = threat_name(first);
  std::string error;
  if (std::optional<std::string> kept = package_file_left_in_place(result.found)) {
    result.left_in_place = *kept;
    record_step(ScanStep::threat_history,
                [&] { return history_log_unhandled_threat(threat, result.path, *kept); });
    return false;
  }
  const std::string failure = run_step(ScanStep::quarantine, [&] {
    auto added = quarantine_add_found(result.found, threat, severity_label(first.severity));
    if (!added) error = added.error();
  });
  if (!failure.empty()) error = failure;
  if (!error.empty()) {
    record_step(ScanStep::threat_history,
                [&] { return history_log_unhandled_threat(threat, result.path, error); });
    return false;
  }
  record_step(ScanStep::threat_history, [&] { return history_log_threat(threat, result.path); });
  return true;
}

// Marks and answers how many went into quarantine; one file's failure never
// stops the next.
std::uint64_t quarantine_results(std::vector<FileResult>& results) {
  std::uint64_t quarantined = 0;
  for (FileResult& result : results) {
    if (!result.infected || result.detections.empty()) continue;
    result.quarantined = quarantine_result(result);
    if (result.quarantined) ++quarantined;
  }
  return quarantined;
}

// The error of a root that names nothing: "Chemin introuvable: " and the
// path, with the system's reason when the path could not even be looked at
// (a folder on the way that may not be entered, a loop of links). Nothing for
// a root that exists, whatever it is.
std::optional<std::string> missing_root(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!error) return std::nullopt;
  std::string text = std::string(kPathNotFoundPrefix) + platform::replace_invalid_utf8(path);
  if (status.type() != std::filesystem::file_type::not_found) {
    text += fmt::format(" ({})", platform::os_error_text(error.value()));
  }
  return text;
}

Notice end_notice(std::string_view label, const ScanSummary& summary, std::uint64_t quarantined) {
  const std::uint64_t files = summary.files_scanned;
  const std::uint64_t threats = summary.threats_found;
  const std::uint64_t unread = unread_count(summary);
  // Only a whole pass is told as clean.
  if (threats == 0 && unread > 0) {
    return {.kind = "info",
            .title = "Analyse terminée en partie",
            .body = fmt::format(
                "{} : {}, aucune menace ; {}.", label,
                french::counted(files, "fichier analysé", "fichiers analysés"),
                french::counted(unread, "élément non lu en entier", "éléments non lus en entier")),
            .cause = NoticeCause::user_task};
  }
  if (threats == 0) {
    return {.kind = "ok",
            .title = "Analyse terminée",
            .body = fmt::format("{} : {}, aucune menace.", label,
                                french::counted(files, "fichier analysé", "fichiers analysés")),
            .cause = NoticeCause::user_task};
  }
  const std::string scanned = french::counted(files, "fichier", "fichiers");
  std::string body =
      quarantined == threats
          ? fmt::format("{} : {} en quarantaine ({}).", label,
                        french::counted(threats, "menace", "menaces"), scanned)
          : fmt::format("{} : {}, {} en quarantaine ({}).", label,
                        french::counted(threats, "menace détectée", "menaces détectées"),
                        french::count(quarantined), scanned);
  return {.kind = "threat",
          .title = "⚠️ Menaces détectées",
          .body = std::move(body),
          .action = "open",
          .action_label = "Ouvrir",
          .cause = NoticeCause::user_task};
}

}  // namespace

Json scan_progress_payload(std::string_view file, std::uint64_t done, std::string_view label) {
  Json payload = Json::object();
  payload["file"] = file;
  payload["done"] = done;
  payload["label"] = label;
  return payload;
}

Json scan_done_payload(std::uint64_t files, std::uint64_t threats, std::uint64_t unread,
                       std::string_view label) {
  Json payload = Json::object();
  payload["files"] = files;
  payload["threats"] = threats;
  payload["unread"] = unread;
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

ScanSummary run_scan(const std::shared_ptr<desktop::EventSink>& events,
                     const std::vector<std::string>& targets, std::string_view label,
                     std::optional<std::uint64_t> budget, const ClockReader& now,
                     const WalkScope& scope) {
  const RunningScan running;
  const std::uint64_t generation = scan_generation.fetch_add(1) + 1;
  const Instant started = now();
  RunEvents sink(events);

  offer_notice(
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
                              .now = now,
                              .scope = scope};
  ScanSummary summary = walk_targets(targets, context);
  summary.duration_ms = whole_milliseconds(started, now());

  const std::uint64_t quarantined = quarantine_results(summary.results);
  record_step(ScanStep::statistics, [&] {
    return stats_record_scan(summary.files_scanned, quarantined,
                             summary.threats_found - quarantined);
  });
  record_step(ScanStep::scan_history, [&] {
    return history_log_scan(summary.files_scanned, summary.threats_found, summary.duration_ms,
                            summary.bytes_scanned);
  });

  if (scan_generation.load() == generation) {
    sink.emit("scan_done", scan_done_payload(summary.files_scanned, summary.threats_found,
                                             unread_count(summary), label));
    offer_notice(end_notice(label, summary, quarantined));
  }
  return summary;
}

ScanSummary quick_scan_job(const std::shared_ptr<desktop::EventSink>& events) {
  return run_scan(events, quick_scan_targets(), kQuickScanLabel, kQuickScanBudgetSeconds);
}

ScanSummary full_scan_job(const std::shared_ptr<desktop::EventSink>& events) {
  return full_scan_over(events, full_scan_roots());
}

ScanSummary full_scan_over(const std::shared_ptr<desktop::EventSink>& events,
                           const std::vector<std::string>& roots) {
  return run_scan(events, roots, kFullScanLabel, std::nullopt, MonotonicClock::now,
                  full_scan_scope(roots));
}

ScanSummary path_scan_job(const std::shared_ptr<desktop::EventSink>& events,
                          const std::string& path) {
  if (std::optional<std::string> missing = missing_root(path)) {
    ScanSummary summary;
    summary.error = std::move(*missing);
    return summary;
  }
  return run_scan(events, {path}, kPathScanLabel, std::nullopt);
}

ScopedScanStepFailure::ScopedScanStepFailure(ScanStep step) : bit_(step_bit(step)) {
  failing_steps.fetch_or(bit_);
}

ScopedScanStepFailure::~ScopedScanStepFailure() {
  failing_steps.fetch_and(~bit_);
}

void cancel_running_scan(const std::shared_ptr<desktop::EventSink>& events) {
  scan_generation.fetch_add(1);
  RunEvents(events).emit("scan_done", scan_cancelled_payload());
}

}  // namespace talvo
