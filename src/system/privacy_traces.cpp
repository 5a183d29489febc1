/*
 * Empties the user's recent-documents list and thumbnail cache and describes the outcome in a
 * French sentence. clear_privacy_traces finds both locations, clears each one found and fills
 * PrivacyCleanup. privacy_cleanup_text then decides from that record alone between a success text
 * and a failure.
 */
#include "system/privacy_traces.h"

#include <vector>

#include <fmt/format.h>

#include "french/figures.h"
#include "platform/xdg/recent_files.h"

namespace talvo {
namespace {

constexpr std::string_view kNoHome = "dossier personnel introuvable";

}  // namespace

std::expected<std::string, std::string> privacy_cleanup_text(const PrivacyCleanup& cleanup) {
  std::size_t cleared = 0;
  std::vector<std::string> failures;
  // The list counts as cleared only when at least one entry was removed; an empty list is neither
  // cleared nor a failure.
  if (!cleanup.recent_files) {
    failures.push_back("documents récents (" + cleanup.recent_files.error() + ")");
  } else if (*cleanup.recent_files > 0) {
    ++cleared;
  }
  // The thumbnails can count as cleared and also carry a failure, so a partial removal is reported
  // both ways.
  if (cleanup.thumbnails > 0) ++cleared;
  if (cleanup.thumbnails_failure)
    failures.push_back("miniatures (" + *cleanup.thumbnails_failure + ")");

  std::string failed;
  for (const std::string& failure : failures) failed += (failed.empty() ? "" : ", ") + failure;
  // A failure is returned only when nothing was cleared and something failed. For example, 3
  // recent entries removed while the cache could not be found give "1 liste sur 2" followed by the
  // "Non effacé" note.
  if (cleared == 0 && !failures.empty()) {
    return std::unexpected("Effacement de l’historique impossible : " + failed);
  }
  if (cleared == 0) return std::string("Historique récent : rien à effacer.");
  std::string text =
      fmt::format("Historique récent effacé ({} sur 2 : documents récents, miniatures).",
                  french::counted(cleared, "liste", "listes"));
  if (!failures.empty()) text += " Non effacé : " + failed + ".";
  return text;
}

std::expected<std::string, std::string> clear_privacy_traces() {
  const std::optional<std::filesystem::path> list = platform::recent_files_list();
  const std::optional<std::filesystem::path> cache = platform::thumbnail_cache();
  // Starts as the "home not found" failure and is replaced only when a path for the list was
  // found.
  PrivacyCleanup cleanup{.recent_files = std::unexpected(std::string(kNoHome)),
                         .thumbnails = 0,
                         .thumbnails_failure = std::nullopt};
  if (list) cleanup.recent_files = platform::clear_recent_files(*list);
  if (cache) {
    const platform::CacheCleanup thumbnails = platform::clear_thumbnail_cache(*cache);
    cleanup.thumbnails = thumbnails.removed;
    cleanup.thumbnails_failure = thumbnails.failure;
  } else {
    cleanup.thumbnails_failure = std::string(kNoHome);
  }
  return privacy_cleanup_text(cleanup);
}

}  // namespace talvo
