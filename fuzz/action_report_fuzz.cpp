// The service worker's result file.
#include "store/worker_records.h"
#include "store_round_trip.h"

// Hands the input, as text, to check_result_text together with the report's parser and JSON
// writer. Only a failed check stops the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talvo::fuzz::check_result_text(talvo::fuzz::input_text(data, size),
                                 talvo::action_report_from_text, talvo::action_report_to_json);
  return 0;
}
