#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace talvo::test {

// For a test that starts the real program as the elevated cleaner worker,
// which cleans the machine's /var/tmp, /var/crash and
// /var/lib/systemd/coredump: an empty tmpfs laid over each of them that
// exists, in the test's own mount namespace only (unshare -m), for the life
// of the object. Nothing is mounted when the test shares its parent's mount
// namespace.
class SystemRowsShadow {
 public:
  SystemRowsShadow();
  SystemRowsShadow(const SystemRowsShadow&) = delete;
  SystemRowsShadow& operator=(const SystemRowsShadow&) = delete;
  ~SystemRowsShadow();

  // True when every existing row is covered.
  bool ready() const { return ready_; }
  // The rows covered, in their order: an elevated worker lists them after
  // the user's folders.
  std::vector<std::string> covered() const;

 private:
  std::vector<std::filesystem::path> mounted_;
  bool ready_ = false;
};

}  // namespace talvo::test
