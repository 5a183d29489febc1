// Reads or switches the firewall once and prints the outcome, so that a test
// can try it as another user.
#include <cstdio>
#include <string_view>

#include "platform/system/nftables_firewall.h"

int main(int argc, char** argv) {
  const std::string_view action = argc > 1 ? argv[1] : "status";
  if (action == "status") {
    const auto profiles = talvo::platform::read_firewall_profiles();
    std::printf("%s\n", profiles ? (profiles->domain ? "on" : "off") : profiles.error().c_str());
    return 0;
  }
  const auto switched = talvo::platform::switch_firewall(action == "on");
  std::printf("%s\n", switched ? "switched" : switched.error().c_str());
  return 0;
}
