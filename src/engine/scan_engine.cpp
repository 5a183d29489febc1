/*
 * Wraps run_engine_call with hooks for each kind of caller. User scans add every file read to the
 * run's shared `done` counter and stop on a stale generation or a spent budget. Removable-drive
 * scans stop on a fixed time limit or a stale generation, and report only this call's file count.
 * The silent calls pass empty hooks or only the caller's own callbacks. Every after_read hook
 * returns true when the walk must stop, and throttles scan_progress through the caller's
 * `last_emit`.
 */
#include "engine/scan_engine.h"

#include <chrono>

#include "engine/engine_call.h"
#include "engine/scan_generation.h"
#include "platform/base/unicode.h"

namespace talvo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// At most one scan_progress every 200 ms: a file read 150 ms after the last event sends none.
constexpr milliseconds kProgressInterval{200};
// The test below uses `>`, so at 29 whole seconds the scan goes on and at 30 it stops, the 30 s
// the header gives.
constexpr std::int64_t kUsbSecondsAllowed = 29;  // stops once more whole seconds have passed

// duration_cast truncates, so 29.9 s counts as 29 whole seconds.
std::int64_t whole_seconds_between(Instant from, Instant to) {
  return std::chrono::duration_cast<seconds>(to - from).count();
}

// Any later increment, from a newer run or the stop button, makes the run's stored value differ.
bool generation_is_stale(std::uint64_t generation) {
  return scan_generation.load() != generation;
}

// A failed emission is dropped: the scan goes on.
void emit_progress(desktop::EventSink& app, Instant& last_emit, Instant now, std::string_view file,
                   std::uint64_t done, const std::string& label) {
  // `last_emit` moves as soon as an event is attempted, so the 200 ms also count from a failed
  // emission.
  if (now - last_emit < kProgressInterval) return;
  last_emit = now;
  try {
    // Path bytes that are not valid UTF-8 are replaced before they go into the JSON payload.
    app.emit(
        "scan_progress",
        Json{{"file", platform::replace_invalid_utf8(file)}, {"done", done}, {"label", label}});
  } catch (...) {
  }
}

// The generation is tested first, so a cancel also stops a run without a budget. With budget 120,
// 119.9 s gives 119 and the run goes on, while 120.4 s gives 120 >= 120 and it stops. A budget of
// 0 stops at the first file.
bool run_must_stop(const ScanProgressContext& context, Instant now) {
  if (generation_is_stale(context.generation)) return true;
  return context.budget &&
         whole_seconds_between(context.started, now) >= static_cast<std::int64_t>(*context.budget);
}

bool usb_must_stop(const UsbProgressContext& context, Instant start, Instant now) {
  return whole_seconds_between(start, now) > kUsbSecondsAllowed ||
         generation_is_stale(context.generation);
}

// Shared body of both removable-drive entry points: the depth limit applies here and no walk scope
// is set, and progress counts `so_far.files_scanned`, which covers this call only.
ScanSummary scan_usb(std::string_view path, std::uint64_t read_cap,
                     std::optional<std::size_t> max_depth, Instant start,
                     const UsbProgressContext& context) {
  CallHooks hooks;
  hooks.max_depth = max_depth;
  hooks.now = context.now;
  hooks.refuses_sandbox_files = true;
  hooks.after_read = [&](std::string_view file, const ScanSummary& so_far) {
    const Instant now = context.now();
    if (usb_must_stop(context, start, now)) return true;
    emit_progress(context.app, context.last_emit, now, file, so_far.files_scanned, context.label);
    return false;
  };
  return run_engine_call(path, read_cap, hooks);
}

}  // namespace

// `done` grows before the stop test, so the file read last is counted even when the run stops
// there. The counter lives in the context, so it keeps growing across the run's successive
// targets.
ScanSummary scan_path_with_progress(std::string_view path, std::uint64_t read_cap,
                                    const ScanProgressContext& context) {
  CallHooks hooks;
  hooks.now = context.now;
  hooks.refuses_sandbox_files = true;
  hooks.scope = context.scope;
  hooks.after_read = [&](std::string_view file, const ScanSummary&) {
    context.done += 1;
    const Instant now = context.now();
    if (run_must_stop(context, now)) return true;
    emit_progress(context.app, context.last_emit, now, file, context.done, context.label);
    return false;
  };
  return run_engine_call(path, read_cap, hooks);
}

// Same body as the command variant below; only the caller differs.
ScanSummary scan_path_with_progress_usb_watch(std::string_view path, std::uint64_t read_cap,
                                              std::optional<std::size_t> max_depth, Instant start,
                                              const UsbProgressContext& context) {
  return scan_usb(path, read_cap, max_depth, start, context);
}

ScanSummary scan_path_with_progress_usb_cmd(std::string_view path, std::uint64_t read_cap,
                                            std::optional<std::size_t> max_depth, Instant start,
                                            const UsbProgressContext& context) {
  return scan_usb(path, read_cap, max_depth, start, context);
}

ScanSummary scan_path_silent(std::string_view path, std::uint64_t read_cap) {
  return run_engine_call(path, read_cap, CallHooks{});
}

ScanSummary scan_open_file_silent(platform::Descriptor file, const platform::FoundFile& found,
                                  std::uint64_t read_cap) {
  return run_engine_call(std::move(file), found, read_cap, CallHooks{});
}

// The caller's `after_read` is moved into a wrapper that always returns false, so a rescan never
// stops early. An empty callback is simply not called.
ScanSummary rescan_folder_silent(
    std::string_view root, int root_handle,
    std::function<bool(const platform::WalkEntry&)> leave_out,
    std::function<void(std::string_view path, const ScanSummary& so_far)> after_read,
    std::uint64_t read_cap) {
  CallHooks hooks;
  hooks.leave_out = std::move(leave_out);
  hooks.after_read = [told = std::move(after_read)](std::string_view path,
                                                    const ScanSummary& so_far) {
    if (told) told(path, so_far);
    return false;
  };
  hooks.root_handle = root_handle;
  return run_engine_call(root, read_cap, hooks);
}

}  // namespace talvo
