/*
 * Converts between bytes and lower-case hexadecimal text, two digits per byte with the high nibble
 * first; from_hex_lower accepts only what to_hex_lower writes, so the two round-trip exactly.
 */
#include "platform/base/hex_text.h"

namespace talvo::platform {
namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

int digit_value(char digit) {
  const std::size_t position = kDigits.find(digit);
  return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

}  // namespace

std::string to_hex_lower(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    // The high nibble indexes kDigits first, so byte 0xA5 gives "a" then "5".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string to_hex_lower(std::string_view bytes) {
  return to_hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool is_hex_lower(std::string_view text) {
  return text.find_first_not_of(kDigits) == std::string_view::npos;
}

std::optional<std::string> from_hex_lower(std::string_view text) {
  // Odd lengths and any character outside kDigits give none, upper-case digits included; an empty
  // text passes and yields an empty string.
  if (text.size() % 2 != 0 || !is_hex_lower(text)) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // Both digits are known valid here, so digit_value never returns -1: "a5" gives 10*16+5 = 165.
    bytes += static_cast<char>(digit_value(text[i]) * 16 + digit_value(text[i + 1]));
  }
  return bytes;
}

}  // namespace talvo::platform
