#pragma once

#include <filesystem>

namespace talvo {

// The work folder of the sandbox analysis, "sandbox" in the data folder,
// created when missing. It holds only the copies of analyses under way, which
// no scan reads.
std::filesystem::path sandbox_folder();

}  // namespace talvo
