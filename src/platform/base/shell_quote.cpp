/*
 * Quotes text as one POSIX shell word; it's becomes 'it'\''s'.
 */
#include "platform/base/shell_quote.h"

namespace talvo::platform {

std::string sh_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Close the quote, add an escaped quote, reopen.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace talvo::platform
