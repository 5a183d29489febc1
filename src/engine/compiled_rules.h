#pragma once

#include "engine/rule_set.h"

namespace talvo {

// The one compiled copy of the built-in rules with its prefilter, compiled on
// first use (other threads that ask meanwhile wait for it) and kept for the
// life of the process; `yara` is null when the text did not compile, and then
// for good. Later calls read it without a lock. Every scan makes its own
// scanner over it. Where the prefilter cannot be used, the start-up log says
// why, once.
RuleSet compiled_rules();

// Thread body at start-up: compiles the rules early so that neither the first
// scan nor the first dashboard pays for it.
void warm_up_rules();

}  // namespace talvo
