#pragma once

#include <cstddef>
#include <cstdint>

#include "store/settings.h"

namespace talvo {

// How many days an entry is kept: `quarantine_retention_days` as stored, and
// at least 1 (a file written by hand may hold 0).
std::uint32_t retention_days(const Settings& settings);

// Deletes every entry quarantined more than `days` days before `now` (whole
// seconds since 1970), blobs then index, as one change of the index, and logs
// each as one action, all in one change of the history. What could not be
// done (an entry kept, the index or the history not saved) goes to the
// start-up log with the reason. Entries dated 0 (made while the clock stood
// before 1970) have no known age and are kept. Answers how many entries went.
std::size_t purge_expired_entries(std::uint32_t days, std::uint64_t now);

}  // namespace talvo
