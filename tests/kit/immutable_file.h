#pragma once

#include <filesystem>

namespace talvo::test {

// Sets the immutable attribute on a file (chattr +i) for the life of the
// fixture: even root can then neither write, rename nor replace it, which a
// mode change cannot do for tests that run as root. `applied` is false where
// the file system has no such attribute.
class ImmutableFile {
 public:
  explicit ImmutableFile(std::filesystem::path path);
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  ~ImmutableFile();

  bool applied() const { return applied_; }

 private:
  std::filesystem::path path_;
  bool applied_ = false;
};

}  // namespace talvo::test
