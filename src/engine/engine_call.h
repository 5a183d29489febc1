#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/scan_context.h"
#include "engine/scan_records.h"
#include "platform/files/descriptor.h"
#include "platform/walk/folder_walk.h"
#include "platform/walk/found_file.h"

namespace talvo {

// What an entry point adds to the engine call that all of them share.
struct CallHooks {
  std::optional<std::size_t> max_depth;
  ClockReader now = MonotonicClock::now;
  // Runs once a file is read and counted, before it is matched; true ends
  // the call there, leaving that file counted but unmatched.
  std::function<bool(std::string_view path, const ScanSummary& so_far)> after_read;
  // No walk enters the sandbox work folder. User and removable-drive scans do
  // not read a file given directly there either; the analysis reads its own
  // copy through the silent entry point.
  bool refuses_sandbox_files = false;
  WalkScope scope;
  // Asked about every folder and file of a walk after its own skips: true
  // leaves it out.
  std::function<bool(const platform::WalkEntry&)> leave_out;
  // A folder walk starts from this open folder instead of opening the path.
  int root_handle = -1;
};

ScanSummary run_engine_call(std::string_view path, std::uint64_t read_cap, const CallHooks& hooks);

// One file the caller already holds open; what it finds is recorded as `found`.
ScanSummary run_engine_call(platform::Descriptor file, const platform::FoundFile& found,
                            std::uint64_t read_cap, const CallHooks& hooks);

}  // namespace talvo
