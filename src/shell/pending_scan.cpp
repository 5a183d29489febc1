#include "shell/pending_scan.h"

#include <mutex>

namespace talvo {
namespace {

struct PendingScan {
  std::mutex mutex;
  std::optional<std::string> path;
  bool written = false;
};

PendingScan& pending_scan() {
  static PendingScan slot;
  return slot;
}

}  // namespace

void set_pending_scan_path(std::string path) {
  PendingScan& slot = pending_scan();
  std::lock_guard lock(slot.mutex);
  if (slot.written) return;
  slot.written = true;
  slot.path = std::move(path);
}

std::optional<std::string> take_pending_scan_path() {
  PendingScan& slot = pending_scan();
  std::lock_guard lock(slot.mutex);
  std::optional<std::string> path = std::move(slot.path);
  slot.path.reset();
  return path;
}

}  // namespace talvo
