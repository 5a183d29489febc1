#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace talvo {

// A quarantine step's failure: the step's French prefix and what went wrong.
inline std::unexpected<std::string> quarantine_failure(std::string_view prefix,
                                                       std::string_view detail) {
  return std::unexpected(fmt::format("{}{}", prefix, detail));
}

}  // namespace talvo
