/*
 * Table-driven tests for read_argument and read_arguments, which pull typed values out of a
 * PageCall by key. Each ArgumentCase builds a call from strict-parsed JSON and reads one key as
 * one of five argument kinds. It then compares either the compact JSON of the value read or the
 * whole failure text, which names the key and the command. Separate tests cover raw byte payloads,
 * the calling window, and reading several keys at once, where the first failure stops the read.
 */
#include "commands/command_arguments.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

using desktop::CallArguments;
using desktop::PageCall;
using desktop::RawBytes;

// Picks which arg:: type read_case reads the key as.
enum class Kind { text, flag, text_list, optional_text_list, optional_count };

// One case: a call built from command and arguments, and one key read as kind. The outcome is
// compared with read, which is taken as a value or as a failure text depending on fails.
struct ArgumentCase {
  std::string name;
  std::string command;
  std::string arguments;  // JSON text read by the strict reader
  std::string key;
  Kind kind;
  std::string read;  // compact JSON of the value read, or the failure text
  bool fails = false;
};

// gtest prints a failing case by its name alone instead of dumping every field.
void PrintTo(const ArgumentCase& c, std::ostream* out) {
  *out << c.name;
}

// The call has no window, and its answer callback throws the answer away. Reading arguments never
// answers the call.
PageCall call_with(std::string command, CallArguments arguments) {
  return PageCall(std::move(command), std::move(arguments), nullptr, [](desktop::CallAnswer) {});
}

// A failure text is passed through unchanged. A value goes through to_json and is then written
// compactly, so the test compares plain strings on both paths.
template <typename Kind, typename ToJson>
std::expected<std::string, std::string> read_as(const PageCall& call, std::string_view key,
                                                ToJson to_json) {
  auto value = read_argument<Kind>(call, key);
  if (!value) return std::unexpected(value.error());
  return to_compact_json(to_json(*value));
}

// An empty optional becomes JSON null, which is why both an absent key and an explicit null read
// as "null".
Json optional_to_json(const auto& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The strict reader must accept every case's text, including the case with a key given twice. The
// duplicate is reported by read_argument, not by the parser.
std::expected<std::string, std::string> read_case(const ArgumentCase& c) {
  const PageCall call = call_with(c.command, parse_strict_json(c.arguments).value());
  // Generic lambdas, because each kind hands over a value of its own type.
  auto plain = [](const auto& value) { return Json(value); };
  auto optional = [](const auto& value) { return optional_to_json(value); };
  switch (c.kind) {
    case Kind::text:
      return read_as<arg::Text>(call, c.key, plain);
    case Kind::flag:
      return read_as<arg::Flag>(call, c.key, plain);
    case Kind::text_list:
      return read_as<arg::TextList>(call, c.key, plain);
    case Kind::optional_text_list:
      return read_as<arg::OptionalTextList>(call, c.key, optional);
    case Kind::optional_count:
      return read_as<arg::OptionalCount>(call, c.key, optional);
  }
  // Reached only for a value outside the enum's named cases.
  return std::unexpected("unknown kind");
}

class ReadArgument : public testing::TestWithParam<ArgumentCase> {};

// On a mismatch, the stream message shows the side that came back: the value read when a failure
// was expected, the error otherwise.
TEST_P(ReadArgument, ReadsOrNamesKeyCommandAndReason) {
  const ArgumentCase& c = GetParam();
  const std::expected<std::string, std::string> read = read_case(c);
  if (c.fails) {
    ASSERT_FALSE(read) << *read;
    EXPECT_EQ(read.error(), c.read);
  } else {
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, c.read);
  }
}

// Notable rules the cases pin down. An unknown extra key is ignored, and keys match with letter
// case. Arguments that are not an object read as a missing key. A null text or list is a type
// error, but an optional list or count reads null as absent. A count takes 0 up to
// 18446744073709551615 but refuses -1 as a value and refuses 2.5, 1.0 and -0 as floating point,
// the last shown as -0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadArgument,
    testing::Values(
        ArgumentCase{"usb_scan_without_mount", "scan_usb", "{}", "mount", Kind::text,
                     "invalid args `mount` for command `scan_usb`: command scan_usb missing "
                     "required key mount",
                     true},
        ArgumentCase{"usb_scan_with_an_unknown_extra_key", "scan_usb",
                     R"({"mount":"/media/key","speed":"fast"})", "mount", Kind::text,
                     R"("/media/key")"},
        ArgumentCase{"text_given_a_number", "kill_process", R"({"name":5})", "name", Kind::text,
                     "invalid args `name` for command `kill_process`: invalid type: integer `5`, "
                     "expected a string",
                     true},
        ArgumentCase{"text_given_null", "quarantine_restore", R"({"id":null})", "id", Kind::text,
                     "invalid args `id` for command `quarantine_restore`: invalid type: null, "
                     "expected a string",
                     true},
        ArgumentCase{"flag_given_as_a_string", "set_service", R"({"name":"Spooler","stop":"true"})",
                     "stop", Kind::flag,
                     "invalid args `stop` for command `set_service`: invalid type: string "
                     "\"true\", expected a boolean",
                     true},
        ArgumentCase{"flag_missing", "set_service", R"({"name":"Spooler"})", "stop", Kind::flag,
                     "invalid args `stop` for command `set_service`: command set_service missing "
                     "required key stop",
                     true},
        ArgumentCase{"flag_read", "web_set", R"({"enable":false})", "enable", Kind::flag, "false"},
        ArgumentCase{"key_given_twice", "web_set", R"({"enable":true,"enable":false})", "enable",
                     Kind::flag,
                     "invalid args `enable` for command `web_set`: duplicate field `enable`", true},
        ArgumentCase{"keys_differ_in_letter_case", "web_set", R"({"Enable":true})", "enable",
                     Kind::flag,
                     "invalid args `enable` for command `web_set`: command web_set missing "
                     "required key enable",
                     true},
        ArgumentCase{"arguments_not_an_object", "web_set", "[true]", "enable", Kind::flag,
                     "invalid args `enable` for command `web_set`: command web_set missing "
                     "required key enable",
                     true},
        ArgumentCase{"list_read", "usb_write_protect", R"({"mounts":["/media/a","/media/b"]})",
                     "mounts", Kind::text_list, R"(["/media/a","/media/b"])"},
        ArgumentCase{"list_holding_a_number", "usb_write_protect", R"({"mounts":["/media/a",1]})",
                     "mounts", Kind::text_list,
                     "invalid args `mounts` for command `usb_write_protect`: invalid type: "
                     "integer `1`, expected a string",
                     true},
        ArgumentCase{"list_given_null", "usb_write_protect", R"({"mounts":null})", "mounts",
                     Kind::text_list,
                     "invalid args `mounts` for command `usb_write_protect`: invalid type: null, "
                     "expected a sequence",
                     true},
        ArgumentCase{"optional_list_absent", "realtime_start", "{}", "paths",
                     Kind::optional_text_list, "null"},
        ArgumentCase{"optional_list_null", "realtime_start", R"({"paths":null})", "paths",
                     Kind::optional_text_list, "null"},
        ArgumentCase{"optional_list_empty", "realtime_start", R"({"paths":[]})", "paths",
                     Kind::optional_text_list, "[]"},
        ArgumentCase{"optional_list_given_a_text", "realtime_start", R"({"paths":"/home"})",
                     "paths", Kind::optional_text_list,
                     "invalid args `paths` for command `realtime_start`: invalid type: string "
                     "\"/home\", expected a sequence",
                     true},
        ArgumentCase{"count_absent", "system_snapshot", "{}", "limit", Kind::optional_count,
                     "null"},
        ArgumentCase{"count_null", "system_snapshot", R"({"limit":null})", "limit",
                     Kind::optional_count, "null"},
        ArgumentCase{"count_zero", "system_snapshot", R"({"limit":0})", "limit",
                     Kind::optional_count, "0"},
        ArgumentCase{"count_largest", "system_snapshot", R"({"limit":18446744073709551615})",
                     "limit", Kind::optional_count, "18446744073709551615"},
        ArgumentCase{"count_negative", "system_snapshot", R"({"limit":-1})", "limit",
                     Kind::optional_count,
                     "invalid args `limit` for command `system_snapshot`: invalid value: integer "
                     "`-1`, expected u64",
                     true},
        ArgumentCase{"count_fractional", "system_snapshot", R"({"limit":2.5})", "limit",
                     Kind::optional_count,
                     "invalid args `limit` for command `system_snapshot`: invalid type: floating "
                     "point `2.5`, expected u64",
                     true},
        ArgumentCase{"count_whole_but_written_as_float", "system_snapshot", R"({"limit":1.0})",
                     "limit", Kind::optional_count,
                     "invalid args `limit` for command `system_snapshot`: invalid type: floating "
                     "point `1.0`, expected u64",
                     true},
        ArgumentCase{"count_minus_zero", "system_snapshot", R"({"limit":-0})", "limit",
                     Kind::optional_count,
                     "invalid args `limit` for command `system_snapshot`: invalid type: floating "
                     "point `-0.0`, expected u64",
                     true},
        ArgumentCase{"count_given_as_text", "system_snapshot", R"({"limit":"6"})", "limit",
                     Kind::optional_count,
                     "invalid args `limit` for command `system_snapshot`: invalid type: string "
                     "\"6\", expected u64",
                     true}),
    test::CaseName());

// A bytes payload has no keys, so even a required text fails, with a text naming the key and the
// payload kind.
TEST(ReadArgument, RawBytesCarryNoArgument) {
  const PageCall call = call_with("scan_path", RawBytes{"\x01\x02"});
  const auto path = read_argument<arg::Text>(call, "path");
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(),
            "invalid args `path` for command `scan_path`: command scan_path expected a value for "
            "key path but the IPC call used a bytes payload");
  // Even an optional argument cannot be read from bytes.
  EXPECT_FALSE(read_argument<arg::OptionalCount>(call, "limit"));
}

// The key is not looked at for CallingWindow; the window comes from the call, and call_with gives
// none.
TEST(ReadArgument, TheCallingWindowComesFromTheCallItself) {
  const PageCall without = call_with("window_visible", Json::object());
  const auto none = read_argument<arg::CallingWindow>(without, "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "command window_visible was not called from the page of a window");
}

// name is read first and fails, so its error is the one returned. The missing location and the
// wrong type of enable are never reported.
TEST(ReadArguments, StopsAtTheFirstArgumentThatCannotBeRead) {
  const PageCall call =
      call_with("set_startup", parse_strict_json(R"({"name":1,"enable":"yes"})").value());
  const auto read = read_arguments(call, Arg<arg::Text>{"name"}, Arg<arg::Text>{"location"},
                                   Arg<arg::Flag>{"enable"});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(),
            "invalid args `name` for command `set_startup`: invalid type: integer `1`, expected a "
            "string");
}

// The JSON lists the keys in another order, but the tuple follows the order of the Arg list.
TEST(ReadArguments, ReadsEveryArgumentInOrder) {
  const PageCall call =
      call_with("set_startup",
                parse_strict_json(R"({"enable":true,"location":"HKCU","name":"Agent"})").value());
  const auto read = read_arguments(call, Arg<arg::Text>{"name"}, Arg<arg::Text>{"location"},
                                   Arg<arg::Flag>{"enable"});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, std::make_tuple(std::string("Agent"), std::string("HKCU"), true));
}

}  // namespace
}  // namespace talvo
