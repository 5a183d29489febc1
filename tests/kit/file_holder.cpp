/*
 * Starts the holder program with the mode word and the file, run through setpriv when a user is
 * given, its standard output going to a file in a folder of its own. The constructor then waits
 * until that output is non-empty or the child has exited, and counts the holder as ready only when
 * the output begins with "ready".
 */
#include "kit/file_holder.h"

#include <string>
#include <vector>

#include "kit/eventually.h"

namespace talvo::test {

namespace {

const char* mode_of(FileHolder::Hold hold) {
  switch (hold) {
    case FileHolder::Hold::open:
      return "open";
    case FileHolder::Hold::map:
      return "map";
    case FileHolder::Hold::hidden:
      return "hidden";
  }
  return "open";
}

}  // namespace

FileHolder::FileHolder(Hold hold, const std::filesystem::path& file,
                       std::optional<std::uint32_t> user) {
  const std::filesystem::path output = output_folder_ / "output";
  std::filesystem::path program = TALVO_FILE_HOLDER_PATH;
  std::vector<std::string> arguments = {mode_of(hold), file.string()};
  if (user) {
    // setpriv becomes the holder under the user's ids, with the same pid.
    const std::string id = std::to_string(*user);
    // The setpriv options and the holder's path go in front, so the mode and file stay as the
    // holder's own arguments.
    arguments.insert(arguments.begin(),
                     {"--reuid=" + id, "--regid=" + id, "--clear-groups", program.string()});
    program = "/usr/bin/setpriv";
  }
  auto started = ChildProcess::start(program, arguments, output);
  // When the start fails, child_ stays empty, so pid() gives -1 and ready() false.
  if (!started) return;
  child_.emplace(std::move(*started));
  ready_ = eventually([&] {
             std::error_code error;
             return std::filesystem::file_size(output, error) > 0 ||
                    child_->wait_for_exit({}).has_value();
           }) &&
           read_file(output).starts_with("ready");
}

}  // namespace talvo::test
