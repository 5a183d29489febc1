#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/files/descriptor.h"
#include "platform/walk/found_file.h"

namespace talvo::platform {

// A found file reached again and held open, together with the folder that
// holds its name, so that what is read and what is removed are that file.
struct HeldFile {
  Descriptor folder;
  std::string name;  // its name in `folder`
  Descriptor file;   // open for reading
  std::string path;  // the whole path as bytes (a linked root: where the link led)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // permission bits, without set-id and sticky bits
};

enum class ReachProblem {
  missing,  // nothing of that name, or no regular file there
  changed,  // something else stands at a name of the path (a link, another file)
  failed,   // the system refused; `text` says why
};

struct ReachFailure {
  ReachProblem problem;
  std::string text;  // the system error text
};

// Opens the root (links there are followed, as the walk followed them), then
// every folder below it without following a link, then the file itself
// without following a link and without blocking. It must be a regular file
// with the recorded device and inode. When the root itself is the file and is
// a link, the file it leads to is taken.
std::expected<HeldFile, ReachFailure> reach_found_file(const FoundFile& file);

// The record of the regular file that a path names now (links followed), for
// callers that have a path but no walk. The whole path is the root.
std::expected<FoundFile, ReachFailure> found_file_now(std::string_view path);

// The whole content, read from the held descriptor.
std::expected<std::string, std::string> read_held_file(const HeldFile& file);

// Removes the file's name from its held folder, once the name is seen to be
// still that file; anything else there is left alone.
std::expected<void, ReachFailure> remove_held_file(const HeldFile& file);

}  // namespace talvo::platform
