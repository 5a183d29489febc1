#include "engine/compiled_rules.h"

#include "engine/starter_rules.h"
#include "logs/startup_log.h"

namespace talvo {
namespace {

// The initialiser of that copy.
PreparedRules compile_starter_rules() {
  PreparedRules prepared = prepare_rules(compile_rule_text(starter_rules()));
  if (prepared.yara && !prepared.prefilter) {
    log_startup("analyse : pas de préfiltre des chaînes, chaque fichier passe par libyara : " +
                prepared.why_no_prefilter);
  }
  return prepared;
}

}  // namespace

RuleSet compiled_rules() {
  // Never destroyed: scans on other threads may still use the rules while the
  // process ends.
  static const PreparedRules* const rules = new PreparedRules(compile_starter_rules());
  return rules->view();
}

void warm_up_rules() {
  compiled_rules();
}

}  // namespace talvo
