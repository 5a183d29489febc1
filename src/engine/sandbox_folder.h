#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace talvo {

// The work folder of the sandbox analysis, "sandbox" in the data folder,
// created when missing. It holds only the copies of analyses under way, which
// no scan reads. The refusal when the data folder was refused: nothing is
// made there.
std::expected<std::filesystem::path, std::string> sandbox_folder();

}  // namespace talvo
