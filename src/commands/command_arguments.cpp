/*
 * Finds and checks one command argument inside the call's JSON object, and also supplies the
 * calling window. Every failure is wrapped as an "invalid args" text naming the key and the
 * command.
 */
#include "commands/command_arguments.h"

#include <fmt/format.h>

namespace talvo {

std::string invalid_argument_text(std::string_view key, std::string_view command,
                                  std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::expected<const Json*, std::string> find_argument(const desktop::PageCall& call,
                                                      std::string_view key, bool optional) {
  const std::string& command = call.command();
  // The arguments hold either JSON or raw bytes; a bytes payload cannot supply any key.
  const Json* arguments = std::get_if<Json>(&call.arguments());
  if (arguments == nullptr) {
    return std::unexpected(invalid_argument_text(
        key, command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key)));
  }
  // The object may hold a key twice (the strict reader keeps both): refused
  // like a field given twice in a record.
  const Json* found = nullptr;
  // A value that is not an object contains no keys, so it ends up as missing, or as none for an
  // optional kind.
  if (arguments->is_object()) {
    for (const auto& [name, value] : arguments->items()) {
      if (name != key) continue;
      if (found != nullptr) {
        return std::unexpected(
            invalid_argument_text(key, command, fmt::format("duplicate field `{}`", key)));
      }
      found = &value;
    }
  }
  if (found == nullptr) {
    // A null pointer with no error means "none", and read_argument turns it into an empty Value.
    if (optional) return nullptr;
    return std::unexpected(invalid_argument_text(
        key, command, fmt::format("command {} missing required key {}", command, key)));
  }
  // Null counts as none only for an optional kind; a required kind passes the null on to its
  // converter, which decides how to fail.
  if (optional && found->is_null()) return nullptr;
  return found;
}

std::expected<std::shared_ptr<desktop::Window>, std::string> read_calling_window(
    const desktop::PageCall& call) {
  // A call that has no window yields a failure text instead of a null handle.
  if (call.window()) return call.window();
  return std::unexpected(
      fmt::format("command {} was not called from the page of a window", call.command()));
}

}  // namespace talvo
