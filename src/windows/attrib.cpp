#include "windows/attrib.h"

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "platform/run/process_runner.h"

namespace talvo::windows {
namespace {

// "E:\" and "E:" both become "E:\*.*".
std::string every_entry(std::string_view mount) {
  while (!mount.empty() && mount.back() == '\\') mount.remove_suffix(1);
  return std::string(mount) + "\\*.*";
}

}  // namespace

std::expected<platform::HiddenAttributesRestore, std::string> clear_hidden_attributes(
    std::string_view mount) {
  const auto run = platform::run_process("attrib", {"-H", "-S", "/S", "/D", every_entry(mount)});
  if (!run) {
    return std::unexpected(
        fmt::format("Restauration impossible : {}", platform::trim_white_space(run.error())));
  }
  // Files that attrib could not change do not make the restore fail, nor
  // partial: its output is not examined.
  return platform::HiddenAttributesRestore{};
}

}  // namespace talvo::windows
