/*
 * Formats arguments as a bracketed, comma-separated list of quoted strings. Invalid UTF-8 is
 * replaced first, then quotes, backslashes and newlines are escaped. For the one argument a"b, the
 * result is ["a\"b"].
 */
#include "launch_arguments.h"

#include "platform/unicode.h"

namespace talvo {

std::string format_argument_list(const std::vector<std::string>& arguments) {
  std::string out = "[";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (const char c : platform::replace_invalid_utf8(arguments[i])) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace talvo
