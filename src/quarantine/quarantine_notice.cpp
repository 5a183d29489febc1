/*
 * Holds one process-wide sink in an atomic pointer, so it can be set while lines are being sent; a
 * line sent before any sink is set is dropped.
 */
#include "quarantine/quarantine_notice.h"

#include <atomic>

namespace talvo {
namespace {

std::atomic<QuarantineNoticeSink> notice_sink{nullptr};

}  // namespace

void set_quarantine_notice_sink(QuarantineNoticeSink sink) {
  notice_sink.store(sink);
}

void quarantine_notice(std::string_view line) {
  if (const QuarantineNoticeSink sink = notice_sink.load()) sink(line);
}

}  // namespace talvo
