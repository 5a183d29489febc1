#include "kit/standin.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include <fmt/format.h>

namespace talvo::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrograms[] = {
    "powershell", "pkexec", "attrib", "DISM", "sfc", "cmd", "x-terminal-emulator"};

// The folder shadows same-named programs later on PATH; with PATH unset the result is the folder
// alone.
std::string path_starting_with(const fs::path& folder) {
  std::string path = folder.string();
  if (const char* current = std::getenv("PATH")) {
    path += ':';
    path += current;
  }
  return path;
}

// A call record holds the program name and each argument, each ended by a NUL.
std::vector<std::string> split_record(const std::string& record) {
  // Text after the last NUL is dropped: a NUL b NUL gives {a, b}, and a record with no NUL gives
  // an empty list.
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t end = record.find('\0'); end != std::string::npos;
       end = record.find('\0', start)) {
    items.push_back(record.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

class FixedFolders final : public platform::SystemProgramFolders {
 public:
  explicit FixedFolders(std::vector<fs::path> folders) : folders_(std::move(folders)) {}
  std::vector<fs::path> folders() override { return folders_; }

 private:
  std::vector<fs::path> folders_;
};

// The bin folder goes first, ahead of whatever folders host() reports at this call.
std::vector<fs::path> before_system_folders(const fs::path& folder) {
  std::vector<fs::path> folders = platform::SystemProgramFolders::host()->folders();
  folders.insert(folders.begin(), folder);
  return folders;
}

}  // namespace

ScopedSystemProgramFolders::ScopedSystemProgramFolders(std::vector<fs::path> folders)
    : stand_in_(std::make_shared<FixedFolders>(std::move(folders))) {}

Standin::Standin()
    : record_folder_("TALVO_STANDIN_DIR", folder_.path().string()),
      path_("PATH", path_starting_with(folder_ / "bin")),
      system_folders_(before_system_folders(folder_ / "bin")) {
  fs::create_directories(program_folder());
  for (const std::string_view program : kPrograms) {
    fs::create_symlink(TALVO_STANDIN_PATH, program_folder() / program);
  }
}

void Standin::answer(std::string_view program, const StandinAnswer& answer) {
  // Rules are numbered per program from 1 and zero-padded to four digits: a second answer for sfc
  // goes in answers/sfc/0002/, sorting after 0001.
  const auto [entry, added] = answer_counts_.try_emplace(std::string(program), 0);
  const std::string rule = fmt::format("answers/{}/{:04}/", program, ++entry->second);
  folder_.write(rule + "stdout", answer.stdout_bytes);
  folder_.write(rule + "stderr", answer.stderr_bytes);
  folder_.write(rule + "exit_code", std::to_string(answer.exit_code));
  folder_.write(rule + "sleep_seconds", std::to_string(answer.sleep_seconds));
  // An empty match or a false flag writes no file at all.
  if (!answer.match.empty()) folder_.write(rule + "match", answer.match);
  if (answer.start_process) folder_.write(rule + "start_process", "1");
  if (answer.run_arguments) folder_.write(rule + "run_arguments", "1");
}

void Standin::add_program(const fs::path& path) const {
  fs::create_directories(path.parent_path());
  fs::create_symlink(TALVO_STANDIN_PATH, path);
}

std::vector<std::vector<std::string>> Standin::calls(std::string_view program) const {
  std::vector<fs::path> records;
  const fs::path folder = folder_ / "calls";
  if (fs::is_directory(folder)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      records.push_back(entry.path());
    }
  }
  // Calls come back in the file-name order of their records.
  std::sort(records.begin(), records.end());

  std::vector<std::vector<std::string>> calls;
  for (const fs::path& record : records) {
    std::vector<std::string> items = split_record(read_file(record));
    // Empty records and those of other programs are skipped; each list returned drops the program
    // name.
    if (items.empty() || items.front() != program) continue;
    calls.emplace_back(items.begin() + 1, items.end());
  }
  return calls;
}

}  // namespace talvo::test
