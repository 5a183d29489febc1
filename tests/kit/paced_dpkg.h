#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace talvo::test {

// Stand-ins for dpkg-query and dpkg in `folder`: dpkg-query lists the
// packages as installed, and each `dpkg --verify` waits until the test lets
// it go through a pipe, then reports `changed` as a changed file when it is
// given `differing`. The test paces the check share by share, never a clock.
class PacedDpkg {
 public:
  PacedDpkg(const std::filesystem::path& folder, const std::vector<std::string>& packages,
            const std::string& differing, const std::string& changed);

  // Lets the next `dpkg --verify` answer once it has started; false when
  // none comes within the kit's patience. The test waits for that share's
  // answer before the next release: a line written while the last dpkg still
  // holds the pipe goes with it.
  bool release() const;

  std::filesystem::path dpkg() const { return folder_ / "dpkg"; }
  std::filesystem::path dpkg_query() const { return folder_ / "dpkg-query"; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path pace_;
};

}  // namespace talvo::test
