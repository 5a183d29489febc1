#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace talvo {

// What became of each of the two lists.
struct PrivacyCleanup {
  std::expected<std::uint64_t, std::string> recent_files{};  // entries removed
  std::uint64_t thumbnails = 0;                            // files removed
  std::optional<std::string> thumbnails_failure{};
};

// The answer for one cleanup: how many lists were cleared and what could not
// be; a failure when nothing was cleared and something could not be.
std::expected<std::string, std::string> privacy_cleanup_text(const PrivacyCleanup& cleanup);

// Empties the user's recent-files list and thumbnail cache.
std::expected<std::string, std::string> clear_privacy_traces();

}  // namespace talvo
