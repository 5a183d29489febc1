/*
 * Gives the host's root folder: host() builds a SystemRoot that answers "/", and host_root_folder
 * asks whichever HostRootFolder is in place for its path.
 */
#include "platform/base/stand_in.h"
#include "platform/drives/host_roots.h"

namespace talvo::platform {
namespace {

class SystemRoot final : public HostRootFolder {
 public:
  std::filesystem::path path() override { return "/"; }
};

}  // namespace

std::shared_ptr<HostRootFolder> HostRootFolder::host() {
  return std::make_shared<SystemRoot>();
}

std::filesystem::path host_root_folder() {
  return in_place<HostRootFolder>()->path();
}

}  // namespace talvo::platform
