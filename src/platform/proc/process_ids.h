#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

namespace talvo::platform {

// The one listing of process ids: the ids a /proc-like folder lists (the
// processes of /proc, the threads of /proc/<pid>/task), in ascending order.
// Names that are no plain decimal id above 0 are passed over. The errno value when
// the folder cannot be listed.
std::expected<std::vector<std::uint32_t>, int> list_process_ids(
    const std::filesystem::path& folder);

}  // namespace talvo::platform
