#include "realtime/event_pump.h"

#include "realtime/changed_file.h"
#include "realtime/scannable_change.h"
#include "shell/startup_log.h"

namespace talvo {

std::vector<std::string> take_settled(PendingMap& pending, PumpClock::time_point now) {
  std::vector<std::string> settled;
  for (auto it = pending.begin(); it != pending.end();) {
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second);
    if (quiet >= kQuietTime) {
      settled.push_back(it->first);
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  return settled;
}

void trim_pending(PendingMap& pending) {
  if (pending.size() > kPendingLimit) pending.clear();
}

void realtime_event_pump(EventReceiver& receiver, const PumpHooks& hooks) {
  PendingMap pending;
  for (;;) {
    Received first = receiver.receive_for(kReceiveWait);
    if (first.kind == Received::Kind::closed) return;
    if (first.kind == Received::Kind::path) pending[std::move(first.path)] = hooks.now();
    while (std::optional<std::string> more = receiver.try_receive()) {
      pending[std::move(*more)] = hooks.now();
    }
    if (pending.empty()) continue;
    for (const std::string& path : take_settled(pending, hooks.now())) {
      if (hooks.scannable(path)) hooks.handle(path);
    }
    trim_pending(pending);
  }
}

void realtime_event_pump(EventReceiver receiver, std::shared_ptr<RealtimeState> state) {
  PumpHooks hooks;
  hooks.scannable = [](const std::string& path) { return is_scannable_change(path); };
  hooks.handle = [&state](const std::string& path) {
    try {
      handle_changed_file(state, path);
    } catch (const std::exception& error) {
      log_startup(std::string("temps réel : ") + error.what());
    } catch (...) {
      log_startup("temps réel : échec inattendu");
    }
  };
  realtime_event_pump(receiver, hooks);
}

}  // namespace talvo
