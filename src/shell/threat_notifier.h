#pragma once

#include <functional>
#include <string_view>

namespace talvo {

// Called by real-time protection with the title and body of a threat notice.
using ThreatNotifier = std::function<void(std::string_view title, std::string_view body)>;

// Fills the process-wide slot once; false, and the notifier discarded, when it
// was already filled.
bool install_threat_notifier(ThreatNotifier notifier);

// The notifier, or null while the slot is empty. Read without a lock.
const ThreatNotifier* threat_notifier();

}  // namespace talvo
