// What the index of installed packages costs: the time to read a dpkg
// database and the resident memory it keeps while it is held, as the
// detections that look packages up keep it.
//   talvo-package-index-bench [DATABASE]   (default: dpkg's own)

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench_arguments.h"
#include "platform/system/dpkg_package_files.h"
#include "platform/system/dpkg_package_index.h"

int main(int argc, char** argv) {
  const std::filesystem::path database =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::path(talvo::platform::kDpkgDatabase);
  const long before = talvo::bench::status_kib("VmRSS");
  const auto started = std::chrono::steady_clock::now();
  const auto index = talvo::platform::current_package_index(database);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  if (!index) {
    std::fprintf(stderr, "%s\n", index.error().c_str());
    return 1;
  }
  const long after = talvo::bench::status_kib("VmRSS");
  std::printf("packages=%zu build_ms=%.0f resident_added_kib=%ld peak_kib=%ld\n",
              (*index)->packages.size(), took.count(), after - before,
              talvo::bench::peak_resident_kib());
  return 0;
}
