#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "store/json_form.h"

namespace talvo {

// Running totals of the finished user scans and of the threats put into
// quarantine; fields in their JSON order.
struct Stats {
  std::uint64_t files_scanned = 0;
  // Threats that went into quarantine, from scans, drives and real-time
  // protection alike: the one count of blocked threats every page shows.
  std::uint64_t threats_blocked = 0;
  std::uint64_t last_scan_epoch = 0;  // 0: never
  // Threats that scans found but could not put into quarantine; a file of
  // an older program version without it reads 0.
  std::uint64_t threats_unhandled = 0;

  bool operator==(const Stats&) const = default;
};

Json stats_to_json(const Stats& stats);
// Every field is required: a record without defaults.
std::expected<Stats, std::string> stats_from_value(const Json& value);

// The totals of stats.json; all zeros when it is missing or unreadable.
Stats stats_load();
// The same, but a file that is there and cannot be read or decoded is a
// failure with its reason; a missing file is the zeros of no scan yet.
std::expected<Stats, std::string> stats_read();

// Adds one finished scan (the totals stop at 2^64 - 1) and stamps its end.
// Safe from several threads and processes. Fails with "Les statistiques
// n’ont pas pu être enregistrées : " and the reason when the file could not
// be saved.
std::expected<void, std::string> stats_record_scan(std::uint64_t files, std::uint64_t blocked,
                                                   std::uint64_t unhandled = 0);

// Adds threats handled outside a user scan (real-time protection, drives);
// the time of the last scan stays. Fails as stats_record_scan does.
std::expected<void, std::string> stats_record_threats(std::uint64_t blocked,
                                                      std::uint64_t unhandled);

// "Jamais", "À l’instant", "Il y a {} min", "Il y a {} h" or "Il y a {} j".
std::string last_scan_label(std::uint64_t epoch);
std::string last_scan_label(std::uint64_t epoch, std::uint64_t now);

}  // namespace talvo
