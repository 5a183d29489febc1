/*
 * Turns what a second start passes to the running instance into one compact JSON object, and reads
 * it back strictly. Decoding rejects anything but an object with an array of strings under args
 * and a string under cwd.
 */
#include "desktop/instance_message.h"

#include "store/json_form.h"
#include "store/strict_reader.h"

namespace talvo::desktop {

std::string encode_instance_message(const InstanceMessage& message) {
  Json value = Json::object();
  value["args"] = message.arguments;
  value["cwd"] = message.working_directory;
  return to_compact_json(value);
}

std::expected<InstanceMessage, std::string> decode_instance_message(std::string_view text) {
  std::expected<Json, std::string> value = parse_strict_json(text);
  if (!value) return std::unexpected(std::move(value.error()));
  const auto arguments = value->find("args");
  const auto folder = value->find("cwd");
  // All the shape checks run before anything is copied. A missing key, a non-array args or a
  // non-string cwd rejects the whole message.
  if (!value->is_object() || arguments == value->end() || !arguments->is_array() ||
      folder == value->end() || !folder->is_string()) {
    return std::unexpected(std::string("message d’instance incomplet"));
  }
  InstanceMessage message;
  // One non-string element rejects the whole message; an empty array gives no arguments.
  for (const Json& argument : *arguments) {
    if (!argument.is_string()) return std::unexpected(std::string("argument non textuel"));
    message.arguments.push_back(argument.get<std::string>());
  }
  message.working_directory = folder->get<std::string>();
  return message;
}

}  // namespace talvo::desktop
