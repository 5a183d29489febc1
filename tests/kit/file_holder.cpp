#include "kit/file_holder.h"

#include "kit/eventually.h"

namespace talvo::test {

FileHolder::FileHolder(Hold hold, const std::filesystem::path& file) {
  const std::filesystem::path output = output_folder_ / "output";
  auto started = ChildProcess::start(TALVO_FILE_HOLDER_PATH,
                                     {hold == Hold::map ? "map" : "open", file.string()}, output);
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
