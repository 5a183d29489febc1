#pragma once

#include <memory>

#include "desktop/window.h"

namespace talvo {

// Whether the calling window is visible; true when it cannot be asked, so that
// a page never pauses itself because of a failed question.
bool window_is_visible(const std::shared_ptr<desktop::Window>& window);

}  // namespace talvo
