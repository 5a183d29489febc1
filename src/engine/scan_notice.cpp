#include "engine/scan_notice.h"

#include <mutex>

namespace talvo {
namespace {

std::mutex handler_mutex;
ScanNoticeHandler& handler_slot() {
  static ScanNoticeHandler handler;
  return handler;
}

}  // namespace

void set_scan_notice_handler(ScanNoticeHandler handler) {
  std::lock_guard lock(handler_mutex);
  handler_slot() = std::move(handler);
}

void offer_scan_notice(const desktop::AppHandle& app, const ScanNotice& notice) {
  ScanNoticeHandler handler;
  {
    std::lock_guard lock(handler_mutex);
    handler = handler_slot();
  }
  if (!handler) return;
  try {
    handler(app, notice);
  } catch (...) {
    // A notice that cannot be shown is dropped; the scan goes on.
  }
}

}  // namespace talvo
