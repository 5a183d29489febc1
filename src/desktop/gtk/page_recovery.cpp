/*
 * Records each end of a page and returns show_error when the previous end came less than a minute
 * earlier; otherwise it returns reload.
 */
#include "desktop/gtk/page_recovery.h"

namespace talvo::desktop {

PageEndStep next_page_end_step(PageEnds& ends, std::chrono::steady_clock::time_point now) {
  const bool again_soon = ends.last && now - *ends.last < kPageEndWindow;
  ends.last = now;
  return again_soon ? PageEndStep::show_error : PageEndStep::reload;
}

}  // namespace talvo::desktop
