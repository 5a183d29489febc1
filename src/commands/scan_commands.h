#pragma once

#include <string>

#include "engine/scan_records.h"

namespace talvo {

// What a scan command answers when its job did not return: a zero summary
// that carries the runtime's text as its error.
ScanSummary interrupted_scan_summary(const std::string& runtime_text);

}  // namespace talvo
