/*
 * Logs one panic line when the process dies of a fatal signal, then lets that signal end it.
 * install_fatal_signal_log copies the path into a fixed buffer and installs the handler on an
 * alternate stack. The handler builds its line by hand in a stack buffer, with no allocation or
 * formatting library, and writes it to the file or to standard error.
 */
#include "platform/proc/fatal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files/descriptor.h"
#include "platform/files/file_write.h"

namespace talvo::platform {
namespace {

char log_file_path[4096];
char alternate_stack[64 * 1024];

const char* signal_name(int number) {
  switch (number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "unknown";
  }
}

// Writes the decimal digits of `value` at `out`, returns the end.
char* write_decimal(char* out, long long value) {
  char digits[24];
  int count = 0;
  // Negative seconds print as 0; digits come out least significant first and are reversed into
  // out.
  if (value <= 0) value = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

char* append(char* out, const char* text) {
  const std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

void log_fatal_signal(int number) {
  char line[128];
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char* end = append(line, "[");
  end = write_decimal(end, now.tv_sec);
  end = append(end, "] PANIC: fatal signal ");
  end = append(end, signal_name(number));
  end = append(end, "\n");

  // The process is ending: a line that cannot be written is lost with it.
  const std::string_view text(line, static_cast<std::size_t>(end - line));
  if (log_file_path[0] == '\0') {
    (void)write_all(STDERR_FILENO, text);
  } else {
    (void)append_to_file(log_file_path, text);
  }
  // With the default action back, raising again ends the process with that signal's default
  // action.
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void install_fatal_signal_log(const std::filesystem::path& log_file) {
  const std::string path = log_file.string();
  // A path too long for the buffer returns at once, so no handler is installed.
  if (path.size() >= sizeof log_file_path) return;
  std::memcpy(log_file_path, path.c_str(), path.size() + 1);

  // A stack overflow needs a stack of its own to report on.
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = log_fatal_signal;
  // SA_RESETHAND restores the default on entry, so a second fault inside the handler ends the
  // process instead of looping.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    sigaction(number, &action, nullptr);
  }
}

void abort_without_signal_log() {
  // Restoring the default first keeps the handler from logging this abort.
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace talvo::platform
