#pragma once

namespace talvo::mail {

// The bytes that leave a mail line blank: spaces, tabs and line ends.
inline bool is_blank_byte(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

}  // namespace talvo::mail
