/*
 * Concatenates pieces in order into one string; eicar_text assembles its sample from four such
 * pieces at run time.
 */
#include "kit/sample_text.h"

namespace talvo::test {

std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

std::string eicar_text() {
  return joined(
      {"X5O!P%@AP[4\\PZX54(P^)7CC)7}$", "EICAR-STAN", "DARD-ANTIVIRUS-TEST-", "FILE!$H+H*"});
}

}  // namespace talvo::test
