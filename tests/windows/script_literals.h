#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvo::test {

// A PowerShell script split into its single-quoted literals and the rest.
struct ScriptLiterals {
  // The script with each literal's content left out: '' in its place.
  std::string shape;
  // Each literal's text, its doubled quote characters read back as one.
  std::vector<std::string> texts;
};

// Reads the script as PowerShell does: a literal starts and ends with any of
// the five characters it takes for a single quote, and two of them in a row
// inside a literal stand for one.
ScriptLiterals split_literals(std::string_view script);

}  // namespace talvo::test
