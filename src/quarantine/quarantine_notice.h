#pragma once

#include <string_view>

namespace talvo {

// Where the quarantine tells what the user should know although no caller
// asked (a key file whose rights had to be narrowed). The start-up sets it,
// to the start-up log; until then such lines are dropped.
using QuarantineNoticeSink = void (*)(std::string_view line);

void set_quarantine_notice_sink(QuarantineNoticeSink sink);

// Hands the line to the sink, when one is set.
void quarantine_notice(std::string_view line);

}  // namespace talvo
