#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "platform/walk/tree_walk.h"

namespace talvo::platform {

// The recycle bin is the user's freedesktop Trash. Its calls answer result
// codes as the system's recycle-bin calls do: 0 for success, a code with the
// high bit set for a failure.
using ResultCode = std::uint32_t;

inline constexpr ResultCode kResultFailed = 0x80004005;        // no better reason known
inline constexpr ResultCode kResultAccessDenied = 0x80070005;  // EACCES, EPERM
inline constexpr ResultCode kResultPathNotFound = 0x80070003;  // ENOENT, ENOTDIR
inline constexpr ResultCode kResultWriteProtect = 0x80070013;  // EROFS
inline constexpr ResultCode kResultInUse = 0x80070020;         // EBUSY

struct RecycleBinContents {
  std::uint64_t items = 0;  // entries of Trash/files
  std::uint64_t bytes = 0;  // sizes of everything in them, folders not counted
  // The folders whose content could not be counted: the figures are then
  // short of the truth.
  TreeWalkMisses missed{};
};

// Counts the items and their bytes; fails when Trash/files cannot be opened.
std::expected<RecycleBinContents, ResultCode> query_recycle_bin();

// Removes every item with everything in it, then the information file of each
// item that is gone. 0 when nothing stayed; otherwise the code of the first
// failure, and what could not be removed keeps its information file. A
// folder that could not be read stays, with its item.
ResultCode empty_recycle_bin();

}  // namespace talvo::platform
