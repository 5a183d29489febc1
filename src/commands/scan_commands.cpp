#include "commands/scan_commands.h"

namespace talvo {

ScanSummary interrupted_scan_summary(const std::string& runtime_text) {
  ScanSummary summary;
  summary.error = runtime_text;
  return summary;
}

}  // namespace talvo
