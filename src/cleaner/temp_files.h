#pragma once

#include <expected>
#include <optional>
#include <string>

#include "store/command_records.h"

namespace talvo {

// The folder `clean_temp` treats: TEMP when it exists as text, else TMP
// alike, else TMPDIR or /tmp; nothing when the chosen value is empty (an
// empty TEMP is not replaced by TMP).
std::optional<std::string> temp_files_folder();

// Deletes the regular files below the temporary folder that may go (the
// user's own, held by no process, none of their times within a day) and
// counts the deleted ones, their size in whole MiB and the ones that stayed
// (a folder that could not be read counts as one). Folders, links, sockets,
// FIFOs and devices stay; excluded paths are left alone;
// a refused folder (the root, a home folder, a system tree) gives zeros.
// Fails, deleting nothing, when what processes hold cannot be read.
std::expected<TempCleanReport, std::string> clean_temp_files();

}  // namespace talvo
