#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/graphics_card.h"

namespace talvo::windows {

// One "name|driver|memory bytes" line per video controller.
extern const std::string_view kGpuListingScript;

// None for fewer than three pieces or an empty name; memory that is missing
// or not a decimal number is not told.
std::optional<platform::GraphicsCard> parse_gpu_line(std::string_view line);

// The adapters in output order; fails with the runner's text.
std::expected<std::vector<platform::GraphicsCard>, std::string> list_graphics_cards();

}  // namespace talvo::windows
