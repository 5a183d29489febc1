/*
 * Asks PowerShell whether the current Windows identity holds the Administrator role.
 */
#include "windows/administrator.h"

#include <string_view>

#include "platform/base/unicode.h"
#include "windows/powershell.h"

namespace talvo::windows {
namespace {

constexpr std::string_view kIsAdminScript =
    "([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent())"
    ".IsInRole([Security.Principal.WindowsBuiltinRole]::Administrator)";

}  // namespace

bool is_admin() {
  const platform::RunOutcome answer = run_powershell(kIsAdminScript);
  // The answer is trimmed first so that surrounding white space does not spoil the match.
  return answer && platform::equals_ignore_ascii_case(platform::trim_white_space(*answer), "true");
}

}  // namespace talvo::windows
