// history.json as a load reads it.
#include "store/history.h"
#include "store_round_trip.h"

// Hands the input text to check_store_text along with the history's reader and JSON writer. Every
// input returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talvo::fuzz::check_store_text(talvo::fuzz::input_text(data, size), talvo::history_from_value,
                                talvo::history_to_json);
  return 0;
}
