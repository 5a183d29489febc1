/*
 * Purges quarantine entries older than the retention period. quarantine_delete_matching picks them
 * with expired while it holds its change lock. Entries it chose but kept go to the start-up log,
 * and the dropped entries become history actions that are saved together.
 */
#include "quarantine/quarantine_retention.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "french/figures.h"
#include "logs/startup_log.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"

namespace talvo {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86'400;

bool expired(const QuarantineEntry& entry, std::uint32_t days, std::uint64_t now) {
  // A date after now, as when the clock was set back, also has no known age, so that entry is
  // kept.
  if (entry.date_epoch == 0 || entry.date_epoch > now) return false;
  // The age must be strictly more than the given number of days. With days 1, an entry exactly
  // 86,400 seconds old stays and one 86,401 seconds old goes.
  return now - entry.date_epoch > static_cast<std::uint64_t>(days) * kSecondsPerDay;
}

}  // namespace

std::uint32_t retention_days(const Settings& settings) {
  return std::max<std::uint32_t>(settings.quarantine_retention_days, 1);
}

std::size_t purge_expired_entries(std::uint32_t days, std::uint64_t now) {
  const std::expected<DeletedEntries, std::string> purged = quarantine_delete_matching(
      [&](const QuarantineEntry& entry) { return expired(entry, days, now); });
  if (!purged) {
    log_startup("quarantaine : purge des entrées anciennes impossible (" + purged.error() + ")");
    return 0;
  }
  for (const auto& [entry, why] : purged->kept) {
    log_startup(fmt::format("quarantaine : {} ({}) gardé malgré son ancienneté ({})",
                            entry.original_path, entry.threat, why));
  }
  std::vector<HistoryEvent> events;
  for (const QuarantineEntry& entry : purged->deleted) {
    events.push_back(
        action_event("Fichier supprimé de la quarantaine",
                     fmt::format("{} ({}) : plus de {} en quarantaine.", entry.original_path,
                                 entry.threat, french::counted(days, "jour", "jours"))));
  }
  // All dropped entries are saved to the history at once. If that save fails it is only logged,
  // and the returned count still includes them.
  log_if_failed(history_add_all(std::move(events)));
  return purged->deleted.size();
}

}  // namespace talvo
