/*
 * Runs Windows' optimisation analysis of drive C: and answers its report text. Verbose and error
 * streams are folded into one string on standard output.
 */
#include "windows/volume_analysis.h"

#include "platform/base/unicode.h"
#include "windows/powershell.h"

namespace talvo::windows {

const std::string_view kDiskAnalysisScript =
    "Optimize-Volume -DriveLetter C -Analyze -Verbose 2>&1 | Out-String";

std::expected<std::string, std::string> analyze_system_disk() {
  const platform::RunOutcome output = run_powershell(kDiskAnalysisScript);
  // Every failure carries the administrator-rights hint, whatever its cause.
  if (!output) {
    return std::unexpected("Analyse impossible (droits administrateur requis) : " +
                           std::string(platform::trim_white_space(output.error())));
  }
  const std::string_view report = platform::trim_white_space(*output);
  // An empty report still counts as success and answers a fixed message.
  if (report.empty()) return "Analyse du disque C: terminée.";
  return std::string(report);
}

}  // namespace talvo::windows
