#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/json_form.h"

namespace talvo {

// Answer of `engine_info`; fields in their JSON order.
struct EngineInfo {
  std::uint32_t rules_count = 0;
  std::string engine;
  bool ok = false;

  bool operator==(const EngineInfo&) const = default;
};

Json engine_info_to_json(const EngineInfo& info);

// Lines that begin with "rule " once their leading white space is dropped.
std::uint32_t count_rule_headers(std::string_view text);

// Compiles the rules first when nobody has yet.
EngineInfo read_engine_info();

}  // namespace talvo
