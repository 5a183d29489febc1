/*
 * Writes Json in two forms. The pretty form is the library's own dump with a two-space indent. The
 * compact form walks the tree itself so that floats can be laid out by append_float. It hands
 * keys, strings and other scalars to the library's dump, with invalid UTF-8 replaced.
 */
#include "store/json_form.h"

#include <charconv>
#include <cmath>

namespace talvo {
namespace {

// The shortest digits that read back as the same double, laid out the way
// answers write floats: fixed notation from 1e-5 up to below 1e16 (".0" kept on
// whole values), otherwise the digits with "e" and the exponent (1e16, 5.12e-7).
void append_float(double number, std::string& out) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  char buffer[64];
  // Scientific to_chars without a precision gives the shortest digits that read back the same, for
  // example 0.000512 as "5.12e-04". The digits and the exponent are then laid out again below.
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  if (mantissa.starts_with('-')) {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const std::string_view exponent_text = text.substr(e + 1);
  // from_chars does not accept a leading '+', so the '+' of a positive exponent is skipped.
  std::from_chars(exponent_text.data() + (exponent_text.starts_with('+') ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  // Example: 1234.5 gives digits "12345" and exponent 3, so point is 4 and the second branch
  // writes "1234.5". 32 gives "32" with point 2, so the first branch writes "32.0".
  const int point = exponent + 1;  // digits before the decimal point
  if (length <= point && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (-5 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
}

std::string scalar_text(const Json& value) {
  // Indent -1 gives no whitespace. The replace handler turns invalid UTF-8 into U+FFFD instead of
  // throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void append_compact(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        // Keys go through the same dump as string values, so they get the same escaping and U+FFFD
        // replacement.
        out += scalar_text(Json(key));
        out += ':';
        append_compact(member, out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        append_compact(element, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::number_float:
      append_float(value.get<double>(), out);
      return;
    default:
      out += scalar_text(value);
      return;
  }
}

}  // namespace

std::string to_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string to_compact_json(const Json& value) {
  std::string out;
  append_compact(value, out);
  return out;
}

}  // namespace talvo
