#pragma once

#include <string_view>

namespace talvo {

// The threat level shown for a rule's severity meta text: "Critique", "Moyen"
// or "Faible". The test is on substrings of the lower-cased text, so French
// and English words both work ("haute", "HIGH", "moyen", "warning").
std::string_view severity_label(std::string_view severity);

}  // namespace talvo
