/*
 * Keeps the chosen scan thread count in an atomic so any thread may set or read it. When none is
 * chosen, the count is the hardware's.
 */
#include "engine/scan_threads.h"

#include <atomic>
#include <thread>

namespace talvo {
namespace {

std::atomic<std::size_t> chosen_threads{0};

}  // namespace

void set_scan_threads(std::size_t count) {
  chosen_threads.store(count);
}

std::size_t scan_threads() {
  const std::size_t chosen = chosen_threads.load();
  if (chosen != 0) return chosen;
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency reports 0 when the count is unknown; the scan then runs on one thread.
  return hardware == 0 ? 1 : hardware;
}

}  // namespace talvo
