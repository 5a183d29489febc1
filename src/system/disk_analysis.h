#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/files/file_fragments.h"

namespace talvo {

// The system's tool that can defragment the file system, if it has one.
struct DiskOptimiser {
  std::string file_system;  // as the mount table names it: "ext4"
  std::string tool;         // "e4defrag", or empty when none is installed or exists
};

// The tool that defragments a file system of this type, whether or not it is
// installed; empty for one that has none.
std::string_view defragmenter_of(std::string_view file_system);

// The analysis in French: files read, the share of fragmented files and of
// bytes in fragmented files, and whether the disk needs optimising. An
// optimisation is recommended only with a tool that can make it.
std::string fragmentation_report(const std::string& mount, const platform::Fragmentation& found,
                                 const platform::FragmentBounds& bounds,
                                 const DiskOptimiser& optimiser);

// The fragmentation of the files of the system disk (the file system of /),
// bounded in files and time.
std::expected<std::string, std::string> analyze_system_disk();

}  // namespace talvo
