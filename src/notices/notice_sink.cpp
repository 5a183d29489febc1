#include "notices/notice_sink.h"

#include <mutex>

namespace talvo {
namespace {

// Never destroyed: threads of the program may still offer notices while
// static destructors run at exit.
std::mutex& sink_mutex() {
  static auto* const guard = new std::mutex;
  return *guard;
}
NoticeSink& sink_slot() {
  static auto* const held = new NoticeSink;
  return *held;
}

}  // namespace

void set_notice_sink(NoticeSink sink) {
  std::lock_guard lock(sink_mutex());
  sink_slot() = std::move(sink);
}

void offer_notice(const Notice& notice) {
  NoticeSink sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = sink_slot();
  }
  if (!sink) return;
  try {
    sink(notice);
  } catch (...) {
    // A notice that cannot be shown is dropped; the feature goes on.
  }
}

}  // namespace talvo
