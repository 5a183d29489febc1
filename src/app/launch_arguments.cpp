/*
 * Builds the launch line's argument text. Invalid UTF-8 in each argument is replaced first. Each
 * argument is then quoted with its quote, backslash and control bytes escaped. The quoted texts
 * are joined with ", " inside brackets, and an empty list gives "[]".
 */
#include "app/launch_arguments.h"

#include <fmt/format.h>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

// Quote, backslash and control characters as backslash escapes; a control
// character without a short form as \u{hex}.
void append_escaped(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\0':
      out += "\\0";
      return;
    default:
      break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7f) {
    out += fmt::format("\\u{{{:x}}}", byte);
  } else {
    out += c;
  }
}

}  // namespace

std::string format_argument_list(const std::vector<std::string>& arguments) {
  std::string out = "[";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (const char c : platform::replace_invalid_utf8(arguments[i])) append_escaped(out, c);
    out += '"';
  }
  return out + "]";
}

}  // namespace talvo
