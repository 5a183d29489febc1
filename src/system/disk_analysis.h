#pragma once

#include <expected>
#include <string>

#include "platform/files/file_fragments.h"

namespace talvo {

// The analysis in French: files read, the share of fragmented files and of
// bytes in fragmented files, and whether the disk needs optimising.
std::string fragmentation_report(const std::string& mount, const platform::Fragmentation& found,
                                 const platform::FragmentBounds& bounds);

// The fragmentation of the files of the system disk (the file system of /),
// bounded in files and time.
std::expected<std::string, std::string> analyze_system_disk();

}  // namespace talvo
