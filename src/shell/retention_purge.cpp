/*
 * Runs the quarantine retention purge for ever. Each pass reads the retention in days from the
 * settings, deletes older entries and logs how many went, then sleeps for a day.
 */
#include "shell/retention_purge.h"

#include <chrono>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "french/figures.h"
#include "logs/startup_log.h"
#include "quarantine/epoch_time.h"
#include "quarantine/quarantine_retention.h"

namespace talvo {

void retention_purge_loop() {
  for (;;) {
    // One pass that fails must not end the purge.
    try {
      const std::uint32_t days = retention_days(settings_get());
      // Nothing is logged when no entry was deleted.
      if (const std::size_t purged = purge_expired_entries(days, now_epoch_secs())) {
        log_startup(fmt::format(
            "quarantaine : {} de plus de {} {}", french::counted(purged, "entrée", "entrées"),
            french::counted(days, "jour", "jours"), purged > 1 ? "supprimées" : "supprimée"));
      }
    } catch (const std::exception& error) {
      log_startup(fmt::format("quarantaine : purge interrompue ({})", error.what()));
    }
    // The sleep follows a failed pass as well, so that pass is tried again the next day.
    std::this_thread::sleep_for(std::chrono::hours(24));
  }
}

}  // namespace talvo
