/*
 * Stores each emitted event name and payload, in call order, in the public events vector for tests
 * to inspect.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desktop/event_sink.h"

namespace talvo::test {

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordingSink : public desktop::EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    events.push_back({std::string(event), payload});
  }

  std::vector<RecordedEvent> events;
};

}  // namespace talvo::test
