#pragma once

#include <functional>
#include <string_view>

namespace talvo::desktop {

// The program's own origin, which serves the embedded page files.
inline constexpr std::string_view kPrivateScheme = "talvo";
inline constexpr std::string_view kPrivateOrigin = "talvo://localhost";

// True for "talvo://localhost" and every address below "talvo://localhost/";
// scheme and host compare without regard to ASCII case. A port, user
// information or another host is another origin.
bool is_private_origin_address(std::string_view address);

// What a page may ask of the framework beyond the program's own commands.
struct PagePermissions {
  // The permission table: may this window's page call this "group:operation"?
  std::function<bool(std::string_view window_label, std::string_view operation)> allows_operation;
  // The opener's address scope.
  std::function<bool(std::string_view address)> opener_allows;
};

enum class NavigationVerdict { load, open_outside, refuse };

// A page never leaves the private origin. A clicked link to an address in the
// opener's scope goes to the desktop's own handler instead; anything else is
// refused.
NavigationVerdict judge_navigation(const PagePermissions& permissions, std::string_view address,
                                   bool clicked_link);

}  // namespace talvo::desktop
