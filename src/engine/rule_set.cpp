/*
 * Turns compiled rules into PreparedRules: the literals every match needs are read first, then a
 * prefilter is built from them. The first step that fails stops there, and its reason goes in
 * why_no_prefilter.
 */
#include "engine/rule_set.h"

#include <utility>

namespace talvo {

PreparedRules prepare_rules(CompiledRules yara) {
  PreparedRules prepared{.yara = std::move(yara), .prefilter = nullptr, .why_no_prefilter = {}};
  // With no compiled rules, the result holds neither a prefilter nor a reason.
  if (!prepared.yara) return prepared;
  std::expected<std::vector<RuleLiteral>, std::string> literals =
      literals_every_match_needs(*prepared.yara);
  if (!literals) {
    prepared.why_no_prefilter = std::move(literals.error());
    return prepared;
  }
  std::expected<LiteralPrefilter, std::string> prefilter = LiteralPrefilter::build(*literals);
  if (!prefilter) {
    prepared.why_no_prefilter = std::move(prefilter.error());
    return prepared;
  }
  prepared.prefilter = std::make_unique<const LiteralPrefilter>(std::move(*prefilter));
  return prepared;
}

}  // namespace talvo
