#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quarantine/quarantine_entry.h"

namespace talvo {

// A change that drops entries (restore, delete, clear) first moves their
// blobs aside under ".<stored>.deleted", saves the index without them, and
// only then removes the set-aside blobs; a failed save moves them back. A
// process stopped half-way leaves every entry with its blob, or a set-aside
// blob that recover_set_aside_blobs settles.

// True for the name of a set-aside blob.
bool is_set_aside_name(std::string_view name);

// Moves the entry's blob aside. False when it had no blob; the system error
// text when it could not be moved.
std::expected<bool, std::string> set_blob_aside(const QuarantineEntry& entry);

// Gives a set-aside blob back its name; the system error text when it cannot.
std::expected<void, std::string> put_blob_back(const QuarantineEntry& entry);

// Removes a set-aside blob once the index no longer names its entry.
void remove_set_aside_blob(const QuarantineEntry& entry);

// Under the change lock, before a change: a set-aside blob whose entry the
// index still names is put back, one that it no longer names is removed.
// One that cannot be put back stays aside, to be tried again by the next
// change; its entry meanwhile answers that its blob cannot be read.
void recover_set_aside_blobs(const std::vector<QuarantineEntry>& entries);

}  // namespace talvo
