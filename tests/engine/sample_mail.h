#pragma once

// Mail built at test time: base64 and quoted-printable text, and a message
// with one attachment.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace talvo::test {

inline std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < left ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      text += i <= left ? kDigits[(group >> (18 - 6 * i)) & 0x3f] : '=';
    }
  }
  return text;
}

// Every byte as =XX: nothing of the content stays readable in the file.
inline std::string quoted_printable(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    text += fmt::format("={:02X}", static_cast<unsigned char>(byte));
    if (text.size() % 72 == 0) text += "=\n";
  }
  return text;
}

// A message with a line of text and one attachment, `encoded` in `encoding`.
inline std::string message(std::string_view attachment, std::string_view encoding,
                           std::string_view encoded) {
  return fmt::format(
      "From: a@exemple.test\nTo: b@exemple.test\nSubject: Facture\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"frontiere\"\n\n"
      "--frontiere\nContent-Type: text/plain; charset=utf-8\n\nBonjour, voici la facture.\n"
      "--frontiere\nContent-Type: application/octet-stream\n"
      "Content-Disposition: attachment; filename=\"{}\"\nContent-Transfer-Encoding: {}\n\n{}\n"
      "--frontiere--\n",
      attachment, encoding, encoded);
}

}  // namespace talvo::test
