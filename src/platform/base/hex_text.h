#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvo::platform {

// Two lower-case hexadecimal digits per byte, high nibble first, no separator.
std::string to_hex_lower(std::span<const std::uint8_t> bytes);
std::string to_hex_lower(std::string_view bytes);

// The bytes of a text written by to_hex_lower; nothing for any other text.
std::optional<std::string> from_hex_lower(std::string_view text);

bool is_hex_lower(std::string_view text);

}  // namespace talvo::platform
