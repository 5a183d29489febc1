#pragma once

#include <expected>
#include <memory>

namespace talvo::platform {

// The steps of writing a file that a full disk, an I/O error or a crash can
// fail. Writers reach them only through in_place<FileWriteSteps>(), so that a
// test can put a failing one in place with a ScopedStandIn; the program uses
// the host's. Failures are errno values.
class FileWriteSteps {
 public:
  virtual ~FileWriteSteps() = default;
  static std::shared_ptr<FileWriteSteps> host();

  // fsync(2) of a file written whole.
  virtual std::expected<void, int> flush(int fd) = 0;
  // fsync(2) of the folder a file has just taken its name in: until it is
  // done, a crash may bring back the old name.
  virtual std::expected<void, int> flush_folder(int folder) = 0;
  // renameat(2) within one folder: `from` takes the name `to`, replacing
  // whatever stands there.
  virtual std::expected<void, int> replace(int folder, const char* from, const char* to) = 0;
  // The same, but never replacing a name: renameat2(2) with RENAME_NOREPLACE,
  // or on file systems without that flag link(2), which never replaces either.
  virtual std::expected<void, int> add(int folder, const char* from, const char* to) = 0;
};

}  // namespace talvo::platform
