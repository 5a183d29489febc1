#include "platform/run/program_search.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/stand_in.h"
#include "platform/proc/executable_path.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Folders whose files must never be taken for a system program.
std::vector<fs::path> refused_folders() {
  std::vector<fs::path> folders;
  if (const std::optional<fs::path> executable = executable_path()) {
    folders.push_back(executable->parent_path());
  }
  std::error_code error;
  const fs::path working = fs::current_path(error);
  if (!error) folders.push_back(working);
  return folders;
}

// Compared by identity (device and inode), so another spelling or a link to
// the same folder is refused too.
bool is_refused(const fs::path& folder, const std::vector<fs::path>& refused) {
  for (const fs::path& other : refused) {
    std::error_code error;
    if (fs::equivalent(folder, other, error)) return true;
  }
  return false;
}

bool is_executable_file(const fs::path& candidate) {
  std::error_code error;
  return fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0;
}

std::vector<fs::path> path_folders() {
  std::vector<fs::path> folders;
  // Folder names are bytes: taken as they are, not as text.
  const char* path = std::getenv("PATH");
  if (path == nullptr) return folders;
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const fs::path folder(rest.substr(0, colon));
    // An empty or relative entry means the working folder, or a folder under it.
    if (folder.is_absolute()) folders.push_back(folder);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

class HostSystemFolders final : public SystemProgramFolders {
 public:
  std::vector<fs::path> folders() override { return {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}; }
};

}  // namespace

std::shared_ptr<SystemProgramFolders> SystemProgramFolders::host() {
  return std::make_shared<HostSystemFolders>();
}

std::optional<fs::path> find_system_program(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  for (const fs::path& folder : in_place<SystemProgramFolders>()->folders()) {
    const fs::path candidate = folder / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_program(std::string_view program) {
  if (program.empty() || program.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path given(program);
  if (given.is_absolute()) return given;
  if (program.find('/') != std::string_view::npos) return std::nullopt;

  const std::vector<fs::path> refused = refused_folders();
  for (const fs::path& folder : path_folders()) {
    if (is_refused(folder, refused)) continue;
    const fs::path candidate = folder / given;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace talvo::platform
