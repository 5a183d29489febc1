#include "store/stats.h"

#include <mutex>

#include <fmt/format.h>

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

constexpr FieldShape kStatsShape[] = {{"files_scanned"}, {"threats_blocked"}, {"last_scan_epoch"}};

LoadedStore<Stats> load_stats_file(const std::filesystem::path& path) {
  return load_record_store(path, kStatsShape, stats_from_value, Stats{});
}

}  // namespace

Json stats_to_json(const Stats& stats) {
  return Json{
      {"files_scanned", stats.files_scanned},
      {"threats_blocked", stats.threats_blocked},
      {"last_scan_epoch", stats.last_scan_epoch},
  };
}

std::expected<Stats, std::string> stats_from_value(const Json& value) {
  Stats stats;
  const FieldSpec fields[] = {
      {"files_scanned", into(stats.files_scanned)},
      {"threats_blocked", into(stats.threats_blocked)},
      {"last_scan_epoch", into(stats.last_scan_epoch)},
  };
  if (DecodeResult decoded = decode_record(value, "Stats", fields, MissingFields::fail); !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }
  return stats;
}

Stats stats_load() {
  return load_stats_file(stats_path()).value;
}

void stats_record_scan(std::uint64_t files, std::uint64_t threats) {
  const std::filesystem::path path = stats_path();
  const StoreChangeLock change = lock_store_changes(record_lock, path);
  const LoadedStore<Stats> loaded = load_stats_file(path);
  const Stats next{
      .files_scanned = saturating_add(loaded.value.files_scanned, files),
      .threats_blocked = saturating_add(loaded.value.threats_blocked, threats),
      .last_scan_epoch = epoch_seconds_now(),
  };
  if (loaded.state == StoreFileState::undecodable) keep_store_file_aside(path);
  (void)save_store(path, stats_to_json(next));
}

std::string last_scan_label(std::uint64_t epoch) {
  return last_scan_label(epoch, epoch_seconds_now());
}

std::string last_scan_label(std::uint64_t epoch, std::uint64_t now) {
  if (epoch == 0) return "Jamais";
  const std::uint64_t age = now > epoch ? now - epoch : 0;
  if (age < 60) return "À l’instant";
  if (age < 3600) return fmt::format("Il y a {} min", age / 60);
  if (age < 86400) return fmt::format("Il y a {} h", age / 3600);
  return fmt::format("Il y a {} j", age / 86400);
}

}  // namespace talvo
