#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::desktop {

// What a second start hands to the running instance.
struct InstanceMessage {
  std::vector<std::string> arguments;  // program path first
  std::string working_directory;
};

// One compact JSON object {"args": [...], "cwd": "..."}; invalid UTF-8 is
// replaced.
std::string encode_instance_message(const InstanceMessage& message);
std::expected<InstanceMessage, std::string> decode_instance_message(std::string_view text);

}  // namespace talvo::desktop
