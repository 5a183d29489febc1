/*
 * Encodes straight RGBA pixels as a PNG file without a compressor. filtered_rows puts a no-filter
 * byte before every row, and zlib_stored wraps those rows in a zlib stream of uncompressed deflate
 * blocks that ends with their Adler-32. append_chunk then frames the header, that stream and the
 * end marker as PNG chunks, each closed by a CRC-32, and encode_png_rgba checks the size and runs
 * these steps in file order.
 */
#include "context/png_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace talvo {
namespace {

// Largest payload one stored deflate block can carry, because its length field has 16 bits.
constexpr std::size_t kMaxStoredBlock = 65535;

// Lookup table for the reflected, byte-at-a-time CRC-32 that PNG chunks carry; entry n is what
// eight shift steps leave of n.
std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::uint32_t crc32(std::string_view bytes) {
  // Built on the first call and shared by every later one.
  static const std::array<std::uint32_t, 256> table = crc_table();
  std::uint32_t c = 0xffffffffU;
  for (const char byte : bytes) c = table[(c ^ static_cast<unsigned char>(byte)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffU;
}

// The modulus is taken after every byte, so neither sum can overflow, however long the input.
std::uint32_t adler32(std::string_view bytes) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char byte : bytes) {
    a = (a + static_cast<unsigned char>(byte)) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

void append_big_endian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// The CRC covers the type and the data but not the length, so both are joined before hashing;
// empty data gives a 12-byte chunk.
void append_chunk(std::string& png, std::string_view type, std::string_view data) {
  append_big_endian(png, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  png += typed;
  append_big_endian(png, crc32(typed));
}

// Each row behind filter byte 0 (none).
std::string filtered_rows(std::span<const unsigned char> rgba, std::uint32_t width,
                          std::uint32_t height) {
  const std::size_t stride = std::size_t(width) * 4;
  std::string rows;
  rows.reserve((stride + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.push_back('\0');
    const auto row = rgba.subspan(y * stride, stride);
    rows.append(row.begin(), row.end());
  }
  return rows;
}

// Splits the data into blocks of at most 65535 bytes, so 70000 bytes become 65535 plus a last
// block of 4465. Each block starts with the last-block flag, then its length and that length's
// ones' complement, low byte first. The do-while writes one empty last block for empty data.
std::string zlib_stored(std::string_view data) {
  std::string stream{'\x78', '\x01'};
  std::size_t offset = 0;
  do {
    const std::size_t length = std::min(kMaxStoredBlock, data.size() - offset);
    const bool last = offset + length == data.size();
    stream.push_back(last ? '\x01' : '\x00');
    stream.push_back(static_cast<char>(length & 0xff));
    stream.push_back(static_cast<char>(length >> 8));
    stream.push_back(static_cast<char>(~length & 0xff));
    stream.push_back(static_cast<char>((~length >> 8) & 0xff));
    stream.append(data.substr(offset, length));
    offset += length;
  } while (offset < data.size());
  append_big_endian(stream, adler32(data));
  return stream;
}

}  // namespace

std::expected<std::string, std::string> encode_png_rgba(std::span<const unsigned char> rgba,
                                                        std::uint32_t width, std::uint32_t height) {
  // Refuses a zero side or a buffer that is not width × height × 4 bytes; a 2×2 image needs
  // exactly 16.
  if (width == 0 || height == 0 || rgba.size() != std::size_t(width) * height * 4) {
    return std::unexpected("image invalide : la taille ne correspond pas aux pixels");
  }
  std::string header;
  append_big_endian(header, width);
  append_big_endian(header, height);
  header += std::string{'\x08', '\x06', '\x00', '\x00', '\x00'};  // 8-bit RGBA, no interlace

  std::string png = "\x89PNG\r\n\x1a\n";
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", zlib_stored(filtered_rows(rgba, width, height)));
  append_chunk(png, "IEND", {});
  return png;
}

}  // namespace talvo
