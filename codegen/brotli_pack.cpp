/*
 * Compresses a byte string into one Brotli stream at the highest quality, in text mode when the
 * caller says the bytes are text, and returns the stream or an error message.
 */
#include "brotli_pack.h"

#include <algorithm>
#include <cstdint>

#include <brotli/encode.h>

namespace talvo::codegen {

std::expected<std::string, std::string> brotli_compress(std::string_view bytes, bool text) {
  // The buffer starts at the encoder's bound for this input size, with a floor of 64 bytes; `size`
  // goes in as that capacity and comes back as the stream's real length, which is why the string
  // is shrunk afterwards.
  std::size_t size = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 64);
  std::string stream(size, '\0');
  const bool done = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
      bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
      reinterpret_cast<std::uint8_t*>(stream.data()));
  if (!done) return std::unexpected("Brotli compression failed");
  stream.resize(size);
  return stream;
}

}  // namespace talvo::codegen
