#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talvo::platform {

// The system's password database, as the C library reads it (files, LDAP or
// whatever the name service switch names). Tests put a fixture's in place
// with a ScopedStandIn.
class PasswordDatabase {
 public:
  virtual ~PasswordDatabase() = default;
  static std::shared_ptr<PasswordDatabase> host();
  // The home folder field of the entry of `uid`, as the entry has it (maybe
  // empty); none when the database has no entry for it.
  virtual std::optional<std::string> home_field(std::uint32_t uid) = 0;
};

}  // namespace talvo::platform
