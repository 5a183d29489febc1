#include "cleaner/candidate_folders.h"

#include <optional>

#include "platform/xdg/folders.h"

namespace talvo {
namespace {

void add_temporary_rows(std::vector<std::string>& folders) {
  const std::optional<std::string> temp = platform::environment_text("TEMP");
  const std::optional<std::string> tmp = platform::environment_text("TMP");
  if (temp) folders.push_back(*temp);
  if (tmp) folders.push_back(*tmp);
  // This host rarely sets either; its own temporary folder takes their place.
  if (!temp && !tmp) folders.push_back(platform::environment_text("TMPDIR").value_or("/tmp"));
}

// `base` and the parts joined by "/", none added after a base that ends with one.
std::string join_folder(std::string base, std::initializer_list<const char*> parts) {
  for (const char* part : parts) {
    if (!base.ends_with('/')) base += '/';
    base += part;
  }
  return base;
}

void add_user_rows(std::vector<std::string>& folders) {
  const std::optional<std::filesystem::path> data = platform::local_app_data();
  if (!data) return;
  const std::string base = data->native();
  folders.push_back(join_folder(base, {"CrashDumps"}));
  folders.push_back(join_folder(base, {"Microsoft", "Windows", "INetCache"}));
  folders.push_back(join_folder(base, {"Microsoft", "Windows", "WER", "ReportArchive"}));
}

void add_system_rows(std::vector<std::string>& folders) {
  if (const auto windows = platform::environment_text("WINDIR")) {
    folders.push_back(join_folder(*windows, {"Temp"}));
  }
  if (const auto data = platform::environment_text("PROGRAMDATA")) {
    folders.push_back(join_folder(*data, {"Microsoft", "Windows", "WER", "ReportQueue"}));
    folders.push_back(join_folder(*data, {"Microsoft", "Windows", "WER", "ReportArchive"}));
  }
}

}  // namespace

std::vector<std::string> candidate_folders(bool system_rows) {
  std::vector<std::string> folders;
  add_temporary_rows(folders);
  add_user_rows(folders);
  if (system_rows) add_system_rows(folders);
  return folders;
}

}  // namespace talvo
