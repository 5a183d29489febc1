// The update service's answer body, as the network delivers it.
#include "store/worker_records.h"
#include "store_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto update = talvo::backend_update_from_bytes(talvo::fuzz::input_text(data, size));
  if (update) {
    // Texts that reach the page are valid UTF-8.
    FUZZ_CHECK(talvo::platform::is_valid_utf8(update->latest_version));
    FUZZ_CHECK(talvo::platform::is_valid_utf8(update->release_notes));
  }
  return 0;
}
