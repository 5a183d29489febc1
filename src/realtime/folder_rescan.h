#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "realtime/detection_queue.h"
#include "realtime/folder_backlog.h"
#include "realtime/realtime_state.h"
#include "realtime/scanned_files.h"

namespace talvo {

// File times come from a coarse clock that may lag the time of day by a
// tick: a rescan reaches this much further back than its time.
inline constexpr std::chrono::seconds kFileTimeMargin{1};

// Reads the kept folders again with the parallel folder engine, each from its
// watched folder's handle without following a link: every scannable file
// changed since the backlog's time, except those scanned since their last
// change and those in the program's data folder. What is infected goes to
// the detections as for a single file.
void rescan_kept_folders(const std::shared_ptr<RealtimeState>& state,
                         const FolderBacklog::Taken& taken, const std::string& data_folder,
                         ScannedFiles& scanned, DetectionQueue& detections);

}  // namespace talvo
