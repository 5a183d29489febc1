#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talvo::platform {

// One graphics adapter.
struct GraphicsCard {
  std::string name{};
  std::string driver{};                         // its driver and the driver's version
  std::optional<std::uint64_t> memory_bytes{};  // none where the driver does not tell

  bool operator==(const GraphicsCard&) const = default;
};

}  // namespace talvo::platform
