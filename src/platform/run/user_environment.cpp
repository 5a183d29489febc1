/*
 * Carries the user's folder variables across an elevated start. user_folder_arguments turns each
 * listed variable that is set here into a "NAME=value" argument. adopt_user_folder_arguments, on
 * the worker's side, rebuilds the environment from such arguments. Both walk the same list.
 */
#include "platform/run/user_environment.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace talvo::platform {
namespace {

constexpr std::array<std::string_view, 10> kUserFolderVariables = {"HOME",
                                                                   "TEMP",
                                                                   "TMP",
                                                                   "TMPDIR",
                                                                   "LOCALAPPDATA",
                                                                   "XDG_DATA_HOME",
                                                                   "XDG_CONFIG_HOME",
                                                                   "XDG_CACHE_HOME",
                                                                   "WINDIR",
                                                                   "PROGRAMDATA"};

}  // namespace

std::vector<std::string> user_folder_arguments() {
  std::vector<std::string> arguments;
  for (const std::string_view name : kUserFolderVariables) {
    const std::string key(name);
    // A variable set to an empty value still gives an argument such as "TMP=", so the worker sets
    // it empty too.
    if (const char* value = std::getenv(key.c_str())) arguments.push_back(key + "=" + value);
  }
  return arguments;
}

void adopt_user_folder_arguments(std::span<const std::string> arguments) {
  std::vector<std::pair<std::string, std::string>> given;
  for (const std::string_view name : kUserFolderVariables) {
    const std::string key = std::string(name) + "=";
    for (const std::string& argument : arguments) {
      // The key keeps its "=", so "TMP=" never matches "TMPDIR=/x". A name given twice is pushed
      // twice, and the later setenv wins.
      if (argument.starts_with(key)) given.emplace_back(name, argument.substr(key.size()));
    }
  }
  if (given.empty()) return;
  // The whole list is unset first, so any listed variable that no argument names ends up unset.
  for (const std::string_view name : kUserFolderVariables) ::unsetenv(std::string(name).c_str());
  for (const auto& [name, value] : given) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace talvo::platform
