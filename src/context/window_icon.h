#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace talvo {

// The default window icon, also the tray icon: a blue rounded square with a
// white outlined shield holding a check mark. Straight (not premultiplied)
// RGBA, 8 bits per channel, rows from the top.
struct WindowIcon {
  static constexpr std::uint32_t kWidth = 32;
  static constexpr std::uint32_t kHeight = 32;
  std::array<unsigned char, kWidth * kHeight * 4> rgba;
};

// Drawn once, on first use.
const WindowIcon& default_window_icon();

// The same icon drawn at `size` by `size` pixels (the icon theme's sizes), in
// the same RGBA form.
std::vector<unsigned char> draw_window_icon(std::uint32_t size);

}  // namespace talvo
