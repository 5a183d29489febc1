#include "platform/run/unwaited_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/base/os_error.h"
#include "platform/run/program_search.h"

namespace talvo::platform {
namespace {

// Owns the spawn settings for the length of one start.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;

  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
  }

  // 0, or the error code of the first step that failed.
  int prepare() {
    sigset_t all;
    ::sigfillset(&all);
    sigset_t none;
    ::sigemptyset(&none);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    for (const int code : {
             ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
             ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1),
             ::posix_spawnattr_setflags(&attributes, flags),
             ::posix_spawnattr_setpgroup(&attributes, 0),
             ::posix_spawnattr_setsigdefault(&attributes, &all),
             ::posix_spawnattr_setsigmask(&attributes, &none),
         }) {
      if (code != 0) return code;
    }
    return 0;
  }
};

void wait_for_end(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Without a thread the child stays a zombie until the program ends; nothing
// worse, so the start still counts.
void reap_when_it_ends(pid_t pid) {
  try {
    std::thread([pid] { wait_for_end(pid); }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

std::expected<void, std::string> start_unwaited_process(std::string_view program,
                                                        const std::vector<std::string>& arguments) {
  const std::optional<std::filesystem::path> path = find_program(program);
  if (!path) return std::unexpected("program not found");
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
  }

  SpawnSettings settings;
  if (const int code = settings.prepare(); code != 0) return std::unexpected(os_error_text(code));
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path->c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int code = ::posix_spawn(&pid, path->c_str(), &settings.actions, &settings.attributes,
                                 argv.data(), environ);
  if (code != 0) return std::unexpected(os_error_text(code));
  reap_when_it_ends(pid);
  return {};
}

}  // namespace talvo::platform
