#include "logs/startup_log.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "platform/files/file_write.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

std::int64_t seconds_since_epoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return seconds < 0 ? 0 : seconds;
}

}  // namespace

std::filesystem::path startup_log_path() {
  return data_folder() / "startup.log";
}

void log_startup(std::string_view message) {
  const std::filesystem::path path = startup_log_path();
  // Nothing is written in a data folder that was refused.
  if (refused_store_path(path)) {
    fmt::print(stderr, "TALVO Antivirus : {}\n", message);
    return;
  }
  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  if (!ignored && size > kStartupLogCap) std::filesystem::remove(path, ignored);

  const std::string line = fmt::format("[{}] {}\n", seconds_since_epoch(), message);
  // The log is where failures are told: one of its own has nowhere to go.
  (void)platform::append_to_file(path.c_str(), line);
}

void log_if_failed(const std::expected<void, std::string>& result) {
  if (!result) log_startup(result.error());
}

}  // namespace talvo
