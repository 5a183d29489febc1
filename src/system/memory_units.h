#pragma once

#include <cstdint>

namespace talvo {

// Memory figures are shown in whole mebibytes.
inline constexpr std::uint64_t kMebibyte = 1024 * 1024;

}  // namespace talvo
