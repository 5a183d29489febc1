#include "windows/system_check.h"

#include <vector>

#include "platform/base/unicode.h"
#include "platform/run/process_runner.h"
#include "platform/run/unwaited_process.h"
#include "windows/administrator.h"
#include "windows/powershell.h"

namespace talvo::windows {
namespace {

std::expected<std::string, std::string> start_sfc() {
  // The empty argument is start's window title, so that "sfc" is the program.
  const std::vector<std::string> arguments = {"/C", "start", "", "sfc", "/scannow"};
  if (std::expected<void, std::string> started = platform::start_unwaited_process("cmd", arguments);
      !started) {
    return std::unexpected("Lancement SFC impossible : " + started.error());
  }
  return "Analyse SFC /scannow lancée en arrière-plan (plusieurs minutes).";
}

// DISM runs as long as it needs; its exit code says nothing the report does not.
std::expected<std::string, std::string> check_health() {
  const platform::RunOutcome report =
      platform::run_hidden("DISM", {"/Online", "/Cleanup-Image", "/CheckHealth"});
  if (!report) return std::unexpected("DISM a échoué : " + report.error());
  return std::string(platform::trim_white_space(*report));
}

}  // namespace

std::expected<std::string, std::string> repair_system(std::string_view kind,
                                                      const platform::PackageCheckProgressSink&) {
  if (!is_admin()) {
    return std::unexpected(
        "Droits administrateur requis. Relancez TALVO en tant qu'administrateur pour réparer "
        "Windows.");
  }
  if (kind == "sfc") return start_sfc();
  if (kind == "dism") return check_health();
  return std::unexpected("Type de réparation inconnu.");
}

}  // namespace talvo::windows
