#pragma once

#include <string>
#include <vector>

namespace talvo {

// The argument list as the launch line of the start-up log shows it:
// ["talvo", "--scan", "/home/a b"], each text quoted with \ and " escaped.
std::string format_argument_list(const std::vector<std::string>& arguments);

}  // namespace talvo
