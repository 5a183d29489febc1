// The quarantine's index.json as a load reads it. Anyone can edit that file:
// an entry that steers file operations names a blob inside the quarantine
// folder, and a restore target is absolute and is the path the user is shown.
#include <filesystem>
#include <vector>

#include "quarantine/entry_paths.h"
#include "quarantine/quarantine_entry.h"
#include "quarantine/quarantine_index.h"
#include "store/record_decoder.h"
#include "store_round_trip.h"

namespace {

using talvo::QuarantineEntry;

std::expected<std::vector<QuarantineEntry>, std::string> index_from_value(
    const talvo::Json& value) {
  return talvo::read_list<QuarantineEntry>(value, talvo::quarantine_entry_from_json);
}

void check_paths(const QuarantineEntry& entry) {
  if (talvo::entry_steers_files(entry)) {
    const std::filesystem::path blob(entry.stored);
    FUZZ_CHECK(!blob.has_parent_path() && blob.filename() == blob);
    FUZZ_CHECK(blob != "." && blob != "..");
  }
  const auto target = talvo::restore_target(entry);
  if (target) {
    FUZZ_CHECK(target->is_absolute());
    FUZZ_CHECK(target->native().find('\0') == std::string::npos);
    FUZZ_CHECK(talvo::platform::replace_invalid_utf8(target->native()) == entry.original_path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = talvo::fuzz::input_text(data, size);
  talvo::fuzz::check_store_text(text, index_from_value, talvo::quarantine_index_to_json);
  if (const auto value = talvo::parse_strict_json(text)) {
    if (const auto entries = index_from_value(*value)) {
      for (const QuarantineEntry& entry : *entries) check_paths(entry);
    }
  }
  return 0;
}
