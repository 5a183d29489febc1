#include "kit/parked_thread.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace talvo::test {

int this_thread_id() {
  return static_cast<int>(::gettid());
}

bool is_parked_in_wait(int thread_id) {
  // "<syscall> <arg1> <arg2> ..." while the thread is in a system call, with
  // the arguments in hexadecimal; "running" or "-1 ..." otherwise.
  std::ifstream file("/proc/self/task/" + std::to_string(thread_id) + "/syscall");
  long number = -1;
  std::string address;
  std::string operation;
  if (!(file >> number >> address >> operation) || number != SYS_futex) return false;
  unsigned long op = 0;
  const std::string_view digits = std::string_view(operation).substr(2);
  if (!operation.starts_with("0x") ||
      std::from_chars(digits.data(), digits.data() + digits.size(), op, 16).ec != std::errc()) {
    return false;
  }
  const unsigned long command = op & FUTEX_CMD_MASK;
  return command == FUTEX_WAIT || command == FUTEX_WAIT_BITSET;
}

}  // namespace talvo::test
