/*
 * Registers an Explorer context-menu verb for three classes under the user's HKCU Classes key,
 * running one PowerShell script per class.
 */
#include "windows/explorer_context_menu.h"

#include <array>

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "windows/powershell.h"

namespace talvo::windows {
namespace {

struct ExplorerTarget {
  std::string_view explorer_class;
  std::string_view placeholder;
};

// Each class is paired with the placeholder Explorer fills in for its command: %V for a folder
// background, %1 for the others.
constexpr std::array<ExplorerTarget, 3> kTargets = {{
    {"Directory", "%1"},
    {R"(Directory\Background)", "%V"},
    {"Drive", "%1"},
}};

}  // namespace

std::expected<std::filesystem::path, std::string> user_file_manager_folder() {
  return std::filesystem::path();
}

std::string context_menu_verb_key(std::string_view explorer_class) {
  return fmt::format(R"(HKCU:\Software\Classes\{}\shell\TALVOScan)", explorer_class);
}

std::string context_menu_script(std::string_view verb_key, std::string_view exe,
                                std::string_view placeholder) {
  // {0} repeats the key in every step. New-Item -Force creates the key and its command subkey when
  // missing, and the command holds the executable and the placeholder, each in double quotes.
  return fmt::format(
      R"(New-Item -Path '{0}' -Force | Out-Null; Set-ItemProperty -Path '{0}' -Name '(default)' -Value 'Analyser avec TALVO Antivirus'; Set-ItemProperty -Path '{0}' -Name 'Icon' -Value '"{1}"'; New-Item -Path '{0}\command' -Force | Out-Null; Set-ItemProperty -Path '{0}\command' -Name '(default)' -Value '"{1}" --scan "{2}"')",
      verb_key, ps_quote(exe), placeholder);
}

std::expected<void, std::string> register_file_manager_actions(const std::filesystem::path&,
                                                               std::string_view exe) {
  for (const ExplorerTarget& target : kTargets) {
    const std::string script =
        context_menu_script(context_menu_verb_key(target.explorer_class), exe, target.placeholder);
    // Classes registered before a failure stay registered.
    if (const platform::RunOutcome run = run_powershell(script); !run) {
      return std::unexpected(std::string(platform::trim_white_space(run.error())));
    }
  }
  return {};
}

}  // namespace talvo::windows
