#pragma once

#include <string_view>

#include "platform/files/file_times.h"

namespace talvo {

// True when a changed file is worth a scan: a non-empty regular file (not a
// link, folder, FIFO or device) whose name is not that of a temporary,
// partial-download or lock file. Nothing of its content is read.
bool is_scannable_change(const platform::FileTimes& file, std::string_view name);

// The name test alone, on a final path component.
bool is_scannable_name(std::string_view name);

}  // namespace talvo
