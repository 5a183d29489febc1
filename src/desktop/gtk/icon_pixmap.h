#pragma once

#include <vector>

#include "desktop/icon.h"

namespace talvo::desktop {

// The icon's pixels as the tray protocol carries them: one ARGB32 word per
// pixel in network byte order, that is the bytes A, R, G, B.
std::vector<unsigned char> argb32_pixels(const Icon& icon);

}  // namespace talvo::desktop
