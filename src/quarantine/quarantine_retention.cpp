#include "quarantine/quarantine_retention.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "french/figures.h"
#include "logs/startup_log.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"

namespace talvo {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86'400;

bool expired(const QuarantineEntry& entry, std::uint32_t days, std::uint64_t now) {
  if (entry.date_epoch == 0 || entry.date_epoch > now) return false;
  return now - entry.date_epoch > static_cast<std::uint64_t>(days) * kSecondsPerDay;
}

}  // namespace

std::uint32_t retention_days(const Settings& settings) {
  return std::max<std::uint32_t>(settings.quarantine_retention_days, 1);
}

std::size_t purge_expired_entries(std::uint32_t days, std::uint64_t now) {
  std::size_t purged = 0;
  for (const QuarantineEntry& entry : quarantine_load_index()) {
    if (!expired(entry, days, now)) continue;
    // An entry gone meanwhile (restored, deleted) is no failure of the purge.
    if (!quarantine_delete_entry(entry.id)) continue;
    log_if_failed(
        history_log_action("Fichier supprimé de la quarantaine",
                           fmt::format("{} ({}) : plus de {} en quarantaine.", entry.original_path,
                                       entry.threat, french::counted(days, "jour", "jours"))));
    ++purged;
  }
  return purged;
}

}  // namespace talvo
