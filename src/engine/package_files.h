#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/walk/found_file.h"

namespace talvo {

// Why a file that matched a rule stays where it is: an installed package owns
// it and its content is still the one the package recorded (its MD5), so
// moving it would break the system. None for any other file, and whenever
// that cannot be told (dpkg cannot be asked, the file changed since it was
// read): such a file is treated like any other. Asked only for files that
// matched, so clean files cost nothing.
std::optional<std::string> package_file_left_in_place(const platform::FoundFile& found);

// "Laissé en place : fichier du paquet « {package} », identique à sa version installée"
std::string left_in_place_text(std::string_view package);

}  // namespace talvo
