#include "cleaner/recycle_bin.h"

#include <cstdint>

#include <fmt/format.h>

#include "french/figures.h"

namespace talvo {
namespace {

constexpr platform::ResultCode kUnexpected = 0x8000FFFF;

bool succeeded(platform::ResultCode code) {
  return static_cast<std::int32_t>(code) >= 0 || code == kUnexpected;
}

// " (taille partielle : 1 dossier illisible — {reason})" when the query
// could not count everything.
std::string partial_size(const platform::TreeWalkMisses& missed) {
  if (missed.folders == 0) return {};
  return fmt::format(" (taille partielle : {} — {})",
                     french::counted(missed.folders, "dossier illisible", "dossiers illisibles"),
                     missed.first_reason);
}

}  // namespace

std::expected<std::string, std::string> recycle_bin_outcome(
    const std::expected<platform::RecycleBinContents, platform::ResultCode>& query,
    const std::function<platform::ResultCode()>& empty) {
  // A bin whose folders could not all be read is not known to be empty.
  if (!query || (query->items == 0 && query->missed.folders == 0)) return "Corbeille déjà vide.";
  const platform::ResultCode code = empty();
  if (!succeeded(code)) {
    return std::unexpected(fmt::format("Impossible de vider la corbeille (code 0x{:08X}).", code));
  }
  return fmt::format("Corbeille vidée : {}, {}{}.",
                     french::counted(query->items, "élément", "éléments"),
                     french::freed(query->bytes), partial_size(query->missed));
}

std::expected<std::string, std::string> purge_recycle_bin() {
  return recycle_bin_outcome(platform::query_recycle_bin(), platform::empty_recycle_bin);
}

}  // namespace talvo
