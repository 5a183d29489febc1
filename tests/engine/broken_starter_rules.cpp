// Stands in for the built-in rule text in the broken-rules test program: the
// linker takes this definition and leaves the real one out. Five headers, so
// the rule count is the built-in one, but the text does not compile.

#include "engine/starter_rules.h"

namespace talvo {

std::string starter_rules() {
  return "rule One\n{\n condition: true\n}\n"
         "rule Two\n{\n condition: true\n}\n"
         "  rule Three\n{\n condition: \n}\n"
         "\trule Four\n{\n}\n"
         "rule Five\n";
}

}  // namespace talvo
