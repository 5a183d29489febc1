#include "kit/immutable_file.h"

#include "platform/run/process_runner.h"

namespace talvo::test {
namespace {

bool change_attribute(const char* change, const std::filesystem::path& path) {
  const auto run = platform::run_process("chattr", {change, path.string()});
  return run && run->exit_code == 0;
}

}  // namespace

ImmutableFile::ImmutableFile(std::filesystem::path path)
    : path_(std::move(path)), applied_(change_attribute("+i", path_)) {}

// The temporary folder could not be removed while the file is immutable.
ImmutableFile::~ImmutableFile() {
  if (applied_) change_attribute("-i", path_);
}

}  // namespace talvo::test
