// Writes the program's icon for the icon theme: <folder>/<n>x<n>/apps/talvo.png
// for each size given after the folder.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "context/png_writer.h"
#include "context/window_icon.h"

// Exits with 2 when no size is given. Any failure at one size ends the run with 1, and icons
// already written for earlier sizes stay on disk.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: talvo_icon_writer <folder> <size>...\n", stderr);
    return 2;
  }
  try {
    for (int i = 2; i < argc; ++i) {
      // stoul throws on text that is not a number or is out of range, and the catch below reports
      // it.
      const auto size = static_cast<std::uint32_t>(std::stoul(argv[i]));
      const auto png = talvo::encode_png_rgba(talvo::draw_window_icon(size), size, size);
      if (!png) throw std::runtime_error(png.error());
      const std::filesystem::path folder = std::filesystem::path(argv[1]) /
                                           (std::to_string(size) + "x" + std::to_string(size)) /
                                           "apps";
      // Creates, for example, <folder>/48x48/apps with any missing parents. Folders that already
      // exist are fine.
      std::filesystem::create_directories(folder);
      std::ofstream out(folder / "talvo.png", std::ios::binary | std::ios::trunc);
      out << *png;
      // Flushing here makes a write failure visible before the stream is destroyed.
      if (!out.flush()) throw std::runtime_error("cannot write " + (folder / "talvo.png").string());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "talvo_icon_writer: %s\n", error.what());
    return 1;
  }
  return 0;
}
