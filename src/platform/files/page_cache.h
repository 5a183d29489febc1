#pragma once

#include <expected>
#include <string>

#include "platform/files/descriptor.h"

namespace talvo::platform {

// Asks the kernel to drop what it caches of the open file, so that the next
// read comes from the disk (pages still to be written stay). The benchmarks'
// cold runs use it.
std::expected<void, std::string> drop_cached_pages(const Descriptor& file);

}  // namespace talvo::platform
