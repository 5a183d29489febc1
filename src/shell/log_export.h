#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/history.h"

namespace talvo {

// The text of an export: the start-up log, its panic lines, then the history
// (newest first), each under its heading. Bytes that are not UTF-8 are
// replaced, so that the whole text is.
std::string exported_logs_text(std::string_view startup_log,
                               const std::vector<HistoryEvent>& history);

// Writes that text into a new file at `target`, an absolute path: created
// exclusively and never through a link, so that nothing that stands there is
// replaced. Answers the path written, or the French failure.
std::expected<std::string, std::string> export_logs(const std::string& target);

}  // namespace talvo
