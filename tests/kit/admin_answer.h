#pragma once

namespace talvo::test {

// Makes platform::is_admin answer as the test says for the life of the
// object (tests run as root), then gives the real answer back.
class ScopedAdminAnswer {
 public:
  explicit ScopedAdminAnswer(bool answer);
  ScopedAdminAnswer(const ScopedAdminAnswer&) = delete;
  ScopedAdminAnswer& operator=(const ScopedAdminAnswer&) = delete;
  ~ScopedAdminAnswer();
};

}  // namespace talvo::test
