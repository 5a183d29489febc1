#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "platform/base/stand_in.h"
#include "platform/run/program_search.h"

namespace talvo::test {

// One answer of a stand-in program. Answers are tried in the order they were
// added; the first whose `match` appears in one of the call's arguments wins
// (an empty `match` takes every call). A call that no answer takes ends with
// exit code 0 and no output. Every field has a default, so a test names only
// the ones it needs: answer("powershell", {.stdout_bytes = "True\r\n"}).
struct StandinAnswer {
  std::string stdout_bytes{};
  std::string stderr_bytes{};
  int exit_code = 0;
  std::string match{};
  int sleep_seconds = 0;  // waits before answering, to play a program that hangs
  // Plays `Start-Process -FilePath '…' -ArgumentList '…',… -Wait` as a granted
  // elevation: runs that program with those arguments, then exits with its
  // exit code (after writing the outputs above).
  bool start_process = false;
  // Plays pkexec granting its request: runs the arguments as a command with
  // the environment pkexec leaves (root's HOME, none of the caller's folders;
  // PATH and the tests' own TALVO_ variables kept), then exits with its
  // exit code. Without it, pkexec answers like any other stand-in (exit 126:
  // the dialog was dismissed).
  bool run_arguments = false;
};

// Puts `folders` in place of the system's program folders (where dpkg and
// pkexec are taken from) for the life of the object.
class ScopedSystemProgramFolders {
 public:
  explicit ScopedSystemProgramFolders(std::vector<std::filesystem::path> folders);

 private:
  platform::ScopedStandIn<platform::SystemProgramFolders> stand_in_;
};

// For the life of the object, puts stand-ins for powershell, pkexec, attrib,
// DISM, sfc, cmd and x-terminal-emulator first on PATH, from a temporary
// folder of their own, and that folder before the system's program folders.
// Each records every call it receives, byte-exact, and
// answers as the test said.
class Standin {
 public:
  Standin();

  void answer(std::string_view program, const StandinAnswer& answer);

  // The argument lists the program was called with, in call order.
  std::vector<std::vector<std::string>> calls(std::string_view program) const;

  // Where the program names are, for runs by absolute path.
  std::filesystem::path program_folder() const { return folder_ / "bin"; }

  // Puts a stand-in at `path` (its folders made), which records its calls
  // under its file name, as this program's own executable would be started.
  void add_program(const std::filesystem::path& path) const;

 private:
  TempFolder folder_;
  ScopedEnvironment record_folder_;
  ScopedEnvironment path_;
  ScopedSystemProgramFolders system_folders_;
  std::map<std::string, int, std::less<>> answer_counts_;
};

}  // namespace talvo::test
