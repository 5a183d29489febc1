/*
 * Turns page addresses into table keys. It strips the scheme, host, query and fragment,
 * percent-decodes the rest and trims slashes. It then lists the fallback keys, which end with the
 * main page.
 */
#include "context/asset_path.h"

#include <optional>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// "%" followed by two hexadecimal digits is one byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%'. A trailing "a%2" therefore stays literal.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_digit(text[i + 1]);
      const auto low = hex_digit(text[i + 2]);
      if (high && low) {
        // For example, "%41" gives 4*16+1 = 65, the byte 'A'.
        bytes.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

}  // namespace

std::string_view address_path(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end != std::string_view::npos && scheme_end < address.find_first_of("/?#")) {
    const auto path_start = address.find_first_of("/?#", scheme_end + 3);
    address =
        path_start == std::string_view::npos ? std::string_view() : address.substr(path_start);
  }
  return address.substr(0, address.find_first_of("?#"));
}

std::string asset_lookup_path(std::string_view request_path) {
  // Only one slash is removed, so "/docs/" becomes "/docs" and "//" becomes "/".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  // Decoding comes first, so bytes produced by escapes are also checked for valid UTF-8.
  std::string path = platform::replace_invalid_utf8(percent_decode(request_path));
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

std::array<std::string, 4> asset_candidates(std::string_view lookup_path) {
  const std::string key = "/" + std::string(lookup_path);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and then "/index.html".
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

}  // namespace talvo
