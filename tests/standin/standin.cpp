// Stands in for powershell, pkexec, attrib, DISM, sfc and cmd in tests. It knows which
// program it plays from the name it was started under, records the call in
// $TALVO_STANDIN_DIR/calls/ (one file per call, numbered in call order: the
// program name and each argument, each followed by a NUL byte) and answers
// with the first rule in $TALVO_STANDIN_DIR/answers/<name>/ whose `match`
// appears in one of the arguments. Without a matching rule it exits 0 silently.
// A rule may also play PowerShell's `Start-Process … -Wait` as a granted
// elevation: it then runs the program of -FilePath with the -ArgumentList.
// A rule may play pkexec granting its request: it then runs its arguments as
// a command, in an environment reset as pkexec resets it.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Rule {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_code = 0;
  int sleep_seconds = 0;
  bool start_process = false;
  bool run_arguments = false;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int read_number(const fs::path& path) {
  const std::string text = read_file(path);
  return text.empty() ? 0 : std::stoi(text);
}

std::string numbered(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d", number);
  return name;
}

void record_call(const fs::path& folder, const std::vector<std::string>& items) {
  fs::create_directories(folder);
  // Exclusive creation: calls that run at the same time each get their own number.
  for (int number = 1; number < 1000000; ++number) {
    std::ofstream out(folder / numbered(number), std::ios::binary | std::ios::noreplace);
    if (!out.is_open()) continue;
    for (const std::string& item : items) out.write(item.c_str(), std::streamsize(item.size() + 1));
    return;
  }
}

bool matches(const fs::path& rule, const std::vector<std::string>& arguments) {
  if (!fs::exists(rule / "match")) return true;
  const std::string wanted = read_file(rule / "match");
  return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
    return argument.find(wanted) != std::string::npos;
  });
}

Rule find_rule(const fs::path& folder, const std::vector<std::string>& arguments) {
  std::vector<fs::path> rules;
  if (fs::is_directory(folder)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      rules.push_back(entry.path());
    }
  }
  std::sort(rules.begin(), rules.end());
  for (const fs::path& rule : rules) {
    if (!matches(rule, arguments)) continue;
    return {read_file(rule / "stdout"),         read_file(rule / "stderr"),
            read_number(rule / "exit_code"),    read_number(rule / "sleep_seconds"),
            fs::exists(rule / "start_process"), fs::exists(rule / "run_arguments")};
  }
  return {};
}

// Writes a part of `bytes` and flushes it, so that the runner must read both
// pipes at once: a runner that reads one to its end first never gets there.
void write_part(std::FILE* stream, std::string_view& bytes) {
  const std::size_t size = std::min<std::size_t>(bytes.size(), 64 * 1024);
  std::fwrite(bytes.data(), 1, size, stream);
  std::fflush(stream);
  bytes.remove_prefix(size);
}

// One PowerShell single-quoted literal starting at `at` ('' stands for ').
std::string read_literal(std::string_view text, std::size_t& at) {
  std::string value;
  if (at >= text.size() || text[at] != '\'') return value;
  for (++at; at < text.size(); ++at) {
    if (text[at] != '\'') {
      value.push_back(text[at]);
    } else if (at + 1 < text.size() && text[at + 1] == '\'') {
      value.push_back('\'');
      ++at;
    } else {
      ++at;
      break;
    }
  }
  return value;
}

// The program and arguments of a Start-Process line; empty when there is none.
std::vector<std::string> start_process_command(const std::vector<std::string>& arguments) {
  for (const std::string& script : arguments) {
    std::size_t at = script.find("-FilePath ");
    if (at == std::string::npos) continue;
    at += 10;
    std::vector<std::string> command{read_literal(script, at)};
    at = script.find("-ArgumentList ", at);
    if (at == std::string::npos) return command;
    at += 14;
    for (;;) {
      command.push_back(read_literal(script, at));
      if (at >= script.size() || script[at] != ',') break;
      ++at;
    }
    return command;
  }
  return {};
}

// What pkexec leaves of the environment: root's own HOME and user, the
// requester's id, and nothing else of the caller's but PATH (so that the
// test's other stand-ins stay reachable), the tests' own TALVO_ variables
// (the stand-in's folder among them), the sanitizers' options and the system
// bus address, which the tests point at a stand-in service manager.
std::vector<std::string> pkexec_environment(char** environment) {
  std::vector<std::string> kept = {"HOME=/root", "USER=root", "LOGNAME=root", "SHELL=/bin/sh",
                                   "PKEXEC_UID=" + std::to_string(::getuid())};
  for (char** entry = environment; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    for (const std::string_view prefix : {"PATH=", "TALVO_", "ASAN_OPTIONS=", "UBSAN_OPTIONS=",
                                          "LSAN_OPTIONS=", "DBUS_SYSTEM_BUS_ADDRESS="}) {
      if (variable.starts_with(prefix)) kept.emplace_back(variable);
    }
  }
  return kept;
}

int run_program(const std::vector<std::string>& command,
                const std::vector<std::string>* environment = nullptr) {
  if (command.empty()) return 1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& item : command) argv.push_back(const_cast<char*>(item.c_str()));
    argv.push_back(nullptr);
    if (environment == nullptr) {
      ::execv(argv[0], argv.data());
    } else {
      std::vector<char*> envp;
      for (const std::string& item : *environment) envp.push_back(const_cast<char*>(item.c_str()));
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
    }
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int answer(const Rule& rule) {
  std::this_thread::sleep_for(std::chrono::seconds(rule.sleep_seconds));
  std::string_view output = rule.stdout_bytes;
  std::string_view error = rule.stderr_bytes;
  while (!output.empty() || !error.empty()) {
    write_part(stderr, error);
    write_part(stdout, output);
  }
  return rule.exit_code;
}

int run(int argc, char** argv) {
  const char* folder = std::getenv("TALVO_STANDIN_DIR");
  if (folder == nullptr || *folder == '\0') {
    std::fputs("talvo-standin: TALVO_STANDIN_DIR is not set\n", stderr);
    return 127;
  }
  if (argc < 1) return 127;
  const std::string program = fs::path(argv[0]).filename().string();
  std::vector<std::string> items(argv, argv + argc);
  items.front() = program;
  record_call(fs::path(folder) / "calls", items);

  const std::vector<std::string> arguments(items.begin() + 1, items.end());
  const Rule rule = find_rule(fs::path(folder) / "answers" / program, arguments);
  if (rule.run_arguments) {
    const std::vector<std::string> environment = pkexec_environment(::environ);
    const int worker_code = run_program(arguments, &environment);
    answer(rule);
    return worker_code;
  }
  if (!rule.start_process) return answer(rule);
  const int worker_code = run_program(start_process_command(arguments));
  answer(rule);
  return worker_code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "talvo-standin: %s\n", error.what());
    return 126;
  }
}
