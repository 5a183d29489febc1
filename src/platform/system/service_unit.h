#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talvo::platform {

// One service as the service manager describes it, in the words the
// services optimiser uses.
struct ServiceUnit {
  std::string name{};         // the manager's key name ("cups.service")
  std::string display{};      // the name shown; may be empty
  std::string description{};  // a longer explanation, where the manager has one
  bool running = false;
  std::string start_mode{};                     // "Auto", "Manual" or "Disabled"
  std::uint32_t process_id = 0;                 // the main process; 0 when none runs
  std::string path{};                           // the program it starts, with its arguments
  std::optional<std::uint64_t> memory_bytes{};  // none where the manager does not count it

  bool operator==(const ServiceUnit&) const = default;
};

}  // namespace talvo::platform
