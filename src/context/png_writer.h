#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace talvo {

// A PNG file of 8-bit RGBA pixels (rows from the top, width * height * 4
// bytes). The image data is stored uncompressed inside the zlib stream: the
// icons are tiny and this needs no compressor. Fails when the pixel count
// does not match the size.
std::expected<std::string, std::string> encode_png_rgba(std::span<const unsigned char> rgba,
                                                        std::uint32_t width, std::uint32_t height);

}  // namespace talvo
