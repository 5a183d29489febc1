#include "windows/explorer_history.h"

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "windows/powershell.h"

namespace talvo::windows {
namespace {

platform::RunOutcome clear_key(std::string_view key) {
  return run_powershell(privacy_trace_script(key));
}

}  // namespace

const std::array<std::string_view, 3> kPrivacyTraceKeys = {
    R"(HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\RecentDocs)",
    R"(HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\RunMRU)",
    R"(HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\TypedPaths)",
};

std::string privacy_trace_script(std::string_view key) {
  // Errors of the removal are silenced, so the key's absence afterwards is
  // what tells that it was cleared.
  const std::string quoted = ps_quote(key);
  return fmt::format(
      "if (Test-Path '{0}') {{ Remove-Item -Path '{0}' -Recurse -Force -ErrorAction "
      "SilentlyContinue; if (-not (Test-Path '{0}')) {{ 'X' }} }}",
      quoted);
}

std::expected<std::string, std::string> clear_privacy_traces() {
  std::size_t cleared = 0;
  std::size_t ran = 0;
  std::string failure;
  for (const std::string_view key : kPrivacyTraceKeys) {
    const platform::RunOutcome output = clear_key(key);
    if (!output) {
      failure = output.error();
      continue;
    }
    ++ran;
    if (platform::trim_white_space(*output) == "X") ++cleared;
  }
  // Nothing ran at all (no PowerShell here): that is no proof of an empty history.
  if (ran == 0)
    return std::unexpected("Effacement de l’historique Windows impossible : " + failure);
  if (cleared == 0) return "Historique Windows : rien à effacer.";
  return fmt::format(
      "Historique Windows effacé ({} liste(s) sur 3 : documents récents, commandes « Exécuter », "
      "chemins tapés).",
      cleared);
}

}  // namespace talvo::windows
