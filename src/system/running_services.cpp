#include "system/running_services.h"

#include "platform/powershell.h"
#include "platform/unicode.h"
#include "system/script_output.h"

namespace talvo {

const std::string_view kRunningServicesScript =
    "(Get-Service | Where-Object {$_.Status -eq 'Running'}).Count";

std::uint32_t count_running_services() {
  const platform::RunOutcome output = platform::run_powershell(kRunningServicesScript);
  if (!output) return 0;
  return parse_decimal_u32(platform::trim_white_space(*output)).value_or(0);
}

}  // namespace talvo
