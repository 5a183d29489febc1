#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace talvo::test {

struct Notice {
  std::string title;
  std::string body;
  std::uint64_t files_checked_then = 0;  // files real-time protection had checked by then
};

// Every test program of real-time protection runs in a home and data folder
// of its own, with a notice sink that records, and with ransomware hooks that
// list no process and stop none: no test ever reaches a process it did not
// start.
std::vector<Notice> recorded_notices();
void clear_recorded_notices();
// Waits until `count` notices have been recorded; false after a long limit.
bool wait_for_notices(std::size_t count);

std::filesystem::path test_home();

}  // namespace talvo::test
