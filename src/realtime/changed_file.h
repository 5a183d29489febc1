#pragma once

#include <memory>
#include <string>

#include "realtime/realtime_state.h"
#include "store/settings.h"

namespace talvo {

// One settled file: the ransomware check, then the engine scan of its head;
// whatever is infected goes to the quarantine, the history and a notice.
// Every failure is absorbed.
void handle_changed_file(const std::shared_ptr<RealtimeState>& state, const std::string& path);

// `heuristic` switches the ransomware defence's behaviour checks; the scan of
// each file goes on either way.
bool behaviour_checks_on(const Settings& settings);

}  // namespace talvo
