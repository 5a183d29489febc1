#include <string>
#include <vector>

#include <fmt/format.h>

#include "launch_arguments.h"
#include "panic_log.h"
#include "startup_log.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  talvo::log_startup("lancement, args=" + talvo::format_argument_list(arguments));
  talvo::install_panic_logger();
  fmt::print("TALVO Antivirus 1.0.7\n");
  return 0;
}
