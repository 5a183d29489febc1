#pragma once

#include <functional>

#include "notices/notice.h"

namespace talvo {

// Where the features send their notices. The shell hands in the popup at
// start-up; until then, and once the sink is cleared, notices are dropped.
using NoticeSink = std::function<void(const Notice&)>;
void set_notice_sink(NoticeSink sink);

// Hands the notice to the sink; never fails towards the caller.
void offer_notice(const Notice& notice);

}  // namespace talvo
