/*
 * Decodes UTF-8 by hand, one sequence at a time, with decode_one as the common step. Validation,
 * U+FFFD replacement, trimming and white-space collapsing all walk the text with it and judge
 * white space by the Unicode White_Space property through ICU. Invalid bytes never count as white
 * space, so trimming stops at them and collapsing copies them unchanged. Lower-casing first makes
 * the input valid and then lets ICU map case under the root locale; the ASCII helpers change only
 * 'A' to 'Z'.
 */
#include "platform/base/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace talvo::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes consumed; on failure the length of the invalid prefix
  bool valid;
};

// Decodes one UTF-8 sequence at the start of `bytes` (not empty). An invalid
// sequence reports how many bytes form its maximal invalid subpart.
Decoded decode_one(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  // ASCII bytes stand for themselves.
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t code_point = 0;
  // Bounds for the second byte; the E0, ED, F0 and F4 leads narrow them to reject overlong forms,
  // surrogates and code points above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong two-byte forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Stray continuation bytes (80 to BF) and the leads C0, C1 and F5 to FF are each one invalid
    // byte.
    return {kReplacement, 1, false};
  }

  for (std::size_t i = 1; i < length; ++i) {
    // A truncated sequence consumes the bytes checked so far: "E2 82" at the end is invalid with
    // length 2 and becomes a single U+FFFD.
    if (i >= bytes.size()) return {kReplacement, i, false};
    const unsigned char next = byte(i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    // The bad byte is not consumed and starts the next sequence: "E2 41" gives one invalid byte,
    // then 'A'.
    if (next < min || next > max) return {kReplacement, i, false};
    // For E2 82 AC the value goes 0x2, then 0x82, then 0x20AC.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {code_point, length, true};
}

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // Example: 0xFFFD encodes as EF BF BD.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE) != 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Decoded decoded = decode_one(bytes);
    if (!decoded.valid) return false;
    bytes.remove_prefix(decoded.length);
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded decoded = decode_one(bytes);
    if (decoded.valid) {
      // Valid sequences are copied byte for byte, not encoded again.
      out.append(bytes.substr(0, decoded.length));
    } else {
      append_utf8(out, kReplacement);
    }
    bytes.remove_prefix(decoded.length);
  }
  return out;
}

std::string to_lower_unicode(std::string_view utf8) {
  const std::string valid = replace_invalid_utf8(utf8);
  // Made valid first, so ICU's conversion sees only well-formed UTF-8.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(valid);
  // Root locale: no language-specific rules such as the Turkish dotted i.
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string_view trim_leading_white_space(std::string_view utf8) {
  while (!utf8.empty()) {
    const Decoded decoded = decode_one(utf8);
    if (!decoded.valid || !is_white_space(decoded.code_point)) break;
    utf8.remove_prefix(decoded.length);
  }
  return utf8;
}

std::string_view trim_trailing_white_space(std::string_view utf8) {
  // From the end: step back to the start of the last sequence each time.
  while (!utf8.empty()) {
    std::size_t start = utf8.size() - 1;
    // Steps back over at most three continuation bytes to the lead of the last sequence.
    while (start > 0 && utf8.size() - start < 4 &&
           (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Decoded decoded = decode_one(utf8.substr(start));
    // Stops on a trailing sequence that is invalid or does not end the text. Example "a C2 A0":
    // start moves from 2 to 1, and C2 A0 decodes to U+00A0, which is White_Space and ends the
    // text, so two bytes go and "a" remains.
    if (!decoded.valid || start + decoded.length != utf8.size() ||
        !is_white_space(decoded.code_point)) {
      break;
    }
    utf8.remove_suffix(decoded.length);
  }
  return utf8;
}

std::string_view trim_white_space(std::string_view utf8) {
  return trim_trailing_white_space(trim_leading_white_space(utf8));
}

bool is_blank(std::string_view utf8) {
  return trim_white_space(utf8).empty();
}

std::string collapse_white_space(std::string_view utf8) {
  std::string out;
  bool gap = false;
  while (!utf8.empty()) {
    const Decoded decoded = decode_one(utf8);
    if (decoded.valid && is_white_space(decoded.code_point)) {
      // gap is set only after a word has been written, so leading white space adds no blank;
      // trailing white space adds none either, since a blank goes only before the next word: "  a
      // \t b  " gives "a b".
      gap = !out.empty();
    } else {
      if (gap) out += ' ';
      gap = false;
      // Invalid bytes count as word characters and are copied unchanged.
      out.append(utf8.substr(0, decoded.length));
    }
    utf8.remove_prefix(decoded.length);
  }
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignore_ascii_case(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    char a = left[i];
    char b = right[i];
    // Only ASCII letters fold; every other byte, UTF-8 ones included, must match exactly, so "É"
    // and "é" differ.
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace talvo::platform
