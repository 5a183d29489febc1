/*
 * Keeps running totals of scans and threats in stats.json. Each recording goes through
 * change_stats, which holds record_lock and the store change lock from the load to the save, so
 * that recorders in several threads or processes each add onto the last saved totals. A file that
 * cannot be decoded is renamed aside before the new totals, started from zeros, replace it.
 * Readers load without any lock: stats_load turns any failure into zeros, while stats_read reports
 * one. last_scan_label turns the stamped epoch into a French relative label.
 */
#include "store/stats.h"

#include <mutex>

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "store/data_folder.h"
#include "store/epoch_clock.h"
#include "store/record_decoder.h"
#include "store/saturating.h"
#include "store/store_file.h"
#include "store/store_lock.h"

namespace talvo {
namespace {

// With stats.lock, held from the load to the save of one recorded scan, so
// that none is lost.
std::mutex record_lock;

constexpr FieldShape kStatsShape[] = {
    {"files_scanned"}, {"threats_blocked"}, {"last_scan_epoch"}, {"threats_unhandled"}};

// Missing and undecodable files both give the all-zero Stats; the state tells them apart for
// callers that must.
LoadedStore<Stats> load_stats_file(const std::filesystem::path& path) {
  return load_record_store(path, kStatsShape, stats_from_value, Stats{});
}

// One load-change-save of stats.json under both locks.
template <typename Change>
std::expected<void, std::string> change_stats(Change change) {
  const std::filesystem::path path = stats_path();
  // Held until the function returns, so the load, the change and the save form one step.
  const StoreChangeLock held = lock_store_changes(record_lock, path);
  const LoadedStore<Stats> loaded = load_stats_file(path);
  Stats next = loaded.value;
  change(next);
  // The change has already been applied to zeros; renaming first keeps the unreadable file from
  // being overwritten by the save below.
  if (loaded.state == StoreFileState::undecodable) keep_store_file_aside(path);
  if (auto saved = save_store(path, stats_to_json(next)); !saved) {
    return std::unexpected("Les statistiques n’ont pas pu être enregistrées : " + saved.error());
  }
  return {};
}

void add_threats(Stats& stats, std::uint64_t blocked, std::uint64_t unhandled) {
  stats.threats_blocked = saturating_add(stats.threats_blocked, blocked);
  stats.threats_unhandled = saturating_add(stats.threats_unhandled, unhandled);
}

}  // namespace

Json stats_to_json(const Stats& stats) {
  return Json{
      {"files_scanned", stats.files_scanned},
      {"threats_blocked", stats.threats_blocked},
      {"last_scan_epoch", stats.last_scan_epoch},
      {"threats_unhandled", stats.threats_unhandled},
  };
}

std::expected<Stats, std::string> stats_from_value(const Json& value) {
  Stats stats;
  // Only threats_unhandled has a default (optional false, has_default true), so a file without it
  // reads 0 while any other missing field fails the whole record.
  const FieldSpec fields[] = {
      {"files_scanned", into(stats.files_scanned)},
      {"threats_blocked", into(stats.threats_blocked)},
      {"last_scan_epoch", into(stats.last_scan_epoch)},
      {"threats_unhandled", into(stats.threats_unhandled), false, true},
  };
  if (DecodeResult decoded = decode_record(value, "Stats", fields, MissingFields::fail); !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }
  return stats;
}

Stats stats_load() {
  return load_stats_file(stats_path()).value;
}

std::expected<Stats, std::string> stats_read() {
  const std::filesystem::path path = stats_path();
  LoadedStore<Stats> loaded = load_stats_file(path);
  // Both a missing file (zeros) and a decoded one succeed here.
  if (loaded.state != StoreFileState::undecodable) return std::move(loaded.value);
  return std::unexpected("Statistiques illisibles : " +
                         platform::replace_invalid_utf8(path.native()));
}

std::expected<void, std::string> stats_record_scan(std::uint64_t files, std::uint64_t blocked,
                                                   std::uint64_t unhandled) {
  return change_stats([&](Stats& stats) {
    stats.files_scanned = saturating_add(stats.files_scanned, files);
    stats.last_scan_epoch = epoch_seconds_now();
    add_threats(stats, blocked, unhandled);
  });
}

std::expected<void, std::string> stats_record_threats(std::uint64_t blocked,
                                                      std::uint64_t unhandled) {
  // With nothing to add, the file is neither locked nor rewritten.
  if (blocked == 0 && unhandled == 0) return {};
  return change_stats([&](Stats& stats) { add_threats(stats, blocked, unhandled); });
}

std::string last_scan_label(std::uint64_t epoch) {
  return last_scan_label(epoch, epoch_seconds_now());
}

std::string last_scan_label(std::uint64_t epoch, std::uint64_t now) {
  if (epoch == 0) return "Jamais";
  // A clock behind the stamp gives age 0, read as "À l’instant". For example, an age of 7200 gives
  // "Il y a 2 h" and 90000 gives "Il y a 1 j", with the division rounding down.
  const std::uint64_t age = now > epoch ? now - epoch : 0;
  if (age < 60) return "À l’instant";
  if (age < 3600) return fmt::format("Il y a {} min", age / 60);
  if (age < 86400) return fmt::format("Il y a {} h", age / 3600);
  return fmt::format("Il y a {} j", age / 86400);
}

}  // namespace talvo
