#include "engine/compiled_rules.h"

#include "engine/starter_rules.h"

namespace talvo {
namespace {

// The initialiser of that copy.
CompiledRules compile_starter_rules() {
  return compile_rule_text(starter_rules());
}

}  // namespace

YR_RULES* compiled_rules() {
  // Released on purpose: scans on other threads may still use the rules while
  // the process ends, so they are never destroyed.
  static YR_RULES* const rules = compile_starter_rules().release();
  return rules;
}

void warm_up_rules() {
  compiled_rules();
}

}  // namespace talvo
