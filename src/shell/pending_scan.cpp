/*
 * Keeps, in one process-wide slot under a mutex, this start's --scan path and a short list of
 * paths handed to the page under altered text. hand records a path only when replacing invalid
 * UTF-8 changed it, dropping the oldest past eight. native_scan_path searches that list newest
 * first and removes the match.
 */
#include "shell/pending_scan.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

// More than the page has in flight at any time.
constexpr std::size_t kHandedPathsKept = 8;

struct PendingScan {
  std::mutex mutex;
  std::optional<std::string> path;
  // Stays true after the take, so a path can be set only once per process.
  bool written = false;
  // Paths handed to the page under a text that differs from their bytes.
  std::deque<std::string> handed;
};

PendingScan& pending_scan() {
  static PendingScan slot;
  return slot;
}

// Under the slot's lock.
std::string hand(PendingScan& slot, std::string path) {
  std::string text = platform::replace_invalid_utf8(path);
  if (text == path) return text;
  if (slot.handed.size() == kHandedPathsKept) slot.handed.pop_front();
  slot.handed.push_back(std::move(path));
  return text;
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
  // Reset explicitly, because a moved-from optional still holds a value.
  slot.path.reset();
  if (!path) return std::nullopt;
  return hand(slot, std::move(*path));
}

std::string hand_scan_path_to_page(std::string path) {
  PendingScan& slot = pending_scan();
  std::lock_guard lock(slot.mutex);
  return hand(slot, std::move(path));
}

std::string native_scan_path(std::string_view page_path) {
  PendingScan& slot = pending_scan();
  std::lock_guard lock(slot.mutex);
  const auto found = std::find_if(
      slot.handed.rbegin(), slot.handed.rend(),
      [&](const std::string& path) { return platform::replace_invalid_utf8(path) == page_path; });
  if (found == slot.handed.rend()) return std::string(page_path);
  std::string path = std::move(*found);
  // next(found).base() is the forward iterator to the same element as the reverse iterator found.
  slot.handed.erase(std::next(found).base());
  return path;
}

}  // namespace talvo
