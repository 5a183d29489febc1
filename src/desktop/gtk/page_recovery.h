#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace talvo::desktop {

// What follows the end of a page's web process (a crash, the memory limit, a
// kill): the page is loaded again once; when its process ends again within
// a minute of the last end, the page is not reloaded but a French error takes
// its place, so that a page that keeps failing does not loop.
enum class PageEndStep { reload, show_error };

inline constexpr std::chrono::minutes kPageEndWindow{1};

inline constexpr std::string_view kPageFailedText =
    "La page de TALVO Antivirus s’est arrêtée deux fois en moins d’une minute : elle n’est "
    "plus rechargée. Relancez le programme pour la retrouver.";

struct PageEnds {
  std::optional<std::chrono::steady_clock::time_point> last;
};

// Notes the end at `now` and says what to do.
PageEndStep next_page_end_step(PageEnds& ends, std::chrono::steady_clock::time_point now);

}  // namespace talvo::desktop
