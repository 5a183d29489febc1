#pragma once

#include <expected>
#include <string>

#include "cleaner/cleanable_folder.h"
#include "store/worker_records.h"

namespace talvo {

// Cleans the candidate folders, the system rows too when `system` is asked
// and this process is an administrator, for the user `scope` names. A
// candidate is cleaned when it is an existing folder that is not refused,
// once per path text; an excluded one is listed with nothing done in it.
// Below it, only what delete_junk_entry deletes goes; every other file, and
// every empty folder that stays, counts as locked, by its reason. A scope
// whose exclusions are unknown cleans only the system rows, and the report
// says why. Fails, deleting nothing, when what processes hold cannot be read
// at the start.
std::expected<CleanReport, std::string> clean_folders(bool system,
                                                      const CleanScope& scope = own_clean_scope());

}  // namespace talvo
