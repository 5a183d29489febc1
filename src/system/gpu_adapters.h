#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/system/graphics_card.h"
#include "store/command_records.h"

namespace talvo {

// The adapter as the page lists it: memory in whole mebibytes, rounded down.
GpuAdapter gpu_adapter_of(const platform::GraphicsCard& card);

// The graphics adapters; fails with the reason when they cannot be read.
std::expected<std::vector<GpuAdapter>, std::string> list_gpus();

}  // namespace talvo
