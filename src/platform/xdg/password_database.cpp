/*
 * Reads the home field of a user's password-database entry through the reentrant getpwuid_r,
 * behind the PasswordDatabase interface that host() hands out.
 */
#include "platform/xdg/password_database.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace talvo::platform {
namespace {

class SystemPasswordDatabase final : public PasswordDatabase {
 public:
  std::optional<std::string> home_field(std::uint32_t uid) override {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no bound, so 16384 bytes are used; a larger entry
    // makes getpwuid_r fail, which gives none.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
      return std::nullopt;
    }
    return std::string(found->pw_dir != nullptr ? found->pw_dir : "");
  }
};

}  // namespace

std::shared_ptr<PasswordDatabase> PasswordDatabase::host() {
  return std::make_shared<SystemPasswordDatabase>();
}

}  // namespace talvo::platform
