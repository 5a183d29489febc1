/*
 * Reports the engine's state: how many rule headers the starter rules text holds, the engine's
 * name, and whether the compiled rules hold a libyara object. The answer turns into JSON with its
 * fields in struct order.
 */
#include "engine/engine_info.h"

#include "engine/compiled_rules.h"
#include "engine/starter_rules.h"
#include "platform/base/unicode.h"

namespace talvo {

Json engine_info_to_json(const EngineInfo& info) {
  return Json{{"rules_count", info.rules_count}, {"engine", info.engine}, {"ok", info.ok}};
}

std::uint32_t count_rule_headers(std::string_view text) {
  std::uint32_t count = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (platform::trim_leading_white_space(line).starts_with("rule ")) ++count;
    // A last line without '\n' is still counted before the loop stops. An empty text counts 0.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return count;
}

EngineInfo read_engine_info() {
  const bool ok = compiled_rules().yara != nullptr;
  return EngineInfo{count_rule_headers(starter_rules()), yara_engine_name(), ok};
}

}  // namespace talvo
