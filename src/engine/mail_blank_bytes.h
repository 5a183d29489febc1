#pragma once

namespace talvo::mail {

// The bytes that leave a mail line blank: spaces, tabs and line ends.
constexpr bool is_blank_byte(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

}  // namespace talvo::mail
