// Another program that changes the hosts file that TALVO_HOSTS_FILE names,
// for the tests of several writers at once:
//   talvo-hosts-changer switch <count>        web_set on, then off, and so on:
//                                             <count> calls; exits with the
//                                             number of failed calls
//   talvo-hosts-changer append <count> <tag>  appends "<tag>-<i>" lines as a
//                                             program that takes no lock does,
//                                             each once the file has changed
//                                             since the last one (or after 0.2 s)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "network/hosts_file.h"
#include "network/web_protection.h"
#include "platform/files/files.h"

namespace {

int switch_protection(int count) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const auto status = talvo::web_set_job(i % 2 == 0);
    if (!status) {
      std::fprintf(stderr, "%s\n", status.error().c_str());
      ++failures;
    }
  }
  return failures;
}

std::filesystem::file_time_type changed_at(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::last_write_time(file, error);
}

void wait_for_a_change(const std::filesystem::path& file) {
  const auto seen = changed_at(file);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (changed_at(file) == seen && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int append_lines(int count, const std::string& tag) {
  const std::filesystem::path file = talvo::hosts_file_path();
  for (int i = 0; i < count; ++i) {
    const std::string line = "10.1.2.3 " + tag + "-" + std::to_string(i) + "\n";
    if (!talvo::platform::append_to_file(file, line)) return 1;
    wait_for_a_change(file);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "switch") {
    return switch_protection(std::atoi(argv[2]));
  }
  if (argc == 4 && std::string_view(argv[1]) == "append") {
    return append_lines(std::atoi(argv[2]), argv[3]);
  }
  return 2;
}
