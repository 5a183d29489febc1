/*
 * Checks how one quarantine entry turns into JSON and back, and how a list of entries is summed.
 * The answered form has eight fields. The stored form keeps those eight and adds the raw path
 * bytes as hex, then the mode, each only when set. Decoding accepts an object with its fields in
 * any order and ignores unknown ones. It also accepts a positional array of exactly eight values,
 * and refuses bad values with a message that names the field or the expected type.
 */
#include "quarantine/quarantine_entry.h"

#include <gtest/gtest.h>

#include "quarantine_fixture.h"

#include "kit/case_name.h"
#include "quarantine/quarantine_list.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

// The path bytes are empty and there is no mode, so the stored form has no extra fields and
// matches the answered form exactly.
QuarantineEntry sample_entry() {
  return {.id = "00112233445566ff",
          .file_name = "a.exe",
          .original_path = "/home/bob/a.exe",
          .threat = "EICAR-Test",
          .level = "Critique",
          .size_bytes = 68,
          .date_epoch = 1700000000,
          .stored = "00112233445566ff.qbin",
          .original_path_bytes = "",
          .original_mode = std::nullopt};
}

// Compact output with no spaces, and the keys in the order the encoder writes them; both encoders
// must produce exactly this text.
constexpr std::string_view kSampleJson =
    R"({"id":"00112233445566ff","file_name":"a.exe","original_path":"/home/bob/a.exe",)"
    R"("threat":"EICAR-Test","level":"Critique","size_bytes":68,"date_epoch":1700000000,)"
    R"("stored":"00112233445566ff.qbin"})";

// Calls `value()` on the parse result, so every input here must be valid JSON; only the entry
// decoding is expected to fail.
std::expected<QuarantineEntry, std::string> decoded(std::string_view json) {
  return quarantine_entry_from_json(parse_strict_json(json).value());
}

TEST(QuarantineEntryJson, EightFieldsInOrder) {
  EXPECT_EQ(to_compact_json(quarantine_entry_to_json(sample_entry())), kSampleJson);
  EXPECT_EQ(to_compact_json(quarantine_entry_to_stored_json(sample_entry())), kSampleJson);
}

TEST(QuarantineEntryJson, RealPathBytesAreStoredButNeverAnswered) {
  QuarantineEntry entry = sample_entry();
  entry.original_path = "/home/bob/caf\uFFFD";
  entry.original_path_bytes = "/home/bob/caf\xff";
  const Json stored = quarantine_entry_to_stored_json(entry);
  // The raw bytes as hex, one pair per byte: `/` is `2f`, and the final `\xff` stays `ff` where
  // the readable path holds U+FFFD.
  EXPECT_EQ(stored.back(), "2f686f6d652f626f622f636166ff");
  EXPECT_EQ(stored.size(), 9u);
  EXPECT_EQ(quarantine_entry_to_json(entry).size(), 8u);
  EXPECT_EQ(quarantine_entry_from_json(stored), entry);
}

TEST(QuarantineEntryJson, TheModeIsStoredLastButNeverAnswered) {
  QuarantineEntry entry = sample_entry();
  entry.original_path_bytes = "/home/bob/caf\xff";
  entry.original_mode = 0755;
  const Json stored = quarantine_entry_to_stored_json(entry);
  EXPECT_EQ(stored.size(), 10u);
  // The octal literal 0755 is 493 in decimal, and the mode is written as a plain integer.
  EXPECT_EQ(stored.back(), 493);
  EXPECT_EQ(quarantine_entry_to_json(entry).size(), 8u);
  EXPECT_EQ(quarantine_entry_from_json(stored), entry);
  // Replaces the closing brace with an explicit null mode, which decodes as no mode at all.
  EXPECT_EQ(decoded(std::string(kSampleJson.substr(0, kSampleJson.size() - 1)) +
                    R"(,"original_mode":null})"),
            sample_entry());
}

TEST(QuarantineEntryJson, ReadsObjectsInAnyOrderAndTheArrayForm) {
  EXPECT_EQ(decoded(kSampleJson), sample_entry());
  EXPECT_EQ(decoded(R"({"stored":"00112233445566ff.qbin","date_epoch":1700000000,"extra":[1],)"
                    R"("size_bytes":68,"level":"Critique","threat":"EICAR-Test",)"
                    R"("original_path":"/home/bob/a.exe","file_name":"a.exe",)"
                    R"("id":"00112233445566ff"})"),
            sample_entry());
  // The array form is positional, in the same order as the object keys.
  EXPECT_EQ(decoded(R"(["00112233445566ff","a.exe","/home/bob/a.exe","EICAR-Test","Critique",)"
                    R"(68,1700000000,"00112233445566ff.qbin"])"),
            sample_entry());
}

struct BadEntryCase {
  std::string name;
  std::string json;
  std::string error;
};

void PrintTo(const BadEntryCase& c, std::ostream* out) {
  *out << c.name;
}

class BadEntry : public testing::TestWithParam<BadEntryCase> {};

TEST_P(BadEntry, IsRefused) {
  EXPECT_EQ(test::error_of(decoded(GetParam().json)), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    QuarantineEntryJson, BadEntry,
    testing::Values(
        BadEntryCase{"MissingField", R"({"id":"a"})", "missing field `file_name`"},
        BadEntryCase{"NegativeSize",
                     R"({"id":"a","file_name":"","original_path":"","threat":"","level":"",)"
                     R"("size_bytes":-1,"date_epoch":0,"stored":""})",
                     "invalid value: integer `-1`, expected u64"},
        BadEntryCase{"ShortArray", R"(["a","b"])",
                     "invalid length 2, expected struct QuarantineEntry with 8 elements"},
        BadEntryCase{"NinthArrayValue", R"(["a","","","","",0,0,"","2f"])",
                     "invalid length 9, expected fewer elements in array"},
        BadEntryCase{"PathBytesNotHex",
                     R"({"id":"a","file_name":"","original_path":"","threat":"","level":"",)"
                     R"("size_bytes":0,"date_epoch":0,"stored":"","original_path_bytes":"2G"})",
                     R"(invalid value: string "2G", expected hexadecimal bytes)"},
        BadEntryCase{"ModeBeyondPermissionBits",
                     R"({"id":"a","file_name":"","original_path":"","threat":"","level":"",)"
                     R"("size_bytes":0,"date_epoch":0,"stored":"","original_mode":512})",
                     "invalid value: integer `512`, expected a file mode"}),
    test::CaseName());

TEST(QuarantineListJson, CountsAndSumsTheEntries) {
  std::vector<QuarantineEntry> entries(3, sample_entry());
  entries[0].size_bytes = 10;
  entries[1].size_bytes = 20;
  entries[2].size_bytes = 30;
  const QuarantineList list = quarantine_list_from(entries);
  EXPECT_EQ(list.count, 3u);
  // The sizes are summed: 10 + 20 + 30 = 60.
  EXPECT_EQ(list.used_bytes, 60u);
  // An empty list still writes every key, with zero for the count and zero for the bytes.
  EXPECT_EQ(to_compact_json(quarantine_list_to_json(quarantine_list_from({}))),
            R"({"entries":[],"count":0,"used_bytes":0})");
  const Json one = quarantine_list_to_json(quarantine_list_from({sample_entry()}));
  EXPECT_EQ(to_compact_json(one), std::string(R"({"entries":[)") + std::string(kSampleJson) +
                                      R"(],"count":1,"used_bytes":68})");
}

}  // namespace
}  // namespace talvo
