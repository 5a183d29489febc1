#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "store/command_records.h"

namespace talvo {

// One "name|driver|memory bytes" line per video controller.
extern const std::string_view kGpuListingScript;

// None for fewer than three pieces or an empty name; memory that is missing
// or not a decimal number gives 0 MiB.
std::optional<GpuAdapter> parse_gpu_line(std::string_view line);

// The adapters in output order; empty when the query fails.
std::vector<GpuAdapter> list_gpus();

}  // namespace talvo
