#pragma once

#include <string>

namespace talvo {

// The built-in YARA rule text (five rules), decoded from the form the program
// carries. Decode it only to compile or count it: the program, its copies and
// its test binaries must not hold the rule strings in clear, or they would
// match their own rules.
std::string starter_rules();

}  // namespace talvo
