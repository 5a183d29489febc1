/*
 * Converts the RGBA bytes of an icon into the A, R, G, B byte order that the tray uses, one pixel
 * at a time.
 */
#include "desktop/gtk/icon_pixmap.h"

namespace talvo::desktop {

std::vector<unsigned char> argb32_pixels(const Icon& icon) {
  std::vector<unsigned char> pixels;
  pixels.reserve(icon.rgba.size());
  // A trailing partial pixel is skipped: 10 bytes yield two pixels.
  for (std::size_t at = 0; at + 4 <= icon.rgba.size(); at += 4) {
    pixels.push_back(icon.rgba[at + 3]);
    pixels.push_back(icon.rgba[at]);
    pixels.push_back(icon.rgba[at + 1]);
    pixels.push_back(icon.rgba[at + 2]);
  }
  return pixels;
}

}  // namespace talvo::desktop
