// The services query's standard output, any bytes at all.
#include "store/worker_records.h"
#include "store_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rows = talvo::raw_services_from_output(talvo::fuzz::input_text(data, size));
  if (rows) {
    for (const talvo::Raw& row : *rows) FUZZ_CHECK(talvo::platform::is_valid_utf8(row.name));
  }
  return 0;
}
