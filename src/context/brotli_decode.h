#pragma once

#include <expected>
#include <span>
#include <string>

namespace talvo {

// Decompresses one complete Brotli stream; a truncated or damaged stream, or
// bytes after its end, are an error.
std::expected<std::string, std::string> brotli_decompress(std::span<const unsigned char> stream);

}  // namespace talvo
