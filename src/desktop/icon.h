#pragma once

#include <cstdint>
#include <vector>

namespace talvo::desktop {

// An image of straight (not premultiplied) 8-bit RGBA pixels, rows from the top.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<unsigned char> rgba;
};

}  // namespace talvo::desktop
