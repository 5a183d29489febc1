#pragma once

#include <array>
#include <string_view>

namespace talvo {

// A service a desktop user can usually do without, which the optimiser offers
// to stop, with its French explanation.
struct OptimizerService {
  std::string_view name;
  std::string_view text;
};

extern const std::array<OptimizerService, 15> optimizer_services;

// The first row whose name equals `name` with ASCII letters compared without
// regard to case; nullptr when none does.
const OptimizerService* find_optimizer_service(std::string_view name);

}  // namespace talvo
