#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/drives/hidden_attributes.h"

namespace talvo::windows {

// Runs "attrib -H -S /S /D {drive}\*.*" over the whole drive. Its output and
// exit code are not examined: only a program that cannot start fails. The
// Windows form of platform::clear_hidden_attributes.
std::expected<platform::HiddenAttributesRestore, std::string> clear_hidden_attributes(
    std::string_view mount);

}  // namespace talvo::windows
