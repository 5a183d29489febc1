// In an object of its own: a program of the tests gives its own answer in
// place of this one.

#include <hs/hs.h>

#include "engine/literal_prefilter.h"

namespace talvo {

bool prefilter_platform_ready() {
  return hs_valid_platform() == HS_SUCCESS;
}

}  // namespace talvo
