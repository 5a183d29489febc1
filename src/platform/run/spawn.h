#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/descriptor.h"

namespace talvo::platform {

// Where a child's standard output or standard error goes.
struct OutputTarget {
  enum class Kind { null_device, callers, pipe, file };
  Kind kind = Kind::null_device;
  std::filesystem::path file;  // Kind::file only

  static OutputTarget null_device() { return {}; }
  // The caller's own stream of the same number.
  static OutputTarget callers() { return {.kind = Kind::callers, .file = {}}; }
  // A pipe whose read end is handed back.
  static OutputTarget pipe() { return {.kind = Kind::pipe, .file = {}}; }
  // Appended to the file, created with mode 0600 when missing.
  static OutputTarget appended_to(std::filesystem::path path) {
    return {.kind = Kind::file, .file = std::move(path)};
  }
};

struct SpawnOptions {
  OutputTarget output;
  OutputTarget error;
};

// A started child, not reaped yet: the caller waits for it.
struct SpawnedChild {
  int pid = -1;
  Descriptor pidfd;   // readable once the child has ended
  Descriptor output;  // the read end of its standard output, when that is a pipe
  Descriptor error;   // the same for its standard error
};

// Starts the program at this path (a bare name is not looked up: see
// find_program) with the arguments in order and the caller's environment.
// The child has standard input on /dev/null, its outputs where the options
// say, no other descriptor of ours, every signal back to its default and
// unblocked, and a process group of its own, so that it can be ended with
// everything it starts. Fails with the system's error text of the step that
// failed: a program that is missing, a folder or not executable fails as its
// exec did; an argument with a NUL byte, which could not arrive whole, fails
// before anything starts.
std::expected<SpawnedChild, std::string> spawn(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments,
                                               const SpawnOptions& options);

// Kills the child and its whole process group. Only before the child is
// reaped: until then its pid, and so the id of its group, is not given to
// another process.
void kill_child_and_group(int pid);

}  // namespace talvo::platform
