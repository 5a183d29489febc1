#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo::codegen {

// One standard Brotli stream at the best quality; `text` tunes it for UTF-8.
std::expected<std::string, std::string> brotli_compress(std::string_view bytes, bool text);

}  // namespace talvo::codegen
