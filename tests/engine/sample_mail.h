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

// A classic "begin 644 name" … "end" block, 45 bytes to a line, as mail
// programs once put files in the text of a message; `mode` as the writer gave
// it (uuencode writes three digits, some mailers four).
inline std::string uuencoded_block(std::string_view name, std::string_view bytes,
                                   std::string_view mode = "644") {
  const auto digit = [](std::uint32_t value) {
    return static_cast<char>(value ? 32 + value : '`');
  };
  std::string text = fmt::format("begin {} {}\n", mode, name);
  for (std::size_t at = 0; at < bytes.size(); at += 45) {
    const std::string_view line = bytes.substr(at, 45);
    text += digit(static_cast<std::uint32_t>(line.size()));
    for (std::size_t group = 0; group < line.size(); group += 3) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t index = group + i;
        value = (value << 8) | (index < line.size() ? static_cast<unsigned char>(line[index]) : 0u);
      }
      for (int shift = 18; shift >= 0; shift -= 6) text += digit((value >> shift) & 0x3f);
    }
    text += '\n';
  }
  return text + "`\nend\n";
}

// A message with a line of text and one attachment, `encoded` in `encoding`.
// `fold` goes between the top part's type and its boundary: a blank keeps
// them on one line, "\n\t" folds the header as many mailers do.
inline std::string message(std::string_view attachment, std::string_view encoding,
                           std::string_view encoded, std::string_view fold = " ") {
  return fmt::format(
      "From: a@exemple.test\nTo: b@exemple.test\nSubject: Facture\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed;{}boundary=\"frontiere\"\n\n"
      "--frontiere\nContent-Type: text/plain; charset=utf-8\n\nBonjour, voici la facture.\n"
      "--frontiere\nContent-Type: application/octet-stream\n"
      "Content-Disposition: attachment; filename=\"{}\"\nContent-Transfer-Encoding: {}\n\n{}\n"
      "--frontiere--\n",
      fold, attachment, encoding, encoded);
}

}  // namespace talvo::test
