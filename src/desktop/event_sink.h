#pragma once

#include <string_view>

#include "store/json_form.h"

namespace talvo::desktop {

// Where native code sends its named events: every window receives each one.
// Sending never fails towards the caller.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace talvo::desktop
