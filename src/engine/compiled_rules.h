#pragma once

#include "engine/yara_rules.h"

namespace talvo {

// The one compiled copy of the built-in rules, compiled on first use (other
// threads that ask meanwhile wait for it) and kept for the life of the
// process; null when the text did not compile, and then for good. Later
// calls read it without a lock. Every scan makes its own scanner over it.
YR_RULES* compiled_rules();

// Thread body at start-up: compiles the rules early so that neither the first
// scan nor the first dashboard pays for it.
void warm_up_rules();

}  // namespace talvo
