#pragma once

#include <memory>
#include <string>

#include "engine/literal_prefilter.h"
#include "engine/yara_rules.h"

namespace talvo {

// Compiled rules as scanners take them: libyara's, and the prefilter in front
// of them where it cannot change a verdict; without one, every buffer goes to
// libyara.
struct RuleSet {
  YR_RULES* yara = nullptr;
  const LiteralPrefilter* prefilter = nullptr;
};

// Compiled rules and the prefilter they allow.
struct PreparedRules {
  CompiledRules yara;
  std::unique_ptr<const LiteralPrefilter> prefilter;
  std::string why_no_prefilter;  // empty when there is one

  RuleSet view() const { return {yara.get(), prefilter.get()}; }
};

// Puts the prefilter in front of the rules when every string is a plain text
// literal, every condition needs one of them and this processor runs
// Hyperscan; otherwise says why not.
PreparedRules prepare_rules(CompiledRules yara);

}  // namespace talvo
