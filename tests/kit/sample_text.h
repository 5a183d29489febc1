#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace talvo::test {

// Texts that trip the built-in rules are put together at run time from
// pieces, so that the test binaries never hold them and never match the rules.
std::string joined(std::initializer_list<std::string_view> pieces);

// The 68-byte EICAR anti-malware test text.
std::string eicar_text();

}  // namespace talvo::test
