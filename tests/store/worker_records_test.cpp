/*
 * Tests how worker result records are written and read: action reports, protected item lists,
 * clean reports, backend update bodies and raw service rows. Writing gives compact JSON with keys
 * in a fixed field order, checked byte for byte, and every written record reads back equal.
 * Reading accepts an object by key or an array by position, with surrounding whitespace but no
 * other trailing text. Unknown keys are skipped, a known key given twice is refused, and numbers
 * must be whole and in range. Some fields take defaults when absent, while null is refused except
 * for the optional values of raw service rows.
 */
#include "store/worker_records.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

// Non-ASCII text is written as it stands, with no escaping. Fields left out of the designated
// initializer still appear with their zero or empty value, as scheduled_reboot and
// user_folders_refusal show.
TEST(WorkerRecordForm, ResultFilesAreCompactInFieldOrder) {
  EXPECT_EQ(action_report_to_json({false, "Accès refusé"}),
            R"({"ok":false,"message":"Accès refusé"})");
  EXPECT_EQ(protect_items_to_json({}), "[]");
  // ProtectItem values go by position: mount, name, ok, protected, pending, whole_disk, message,
  // as the expected text shows.
  EXPECT_EQ(protect_items_to_json({{"/media/a", "Clé", true, true, false, true, ""},
                                   {"/media/b", "", false, false, false, false, "Échec"}}),
            R"([{"mount":"/media/a","name":"Clé","ok":true,"protected":true,"pending":false,)"
            R"("whole_disk":true,"message":""},{"mount":"/media/b","name":"","ok":false,)"
            R"("protected":false,"pending":false,"whole_disk":false,"message":"Échec"}])");
  EXPECT_EQ(clean_report_to_json({.files_deleted = 10,
                                  .dirs_deleted = 2,
                                  .bytes_freed = 4096,
                                  .locked = 3,
                                  .elevated = true,
                                  .folders = {"/tmp", "/var/tmp"},
                                  .locked_open = 1,
                                  .locked_recent = 2,
                                  .unreadable_programs = 1,
                                  .elevation_failure = "refusée"}),
            R"({"files_deleted":10,"dirs_deleted":2,"bytes_freed":4096,"locked":3,)"
            R"("scheduled_reboot":0,"elevated":true,"folders":["/tmp","/var/tmp"],)"
            R"("locked_open":1,"locked_recent":2,"locked_other_user":0,"locked_unknown":0,)"
            R"("locked_folders":0,"locked_refused":0,"locked_unreadable_folders":0,)"
            R"("unreadable_programs":1,)"
            R"("elevation_failure":"refusée","user_folders_refusal":""})");
  // An empty report still writes every field, with folders as an empty array.
  EXPECT_EQ(to_compact_json(clean_report_to_value({})),
            R"({"files_deleted":0,"dirs_deleted":0,"bytes_freed":0,"locked":0,)"
            R"("scheduled_reboot":0,"elevated":false,"folders":[])"
            R"(,"locked_open":0,"locked_recent":0,"locked_other_user":0,"locked_unknown":0,)"
            R"("locked_folders":0,"locked_refused":0,"locked_unreadable_folders":0,)"
            R"("unreadable_programs":0,"elevation_failure":"","user_folders_refusal":""})");
}

TEST(WorkerRecordForm, WrittenRecordsReadBack) {
  const ActionReport action{true, ""};
  EXPECT_EQ(action_report_from_text(action_report_to_json(action)), action);
  const std::vector<ProtectItem> items = {{"/media/a", "Clé", true, false, true, false, "x"}};
  EXPECT_EQ(protect_items_from_text(protect_items_to_json(items)), items);
  // The positional values follow field order. 1 to 5 fill files_deleted through scheduled_reboot,
  // false is elevated, and the eight numbers after folders run from locked_open to
  // unreadable_programs. The two strings are elevation_failure and user_folders_refusal.
  const CleanReport report{1, 2, 3, 4, 5, false, {"/tmp"}, 1, 1, 1, 1, 0, 0, 3, 2, "cause", "why"};
  EXPECT_EQ(clean_report_from_text(clean_report_to_json(report)), report);
}

// One decoding and what it must give: a failure, or the record's compact form.
struct DecodeCase {
  std::string name;
  std::string text;
  std::string decoded;  // empty: not decodable
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

class ActionReportDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(ActionReportDecoding, FollowsTheReadingRules) {
  const auto report = action_report_from_text(GetParam().text);
  if (GetParam().decoded.empty()) {
    // gtest builds the streamed message only when the expectation fails, so *report is read only
    // when a record was wrongly decoded.
    EXPECT_FALSE(report) << action_report_to_json(*report);
  } else {
    ASSERT_TRUE(report) << report.error();
    // Comparing the rewritten text checks every field at once, and shows that key order in the
    // input does not matter.
    EXPECT_EQ(action_report_to_json(*report), GetParam().decoded);
  }
}

// The object row gives message before ok and still decodes. A form feed, or the byte_order_mark
// row, is refused where space, tab, carriage return and newline are allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionReportDecoding,
    testing::Values(
        DecodeCase{"object", R"({"message":"x","ok":false})", R"({"ok":false,"message":"x"})"},
        DecodeCase{"array_form", R"([true,""])", R"({"ok":true,"message":""})"},
        DecodeCase{"white_space_around", " \t\r\n{\"ok\":true,\"message\":\"\"}\n",
                   R"({"ok":true,"message":""})"},
        DecodeCase{"unknown_key_skipped", R"({"ok":true,"extra":{"a":[1]},"message":""})",
                   R"({"ok":true,"message":""})"},
        DecodeCase{"message_missing", R"({"ok":true})", ""}, DecodeCase{"empty_file", "", ""},
        DecodeCase{"ok_given_twice", R"({"ok":true,"ok":false,"message":""})", ""},
        DecodeCase{"ok_as_a_number", R"({"ok":1,"message":""})", ""},
        DecodeCase{"second_value_after", R"({"ok":true,"message":""} {})", ""},
        DecodeCase{"character_after", R"({"ok":true,"message":""}x)", ""},
        DecodeCase{"array_too_long", R"([true,"",1])", ""},
        DecodeCase{"byte_order_mark", "\xEF\xBB\xBF{\"ok\":true,\"message\":\"\"}", ""},
        DecodeCase{"form_feed_around", "\f{\"ok\":true,\"message\":\"\"}", ""}),
    test::CaseName());

class ProtectItemsDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(ProtectItemsDecoding, FollowsTheReadingRules) {
  const auto items = protect_items_from_text(GetParam().text);
  if (GetParam().decoded.empty()) {
    EXPECT_FALSE(items) << protect_items_to_json(*items);
  } else {
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(protect_items_to_json(*items), GetParam().decoded);
  }
}

// In object form, name and whole_disk may be left out and become an empty string and false. The
// array form must give all seven values, and null does not count as an empty name. One bad
// element, here one without pending, fails the whole list.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProtectItemsDecoding,
    testing::Values(
        DecodeCase{"defaults_for_name_and_whole_disk",
                   R"([{"mount":"/m","ok":true,"protected":true,"pending":false,"message":""}])",
                   R"([{"mount":"/m","name":"","ok":true,"protected":true,"pending":false,)"
                   R"("whole_disk":false,"message":""}])"},
        DecodeCase{"empty_list", "[]", "[]"},
        DecodeCase{"array_form_needs_all_seven", R"([["/m","n",true,true,false,false,"x"]])",
                   R"([{"mount":"/m","name":"n","ok":true,"protected":true,"pending":false,)"
                   R"("whole_disk":false,"message":"x"}])"},
        DecodeCase{"array_form_short_of_message", R"([["/m","n",true,true,false,false]])", ""},
        DecodeCase{"name_null",
                   R"([{"mount":"/m","name":null,"ok":true,"protected":true,)"
                   R"("pending":false,"message":""}])",
                   ""},
        DecodeCase{"one_bad_element_fails_the_list",
                   R"([{"mount":"/a","ok":true,"protected":true,"pending":false,"message":""},)"
                   R"({"mount":"/b","ok":true,"protected":true,"message":""}])",
                   ""},
        DecodeCase{"an_object_is_no_list",
                   R"({"mount":"/m","ok":true,"protected":true,"pending":false,"message":""})", ""},
        DecodeCase{"null_is_no_list", "null", ""}),
    test::CaseName());

// A complete body needs folders, and bytes_freed accepts the largest unsigned 64-bit value.
TEST(CleanReportDecoding, FoldersAreRequiredAndNumbersWhole) {
  const std::string whole =
      R"({"files_deleted":1,"dirs_deleted":0,"bytes_freed":18446744073709551615,"locked":0,)"
      R"("scheduled_reboot":0,"elevated":false,"folders":["/tmp"]})";
  const auto report = clean_report_from_text(whole);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->bytes_freed, 18446744073709551615u);
  // The same body without folders is refused, so folders has no default.
  EXPECT_FALSE(
      clean_report_from_text(R"({"files_deleted":1,"dirs_deleted":0,"bytes_freed":0,"locked":0,)"
                             R"("scheduled_reboot":0,"elevated":false})"));
  // Each text breaks only files_deleted. -0 and -1 are not unsigned, 1.0 and 1e2 are floats, and
  // the last value is one past the largest accepted at bytes_freed.
  for (const char* number : {"-0", "-1", "1.0", "1e2", "18446744073709551616"}) {
    const std::string text = std::string(R"({"files_deleted":)") + number +
                             R"(,"dirs_deleted":0,"bytes_freed":0,"locked":0,)"
                             R"("scheduled_reboot":0,"elevated":false,"folders":[]})";
    EXPECT_FALSE(clean_report_from_text(text)) << number;
  }
  // folders must hold strings, so a number element fails the report.
  EXPECT_FALSE(
      clean_report_from_text(R"({"files_deleted":0,"dirs_deleted":0,"bytes_freed":0,"locked":0,)"
                             R"("scheduled_reboot":0,"elevated":false,"folders":[1]})"));
}

// latest_version and current_is_outdated are required. release_notes and mandatory become empty
// and false when absent. An unknown key such as channel is skipped, and the array form may stop
// after the two required values.
TEST(BackendUpdateDecoding, TrailingFieldsTakeTheirDefaults) {
  const auto short_body = backend_update_from_bytes(
      R"({"latest_version":"1.1.0","current_is_outdated":true,"channel":"stable"})");
  ASSERT_TRUE(short_body) << short_body.error();
  EXPECT_EQ(*short_body, (BackendUpdate{"1.1.0", true, "", false}));

  const auto as_array = backend_update_from_bytes(R"(["1.2.0",false])");
  ASSERT_TRUE(as_array) << as_array.error();
  EXPECT_EQ(*as_array, (BackendUpdate{"1.2.0", false, "", false}));

  const auto whole = backend_update_from_bytes(
      R"({"mandatory":true,"release_notes":"Notes","current_is_outdated":true,"latest_version":"2"})");
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(*whole, (BackendUpdate{"2", true, "Notes", true}));
}

// A null release_notes is refused instead of defaulted. One required field is not enough in either
// form, and a body that is not JSON fails.
TEST(BackendUpdateDecoding, RefusesNullMissingAndBrokenBodies) {
  EXPECT_FALSE(backend_update_from_bytes(
      R"({"latest_version":"1","current_is_outdated":true,"release_notes":null})"));
  EXPECT_FALSE(backend_update_from_bytes(R"({"latest_version":"1"})"));
  EXPECT_FALSE(backend_update_from_bytes(R"(["1"])"));
  EXPECT_FALSE(
      backend_update_from_bytes("{\"latest_version\":\"\xE9\",\"current_is_outdated\":true}"));
  EXPECT_FALSE(backend_update_from_bytes("<html>"));
}

// A missing key and a null value both read as absent, while 0 is kept as a present process id.
// 4294967295 still fits process_id.
TEST(RawServicesDecoding, ReadsRowsWithAbsentAndPresentValues) {
  const auto rows = raw_services_from_output(
      "\xE2\x80\x83\r\n[{\"Name\":\"Spooler\",\"DisplayName\":\"Spouleur\",\"State\":\"Running\","
      "\"StartMode\":\"Auto\",\"ProcessId\":0,\"PathName\":null,\"Mem\":null},"
      "{\"Name\":\"W\",\"Mem\":1048576,\"ProcessId\":4294967295}]\n\xC2\xA0");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  const Raw& first = (*rows)[0];
  EXPECT_EQ(first.name, "Spooler");
  EXPECT_EQ(first.display_name, "Spouleur");
  EXPECT_EQ(first.process_id, std::optional<std::uint32_t>(0));  // 0 is present
  EXPECT_EQ(first.path_name, std::nullopt);
  EXPECT_EQ(first.description, std::nullopt);
  EXPECT_EQ(first.mem, std::nullopt);
  EXPECT_EQ((*rows)[1].mem, std::optional<std::uint64_t>(1048576));
  EXPECT_EQ((*rows)[1].process_id, std::optional<std::uint32_t>(4294967295u));
}

// Name is required and must be a string. A process id that is negative or past 4294967295 is
// refused. An object is no list, blank output is no empty list, and a wrong type in any row fails
// all rows; only "[]" gives an empty list.
TEST(RawServicesDecoding, AnyBadRowOrShapeGivesNoList) {
  const char* refused[] = {
      R"([{"Name":null}])",
      R"([{"DisplayName":"x"}])",
      R"([{"Name":"a","Name":"b"}])",
      R"([{"Name":"a","ProcessId":4294967296}])",
      R"([{"Name":"a","ProcessId":-1}])",
      R"({"Name":"only one service"})",
      "",
      "   ",
      R"([{"Name":"a"},{"Name":"b","State":1}])",
  };
  for (const char* output : refused) EXPECT_FALSE(raw_services_from_output(output)) << output;
  const auto empty = raw_services_from_output("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace talvo
