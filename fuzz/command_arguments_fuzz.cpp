// The argument reader over whatever a page can send: the JSON text of a call's
// arguments (or raw bytes when it is not JSON), read as the commands read it.
// Every failure names its argument and command; every value read is the one
// under its key.
#include <string>
#include <tuple>

#include "commands/command_arguments.h"
#include "desktop/page_call.h"
#include "fuzz_target.h"
#include "platform/base/unicode.h"

namespace {

using talvo::Arg;
using talvo::Json;
using talvo::desktop::CallArguments;
using talvo::desktop::PageCall;
namespace arg = talvo::arg;

bool names_argument(const std::string& failure, std::string_view key, std::string_view command) {
  const std::string start = talvo::invalid_argument_text(key, command, "");
  return failure.starts_with(start) && failure.size() > start.size();
}

// The one value under `key` in the call's object, when there is exactly one.
const Json* only_value(const PageCall& call, std::string_view key) {
  const Json* arguments = std::get_if<Json>(&call.arguments());
  if (arguments == nullptr || !arguments->is_object()) return nullptr;
  const Json* found = nullptr;
  for (const auto& [name, value] : arguments->items()) {
    if (name != key) continue;
    if (found != nullptr) return nullptr;
    found = &value;
  }
  return found;
}

template <typename Kind>
void check_one(const PageCall& call, std::string_view key) {
  const auto value = talvo::read_argument<Kind>(call, key);
  if (!value) {
    FUZZ_CHECK(names_argument(value.error(), key, call.command()));
    return;
  }
  const Json* given = only_value(call, key);
  if constexpr (Kind::optional) {
    FUZZ_CHECK(value->has_value() == (given != nullptr && !given->is_null()));
    if (given != nullptr && !given->is_null()) FUZZ_CHECK(Json(**value) == *given);
  } else if constexpr (std::is_same_v<Kind, arg::SettingsRecord>) {
    FUZZ_CHECK(given != nullptr);
  } else {
    FUZZ_CHECK(given != nullptr && Json(*value) == *given);
  }
}

void check_kinds(const PageCall& call) {
  check_one<arg::Text>(call, "path");
  check_one<arg::Flag>(call, "enable");
  check_one<arg::TextList>(call, "mounts");
  check_one<arg::OptionalTextList>(call, "paths");
  check_one<arg::OptionalCount>(call, "limit");
  check_one<arg::SettingsRecord>(call, "value");
  // Calls in tests and here come from no window: that argument always fails.
  FUZZ_CHECK(!talvo::read_argument<arg::CallingWindow>(call, ""));
}

// The argument lists of real commands: the first failure is the answer.
void check_lists(const PageCall& call) {
  const auto logged =
      talvo::read_arguments(call, Arg<arg::Text>{"title"}, Arg<arg::Text>{"detail"});
  if (logged) {
    FUZZ_CHECK(Json(std::get<0>(*logged)) == *only_value(call, "title"));
    FUZZ_CHECK(Json(std::get<1>(*logged)) == *only_value(call, "detail"));
  } else {
    FUZZ_CHECK(names_argument(logged.error(), "title", call.command()) ||
               (talvo::read_argument<arg::Text>(call, "title") &&
                names_argument(logged.error(), "detail", call.command())));
  }
  const auto startup = talvo::read_arguments(call, Arg<arg::Text>{"name"},
                                             Arg<arg::Text>{"location"}, Arg<arg::Flag>{"enable"});
  FUZZ_CHECK(startup.has_value() == (talvo::read_argument<arg::Text>(call, "name") &&
                                     talvo::read_argument<arg::Text>(call, "location") &&
                                     talvo::read_argument<arg::Flag>(call, "enable")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = talvo::fuzz::input_text(data, size);
  std::expected<CallArguments, std::string> arguments = talvo::desktop::parse_call_arguments(text);
  if (!arguments) arguments = CallArguments(talvo::desktop::RawBytes{std::string(text)});
  bool answered = false;
  {
    PageCall call("save_settings", std::move(*arguments), nullptr,
                  [&answered](talvo::desktop::CallAnswer answer) {
                    FUZZ_CHECK(!answered && !answer.success);
                    FUZZ_CHECK(talvo::platform::is_valid_utf8(answer.text));
                    answered = true;
                  });
    check_kinds(call);
    check_lists(call);
  }
  // A call dropped without an answer still answers the page.
  FUZZ_CHECK(answered);
  return 0;
}
