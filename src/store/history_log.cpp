/*
 * Builds the French events for actions, threats and scans, and logs each one through history_add,
 * which stamps id and date_epoch. The builders leave those two at 0. They set counters only where
 * they mean something: threat events carry threats = 1, scan events carry all four counters, and
 * action events carry none.
 */
#include "store/history.h"

#include <fmt/format.h>

#include "french/figures.h"

namespace talvo {
namespace {

// Above this many files a scan counts as a complete one.
constexpr std::uint64_t kQuickScanFiles = 5000;

}  // namespace

// No counter is set, so all four are stored as null and add nothing to the totals of
// history_summary.
HistoryEvent action_event(std::string_view title, std::string_view detail) {
  return HistoryEvent{
      .etype = "Actions",
      .title = std::string(title),
      .detail = std::string(detail),
      .status = "Terminé",
  };
}

std::expected<void, std::string> history_log_action(std::string_view title,
                                                    std::string_view detail) {
  return history_add(action_event(title, detail));
}

// Counts as one threat in the total of history_summary; the path appears in parentheses after the
// threat's name.
HistoryEvent threat_event(std::string_view threat, std::string_view path) {
  return HistoryEvent{
      .etype = "Menaces",
      .title = "Menace bloquée",
      .detail = fmt::format("{} mis en quarantaine ({})", threat, path),
      .status = "Bloquée",
      .threats = 1,
  };
}

// Same kind and count as threat_event, so the summary counts it as a threat too. Only the title,
// the detail with its reason, and the status show that it was not quarantined.
HistoryEvent unhandled_threat_event(std::string_view threat, std::string_view path,
                                    std::string_view reason) {
  return HistoryEvent{
      .etype = "Menaces",
      .title = "Menace détectée",
      .detail = fmt::format("{} non mis en quarantaine ({}) : {}", threat, path, reason),
      .status = "Non traitée",
      .threats = 1,
  };
}

std::expected<void, std::string> history_log_threat(std::string_view threat,
                                                    std::string_view path) {
  return history_add(threat_event(threat, path));
}

std::expected<void, std::string> history_log_unhandled_threat(std::string_view threat,
                                                              std::string_view path,
                                                              std::string_view reason) {
  return history_add(unhandled_threat_event(threat, path, reason));
}

std::expected<void, std::string> history_log_scan(std::uint64_t files, std::uint64_t threats,
                                                  std::uint64_t duration_ms, std::uint64_t bytes) {
  // Example: 5000 files gives "Analyse terminée" and 5001 gives "Analyse complète terminée". The
  // status depends only on whether threats is 0.
  return history_add(HistoryEvent{
      .etype = "Analyses",
      .title = files <= kQuickScanFiles ? "Analyse terminée" : "Analyse complète terminée",
      .detail =
          fmt::format("{} · {}", french::counted(files, "fichier analysé", "fichiers analysés"),
                      french::counted(threats, "menace", "menaces")),
      .status = threats == 0 ? "Réussi" : "Menaces détectées",
      .files = files,
      .threats = threats,
      .duration_ms = duration_ms,
      .bytes = bytes,
  });
}

}  // namespace talvo
