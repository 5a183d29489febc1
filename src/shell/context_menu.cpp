#include "shell/context_menu.h"

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "platform/powershell.h"
#include "platform/private_file.h"
#include "platform/unicode.h"
#include "shell/current_exe.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

struct ExplorerTarget {
  std::string_view explorer_class;
  std::string_view placeholder;
};

constexpr std::array<ExplorerTarget, 3> kTargets = {{
    {"Directory", "%1"},
    {R"(Directory\Background)", "%V"},
    {"Drive", "%1"},
}};

std::filesystem::path marker_path() {
  return data_folder() / ".shellmenu_exe";
}

std::string registered_exe() {
  const auto text = platform::read_private_file(marker_path());
  if (!text || !*text) return {};
  return std::string(platform::trim_white_space(**text));
}

}  // namespace

std::string context_menu_verb_key(std::string_view explorer_class) {
  return fmt::format(R"(HKCU:\Software\Classes\{}\shell\TALVOScan)", explorer_class);
}

std::string context_menu_script(std::string_view verb_key, std::string_view exe,
                                std::string_view placeholder) {
  return fmt::format(
      R"(New-Item -Path '{0}' -Force | Out-Null; Set-ItemProperty -Path '{0}' -Name '(default)' -Value 'Analyser avec TALVO Antivirus'; Set-ItemProperty -Path '{0}' -Name 'Icon' -Value '"{1}"'; New-Item -Path '{0}\command' -Force | Out-Null; Set-ItemProperty -Path '{0}\command' -Name '(default)' -Value '"{1}" --scan "{2}"')",
      verb_key, platform::ps_quote(exe), placeholder);
}

void register_context_menu() {
  (void)data_folder();
  const std::string exe = current_exe_string();
  if (registered_exe() == exe || exe.empty()) return;
  for (const ExplorerTarget& target : kTargets) {
    const std::string script =
        context_menu_script(context_menu_verb_key(target.explorer_class), exe, target.placeholder);
    if (!platform::run_powershell(script)) return;
  }
  (void)platform::replace_private_file(marker_path(), exe);
}

}  // namespace talvo
