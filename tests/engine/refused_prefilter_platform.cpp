// Stands in for the processor check in the refused-prefilter test program:
// the linker takes this definition and leaves the real one out, as on a
// processor that cannot run Hyperscan.

#include "engine/literal_prefilter.h"

namespace talvo {

bool prefilter_platform_ready() {
  return false;
}

}  // namespace talvo
