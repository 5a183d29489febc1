#pragma once

#include <string>
#include <string_view>

namespace talvo::platform {

// The text as one word of a POSIX shell script: between single quotes, each
// single quote written '\''. Every byte else stands as it is.
std::string sh_quote(std::string_view text);

}  // namespace talvo::platform
