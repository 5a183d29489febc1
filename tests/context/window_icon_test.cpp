/*
 * Tests the built-in window icon and the PNG encoder. default_window_icon holds a 32 by 32 RGBA
 * image drawn by draw_window_icon, which can also draw the same picture at larger sizes.
 * encode_png_rgba wraps pixel rows in PNG chunks; the tests verify each chunk checksum with zlib's
 * crc32 and inflate the image data to compare it byte for byte. Pixels are checked by colour class
 * rather than exact values.
 */
#include "context/window_icon.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "context/png_writer.h"

namespace talvo {
namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel pixel_at(int x, int y) {
  // Rows are 32 pixels of four bytes each, so pixel (x, y) starts at byte (y * 32 + x) * 4.
  const unsigned char* p = &default_window_icon().rgba[(y * 32 + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Both colour classes require full opacity, so a partly transparent pixel counts as neither.
bool is_white(Pixel p) {
  return p.r > 230 && p.g > 230 && p.b > 230 && p.a == 255;
}
bool is_blue(Pixel p) {
  return p.b > 200 && p.r < 80 && p.a == 255;
}

TEST(WindowIcon, IsA32By32RgbaImage) {
  EXPECT_EQ(default_window_icon().rgba.size(), 4096u);
  EXPECT_EQ(WindowIcon::kWidth * WindowIcon::kHeight * 4, 4096u);
}

TEST(WindowIcon, BlueRoundedSquareWithWhiteShieldAndCheck) {
  EXPECT_EQ(pixel_at(0, 0).a, 0);  // rounded corners are transparent
  EXPECT_EQ(pixel_at(31, 31).a, 0);
  EXPECT_TRUE(is_blue(pixel_at(16, 1)));    // the square's own edge
  EXPECT_TRUE(is_blue(pixel_at(2, 16)));    // outside the shield
  EXPECT_TRUE(is_white(pixel_at(8, 11)));   // left side of the outline
  EXPECT_TRUE(is_white(pixel_at(23, 11)));  // right side of the outline
  EXPECT_TRUE(is_blue(pixel_at(16, 9)));    // inside the shield, above the check
  EXPECT_TRUE(is_white(pixel_at(15, 18)));  // the check's corner
  EXPECT_TRUE(is_white(pixel_at(19, 13)));  // its long stroke
}

// The icon theme's sizes are the same drawing: at 32 pixels the window's
// icon itself, larger ones with each mark where it lies on the 32-unit square.
TEST(WindowIcon, DrawsTheSameIconAtTheThemesSizes) {
  const std::vector<unsigned char> same = draw_window_icon(32);
  // Drawing at 32 must reproduce the stored icon exactly.
  EXPECT_TRUE(std::equal(same.begin(), same.end(), default_window_icon().rgba.begin()));
  for (const std::uint32_t size : {48u, 128u, 256u}) {
    const std::vector<unsigned char> rgba = draw_window_icon(size);
    ASSERT_EQ(rgba.size(), std::size_t{size} * size * 4) << size;
    const auto at = [&](double x, double y) {
      // Maps a point on the 32-unit square to a pixel by truncation; at size 48, (8.2, 11.5) gives
      // column 12 and row 17.
      const auto column = static_cast<std::size_t>(x * size / 32);
      const auto row = static_cast<std::size_t>(y * size / 32);
      const unsigned char* p = &rgba[(row * size + column) * 4];
      return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0).a, 0) << size;
    EXPECT_TRUE(is_blue(at(2.5, 16.5))) << size;
    EXPECT_TRUE(is_white(at(8.2, 11.5))) << size;
    EXPECT_TRUE(is_blue(at(16.5, 9.5))) << size;
    EXPECT_TRUE(is_white(at(15.2, 18.6))) << size;
  }
}

std::uint32_t be32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Walks the chunks, checking each checksum, and returns the image data.
std::string idat_of(const std::string& png) {
  std::string data;
  // Chunks follow the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC, so it spans 12 bytes plus its length.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    // The CRC covers the type and the data but not the length.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    EXPECT_EQ(crc, be32(png, at + 8 + length)) << type;
    // Image data may be split over several IDAT chunks, which are joined before inflating.
    if (type == "IDAT") data += png.substr(at + 8, length);
    at += 12 + length;
  }
  return data;
}

TEST(PngWriter, WritesAValidImageThatInflatesToTheRows) {
  const auto& icon = default_window_icon();
  const auto png = encode_png_rgba(icon.rgba, 32, 32);
  ASSERT_TRUE(png) << png.error();
  ASSERT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png->substr(12, 4), "IHDR");
  EXPECT_EQ(be32(*png, 16), 32u);
  EXPECT_EQ(be32(*png, 20), 32u);
  // The five IHDR bytes after width and height must match these exactly.
  EXPECT_EQ(png->substr(24, 5), std::string("\x08\x06\x00\x00\x00", 5));
  // IEND has no data, so its type sits eight bytes from the end, just before its CRC.
  EXPECT_EQ(png->substr(png->size() - 8, 4), "IEND");

  const std::string compressed = idat_of(*png);
  // Each row is one filter byte plus 32 * 4 pixel bytes, so 32 * 129 = 4128 bytes in all.
  std::string rows(32 * (1 + 32 * 4), '\0');
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                       reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  ASSERT_EQ(size, rows.size());
  for (int y = 0; y < 32; ++y) {
    const std::size_t row = y * (1 + 32 * 4);
    // Filter byte zero means the row is stored unchanged, so the next 128 bytes must equal the
    // icon's row.
    EXPECT_EQ(rows[row], '\0');
    EXPECT_EQ(std::memcmp(rows.data() + row + 1, icon.rgba.data() + y * 128, 128), 0) << y;
  }
}

TEST(PngWriter, SplitsLargeImagesIntoStoredBlocks) {
  // 80000 pixel bytes plus 100 filter bytes exceed the 65535-byte limit of a stored deflate block,
  // so the encoder must emit several blocks.
  const std::string pixels(200 * 100 * 4, '\x7f');  // more than one 64 KiB block
  const auto png = encode_png_rgba(
      {reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size()}, 200, 100);
  ASSERT_TRUE(png);
  const std::string compressed = idat_of(*png);
  std::string rows(100 * (1 + 200 * 4), '\0');
  uLongf size = rows.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                       reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  EXPECT_EQ(size, rows.size());
}

TEST(PngWriter, RefusesAPixelCountThatDoesNotMatch) {
  const auto& icon = default_window_icon();
  // A 32 by 31 image needs 3968 bytes rather than the 4096 given, and a 0 by 0 image does not
  // match them either.
  EXPECT_FALSE(encode_png_rgba(icon.rgba, 32, 31));
  EXPECT_FALSE(encode_png_rgba(icon.rgba, 0, 0));
}

}  // namespace
}  // namespace talvo
