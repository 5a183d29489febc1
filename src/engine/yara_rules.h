#pragma once

#include <memory>
#include <string_view>

struct YR_RULES;

namespace talvo {

struct RulesDeleter {
  void operator()(YR_RULES* rules) const;
};
using CompiledRules = std::unique_ptr<YR_RULES, RulesDeleter>;

// Compiles one YARA source text with default settings; null when it does not
// compile (the compiler's message is not kept). Initialises libyara first,
// once per process; it is never finalised, as scans may run until the end.
CompiledRules compile_rule_text(std::string_view source);

// The identifier of the YARA engine this program is built with.
const char* yara_engine_name();

}  // namespace talvo
