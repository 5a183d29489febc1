// The drive tests' program also plays the elevated worker when a stand-in
// "elevates" it, as the real program would run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drives/protect_worker.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--usb-protect") {
      return talvo::usb_protect_worker(std::vector<std::string>(argv + i + 1, argv + argc));
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
