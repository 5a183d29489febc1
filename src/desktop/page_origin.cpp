/*
 * Decides which addresses belong to the program's own origin and, from that and the opener's
 * scope, what a page navigation may do.
 */
#include "desktop/page_origin.h"

#include "platform/base/unicode.h"

namespace talvo::desktop {

bool is_private_origin_address(std::string_view address) {
  if (address.size() < kPrivateOrigin.size()) return false;
  if (!platform::equals_ignore_ascii_case(address.substr(0, kPrivateOrigin.size()),
                                          kPrivateOrigin)) {
    return false;
  }
  const std::string_view rest = address.substr(kPrivateOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict judge_navigation(const PagePermissions& permissions, std::string_view address,
                                   bool clicked_link) {
  if (is_private_origin_address(address)) return NavigationVerdict::load;
  // An empty scope function refuses every address outside the origin.
  if (clicked_link && permissions.opener_allows && permissions.opener_allows(address)) {
    return NavigationVerdict::open_outside;
  }
  return NavigationVerdict::refuse;
}

}  // namespace talvo::desktop
