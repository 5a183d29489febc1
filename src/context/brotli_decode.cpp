/*
 * Decompresses a Brotli stream into a string. The output grows in fixed chunks until the decoder
 * stops asking for room. Each ending other than success becomes a French error message.
 */
#include "context/brotli_decode.h"

#include <memory>

#include <brotli/decode.h>

namespace talvo {
namespace {

struct DecoderDeleter {
  // Owns the decoder, so it is destroyed on every return path.
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

std::expected<std::string, std::string> brotli_decompress(std::span<const unsigned char> stream) {
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::unexpected("décompression impossible : mémoire insuffisante");

  std::string plain;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The loop runs only while the decoder wants more output. Wanting more input also ends the loop,
  // because all of the input has already been supplied.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    const std::size_t written = plain.size();
    // The buffer grows by 64 KiB and is then trimmed to what the decoder wrote. For example, 10
    // 000 bytes written leaves a size of written + 10 000.
    plain.resize(written + kChunk);
    auto* next_out = reinterpret_cast<std::uint8_t*>(plain.data() + written);
    std::size_t available_out = kChunk;
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    plain.resize(written + kChunk - available_out);
  }
  if (result == BROTLI_DECODER_RESULT_ERROR) {
    return std::unexpected(std::string("décompression impossible : ") +
                           BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
  // Here the decoder wanted more input: all the bytes were used without reaching the end of the
  // stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::unexpected("décompression impossible : flux Brotli incomplet");
  }
  // A finished stream with input left over means that extra bytes followed it.
  if (available_in != 0) {
    return std::unexpected("décompression impossible : octets après la fin du flux Brotli");
  }
  return plain;
}

}  // namespace talvo
