#pragma once

#include "cleaner/cleanable_folder.h"
#include "store/worker_records.h"

namespace talvo {

// Cleans everything below an open folder, never the folder itself, and adds
// what it did to the report's counts: files and links are deleted (a link as
// a link; nothing it leads to is touched), folders are removed when they are
// empty once their content was handled, what `limits` keeps is left alone
// with all it holds, and sockets, FIFOs and devices stay where they are. A
// file that stays counts as locked: this host has no deletion at restart.
void clean_folder_walk(const CleanedFolder& folder, const CleaningLimits& limits,
                       CleanReport& report);

// Cleans the candidate folders, the system rows too when `system` is asked
// and this process is an administrator. A candidate is cleaned when it is an
// existing folder that is not refused, once per path text; an excluded one is
// listed with nothing done in it.
CleanReport clean_folders(bool system);

}  // namespace talvo
