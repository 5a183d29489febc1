// The private origin's address decoding over any address a web view may ask
// for: the path never carries the query or fragment, the lookup path is valid
// UTF-8 and never empty, and every table key tried is rooted at "/".
#include "context/asset_path.h"
#include "fuzz_target.h"
#include "platform/base/unicode.h"

namespace {

void check_lookup(std::string_view request_path) {
  const std::string lookup = talvo::asset_lookup_path(request_path);
  FUZZ_CHECK(!lookup.empty());
  FUZZ_CHECK(talvo::platform::is_valid_utf8(lookup));
  const auto candidates = talvo::asset_candidates(lookup);
  const std::string key = "/" + lookup;
  FUZZ_CHECK(candidates[0] == key);
  for (const std::string& candidate : candidates)
    FUZZ_CHECK(candidate.starts_with(key) || candidate == "/index.html");
  FUZZ_CHECK(candidates[3] == "/index.html");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view address = talvo::fuzz::input_text(data, size);
  const std::string_view path = talvo::address_path(address);
  FUZZ_CHECK(path.find_first_of("?#") == std::string_view::npos);
  // A part of the address itself, never a copy or a text of its own.
  FUZZ_CHECK(path.empty() || (path.data() >= address.data() &&
                              path.data() + path.size() <= address.data() + address.size()));
  check_lookup(path);
  check_lookup(address);
  return 0;
}
