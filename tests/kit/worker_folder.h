#pragma once

#include <sys/types.h>
#include <filesystem>
#include <optional>

namespace talvo::test {

// A private result folder below `parent` as the program makes one for an
// elevated worker (0700, named as it names them), owned by `owner` when one is
// given: the only place a worker accepts for its result.
std::filesystem::path make_worker_folder(const std::filesystem::path& parent,
                                         std::optional<uid_t> owner = std::nullopt);

}  // namespace talvo::test
