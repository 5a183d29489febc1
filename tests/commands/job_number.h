#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace talvo::test {

// The runtime numbers its jobs as it pleases: "task 17 panicked" reads
// "task N panicked" here, so answers compare whole.
inline std::string without_job_number(std::string_view text) {
  std::string out;
  constexpr std::string_view kTask = "task ";
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(kTask) && i + kTask.size() < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + kTask.size()]))) {
      out += "task N";
      i += kTask.size();
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace talvo::test
