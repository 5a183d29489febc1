#pragma once

#include <expected>
#include <string>

namespace talvo::test {

// "ok:<text>" or "failed:<text>", so that a test compares both sides of an
// outcome in one assertion and a mismatch prints readably.
inline std::string describe(const std::expected<std::string, std::string>& outcome) {
  return outcome ? "ok:" + *outcome : "failed:" + outcome.error();
}

}  // namespace talvo::test
