#include "shell/threat_notifier.h"

#include <atomic>
#include <memory>

namespace talvo {
namespace {

// Filled once and kept for the life of the process.
std::atomic<const ThreatNotifier*> slot{nullptr};

}  // namespace

bool install_threat_notifier(ThreatNotifier notifier) {
  auto filled = std::make_unique<const ThreatNotifier>(std::move(notifier));
  const ThreatNotifier* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, filled.get(), std::memory_order_acq_rel)) {
    return false;
  }
  (void)filled.release();
  return true;
}

const ThreatNotifier* threat_notifier() {
  return slot.load(std::memory_order_acquire);
}

}  // namespace talvo
