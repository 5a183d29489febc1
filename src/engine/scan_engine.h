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

// Read caps of the callers: only the head of each file is read and matched.
inline constexpr std::uint64_t kUserScanReadCap = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kUsbScanReadCap = 32ull * 1024 * 1024;
inline constexpr std::uint64_t kRealtimeReadCap = 12ull * 1024 * 1024;
inline constexpr std::size_t kUsbScanDepth = 2;

inline constexpr std::string_view kRulesUnavailable = "Compilation des règles YARA impossible";

// Each call checks a file, or every file of a folder tree, against the
// built-in rules and changes nothing on disk. The path is given as written;
// a link at the path itself is followed.

// User scans: adds each file read to the run's `done`, stops when the run's
// generation is stale or its budget spent, emits scan_progress at most once
// per 200 ms.
ScanSummary scan_path_with_progress(std::string_view path, std::uint64_t read_cap,
                                    const ScanProgressContext& context);

// Removable-drive scans: the walk goes at most `max_depth` folders down (the
// root is 0) and stops 30 s after `start` or when the generation is stale;
// scan_progress counts the files of this call. One for the drive-arrival
// watcher, one for the scan command; they behave alike.
ScanSummary scan_path_with_progress_usb_watch(std::string_view path, std::uint64_t read_cap,
                                              std::optional<std::size_t> max_depth, Instant start,
                                              const UsbProgressContext& context);
ScanSummary scan_path_with_progress_usb_cmd(std::string_view path, std::uint64_t read_cap,
                                            std::optional<std::size_t> max_depth, Instant start,
                                            const UsbProgressContext& context);

// Sandbox analysis and real-time protection: no events, no stop tests.
ScanSummary scan_path_silent(std::string_view path, std::uint64_t read_cap);

// Real-time protection, on a file it opened itself below a watched folder:
// the head is read from that descriptor, and a detection is recorded as
// `found`, so that the quarantine reaches that same file again.
ScanSummary scan_open_file_silent(platform::Descriptor file, const platform::FoundFile& found,
                                  std::uint64_t read_cap);

// Real-time rescans: the watched folder `root`, walked from its open handle
// with the parallel folder engine, without the files and folders that
// `leave_out` drops (asked after the walk's own skips). Records start at `root`.
// `after_read` is told of each file read, in walk order, with the summary so
// far (which holds the records of the files before it).
ScanSummary rescan_folder_silent(
    std::string_view root, int root_handle,
    std::function<bool(const platform::WalkEntry&)> leave_out,
    std::function<void(std::string_view path, const ScanSummary& so_far)> after_read,
    std::uint64_t read_cap);

}  // namespace talvo
