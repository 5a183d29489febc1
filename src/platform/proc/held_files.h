#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_times.h"

namespace talvo::platform {

using FileIdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

// One line of /proc/<pid>/maps that maps a file: its device and inode as the
// kernel gives them, and its path when the line names one.
struct MappedFile {
  FileIdentity identity;
  std::string_view path;  // empty, or absolute; " (deleted)" kept as the kernel wrote it
  // Mapped to write and shared ("rw-s"): what is written there reaches the file.
  bool shared_writable = false;
};

// None for an anonymous mapping (inode 0) or a malformed line.
std::optional<MappedFile> parse_maps_line(std::string_view line);

// A process whose descriptors may not be read (one that made itself
// non-dumpable, as agents and password managers do), or could not be read
// for another reason: what it holds open is unknown.
struct UnreadableHolder {
  std::uint32_t pid = 0;
  // When it started, on the system's own clock (file times are kept on it),
  // never later than it did; 0 when that could not be read either.
  WallNanos started = 0;

  bool operator==(const UnreadableHolder&) const = default;
};

struct HeldFiles {
  FileIdentitySet files;
  std::vector<UnreadableHolder> unreadable;
};

// The opening of one process's folder (/proc/<pid>). The host's opens it; a
// test puts its own in place with a ScopedStandIn to have it fail.
class ProcessFolderOpener {
 public:
  virtual ~ProcessFolderOpener() = default;
  static std::shared_ptr<ProcessFolderOpener> host();
  // The errno value when it cannot be opened.
  virtual std::expected<Descriptor, int> open(const std::filesystem::path& folder) = 0;
};

// Every file that some process holds open (/proc/<pid>/fd) or has mapped
// (/proc/<pid>/maps) at this moment, and every process's working folder and
// root folder, by identity; of this process's own descriptors, only those
// that are no folder (its open folders are its walks'). A mapped file is
// also taken by the identity its path has now, which differs on stacked file
// systems.
// Processes that end meanwhile add nothing: only ENOENT and ESRCH say so. A
// process whose own folder or descriptors could not be read (refused, as a
// non-dumpable program's are, or any other failure), or whose folders or
// maps failed otherwise than by a refusal, is told of in `unreadable` when
// its real or effective user is `holders_of` or cannot be read (every such
// process when none is given: root may look at all of them). Fails with the
// reason when the process folder itself cannot be listed. `root` stands for
// /proc in tests.
std::expected<HeldFiles, std::string> read_held_files(
    std::optional<std::uint32_t> holders_of = std::nullopt,
    const std::filesystem::path& root = "/proc");

}  // namespace talvo::platform
