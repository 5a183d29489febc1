/*
 * Checks the page bridge's gatekeeping: which addresses count as the private origin, how
 * navigations are judged, how route_page_call answers commands and framework operations under the
 * permission table and opener scope, and how bridge and instance messages are parsed. The routing
 * fixture builds a headless application with three windows. It installs the standard operations,
 * an open_url that only records its address, and a command handler that knows only window_visible.
 * It then routes one PageCall and waits for its answer through a promise.
 */
#include "desktop/page_bridge.h"

#include <future>

#include <gtest/gtest.h>

#include "context/permissions.h"
#include "desktop/headless_application.h"
#include "desktop/instance_message.h"
#include "desktop/standard_operations.h"
#include "kit/case_name.h"
#include "kit/wait.h"

namespace talvo::desktop {
namespace {

struct OriginCase {
  std::string name;
  std::string address;
  bool is_private;
};

void PrintTo(const OriginCase& c, std::ostream* out) {
  *out << c.name;
}

class PrivateOrigin : public testing::TestWithParam<OriginCase> {};

// The cases compare scheme and host without regard to case and ignore path, query and fragment. A
// port, user information, a longer host, another scheme or an empty address makes it non-private.
TEST_P(PrivateOrigin, IsTheSchemeAndHostExactly) {
  EXPECT_EQ(is_private_origin_address(GetParam().address), GetParam().is_private);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PrivateOrigin,
    testing::Values(OriginCase{"Page", "talvo://localhost/index.html", true},
                    OriginCase{"Popup", "talvo://localhost/index.html#notify", true},
                    OriginCase{"Root", "talvo://localhost", true},
                    OriginCase{"UpperCase", "TALVO://LocalHost/x", true},
                    OriginCase{"Query", "talvo://localhost?x=1", true},
                    OriginCase{"Port", "talvo://localhost:8080/", false},
                    OriginCase{"UserInformation", "talvo://localhost@evil.example/", false},
                    OriginCase{"LongerHost", "talvo://localhost.evil.example/", false},
                    OriginCase{"Https", "https://localhost/", false},
                    OriginCase{"File", "file:///etc/passwd", false},
                    OriginCase{"Blank", "about:blank", false}, OriginCase{"Empty", "", false}),
    test::CaseName());

// One permission table, built from is_operation_allowed and opener_allows, serves both the
// navigation and the routing tests.
const PagePermissions kPermissions{is_operation_allowed, opener_allows};

struct NavigationCase {
  std::string name;
  std::string address;
  bool clicked;
  NavigationVerdict verdict;
};

void PrintTo(const NavigationCase& c, std::ostream* out) {
  *out << c.name;
}

class Navigation : public testing::TestWithParam<NavigationCase> {};

// Only private-origin addresses load. Web and mail addresses open outside only when clicked, and
// file and javascript addresses are refused even when clicked.
TEST_P(Navigation, NeverLeavesThePrivateOrigin) {
  EXPECT_EQ(judge_navigation(kPermissions, GetParam().address, GetParam().clicked),
            GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Navigation,
    testing::Values(
        NavigationCase{"OwnPage", "talvo://localhost/index.html", false, NavigationVerdict::load},
        NavigationCase{"ClickedWebLink", "https://example.org/", true,
                       NavigationVerdict::open_outside},
        NavigationCase{"ClickedMail", "mailto:a@b.example", true, NavigationVerdict::open_outside},
        NavigationCase{"ScriptedWebAddress", "https://example.org/", false,
                       NavigationVerdict::refuse},
        NavigationCase{"ClickedFile", "file:///etc/passwd", true, NavigationVerdict::refuse},
        NavigationCase{"DroppedFile", "file:///home/u/a.txt", false, NavigationVerdict::refuse},
        NavigationCase{"ClickedJavascript", "javascript:alert(1)", true,
                       NavigationVerdict::refuse}),
    test::CaseName());

struct RouteCase {
  std::string name;
  std::string window;
  bool private_origin;
  std::string call;
  Json arguments;
  CallAnswer answer;
  // Addresses the recording open_url is expected to have received, in order; empty when the case
  // opens nothing.
  std::vector<std::string> opened = {};
};

void PrintTo(const RouteCase& c, std::ostream* out) {
  *out << c.name;
}

class PageRouting : public testing::TestWithParam<RouteCase> {
 protected:
  // The permission table is copied into the router before any call is routed. The standard
  // operations get the application's name, version and identifier, and app:version answers with
  // that version.
  PageRouting() {
    for (const char* label : {"main", "notify", "other"}) app->add_window(label);
    router.permissions = kPermissions;
    add_standard_operations(router.operations, {"TALVO Antivirus", "1.0.7", "com.example.talvo"},
                            app);
    // Replaces the standard open_url so nothing is really opened. The file and missing-address
    // cases are answered by the scope check and leave opened empty, so only addresses inside the
    // scope reach this handler.
    router.operations["opener:open_url"] = [this](PageCall call) {
      opened.push_back(*text_argument(call, "url"));
      call.succeed("null");
    };
    // Returning false for every other name makes the router answer "Command ... not found".
    router.commands = [](PageCall& call) {
      if (call.command() != "window_visible") return false;
      call.succeed("true");
      return true;
    };
  }

  // Names of the form "group:operation" are sent as framework operations.
  CallAnswer route(const RouteCase& c) {
    // For example, "window:hide" is routed as an operation and "window_visible" as a command.
    const CallKind kind =
        c.call.find(':') == std::string::npos ? CallKind::command : CallKind::operation;
    return route(c, kind);
  }
  CallAnswer route(const RouteCase& c, CallKind kind) {
    // The sink fulfils the promise when the call answers, whether the answer comes during
    // route_page_call or later.
    std::promise<CallAnswer> answered;
    std::future<CallAnswer> answer = answered.get_future();
    PageCall call(c.call, c.arguments, app->window(c.window),
                  [&answered](CallAnswer a) { answered.set_value(std::move(a)); });
    // Whether the page is of the private origin is passed apart from the window, so a foreign page
    // can be tested from a window that has grants.
    route_page_call(router, c.private_origin, kind, std::move(call));
    return test::wait_for_result(answer);
  }

  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
  PageRouter router;
  std::vector<std::string> opened;
};

TEST_P(PageRouting, EnforcesOriginPermissionsAndOpenerScope) {
  EXPECT_EQ(route(GetParam()), GetParam().answer);
  EXPECT_EQ(opened, GetParam().opened);
}

// Pages outside the private origin are refused commands and operations alike. Grants are per
// window: notify may hide itself but not close, other has none, and menu:new is granted but
// answered as unsupported because no operation offers it.
INSTANTIATE_TEST_SUITE_P(
    Calls, PageRouting,
    testing::Values(
        RouteCase{"CommandOfMain", "main", true, "window_visible", Json::object(), {true, "true"}},
        RouteCase{
            "CommandOfPopup", "notify", true, "window_visible", Json::object(), {true, "true"}},
        RouteCase{"CommandFromAForeignPage",
                  "main",
                  false,
                  "window_visible",
                  Json::object(),
                  {false, foreign_origin_text()}},
        RouteCase{"OperationFromAForeignPage",
                  "notify",
                  false,
                  "window:hide",
                  Json::object(),
                  {false, foreign_origin_text()}},
        RouteCase{"UnknownCommand",
                  "main",
                  true,
                  "nope",
                  Json::object(),
                  {false, "Command nope not found"}},
        RouteCase{
            "PopupHidesItself", "notify", true, "window:hide", Json::object(), {true, "null"}},
        RouteCase{"CloseIsNotGranted",
                  "notify",
                  true,
                  "window:close",
                  Json::object(),
                  {false, operation_refused_text("window:close", "notify")}},
        RouteCase{"SetSizeIsNotGranted",
                  "main",
                  true,
                  "window:set_size",
                  Json::object(),
                  {false, operation_refused_text("window:set_size", "main")}},
        RouteCase{"OpenPathIsNotGranted",
                  "main",
                  true,
                  "opener:open_path",
                  Json{{"path", "/etc"}},
                  {false, operation_refused_text("opener:open_path", "main")}},
        RouteCase{"AnotherWindowHasNoGrant",
                  "other",
                  true,
                  "window:hide",
                  Json::object(),
                  {false, operation_refused_text("window:hide", "other")}},
        RouteCase{"OpenHttps",
                  "notify",
                  true,
                  "opener:open_url",
                  Json{{"url", "https://talvo.invalid/download/TalvoSetup-latest.exe"}},
                  {true, "null"},
                  {"https://talvo.invalid/download/TalvoSetup-latest.exe"}},
        RouteCase{"OpenFileIsOutsideTheScope",
                  "main",
                  true,
                  "opener:open_url",
                  Json{{"url", "file:///etc/passwd"}},
                  {false, opener_scope_text("file:///etc/passwd")}},
        RouteCase{"OpenWithoutAddress",
                  "main",
                  true,
                  "opener:open_url",
                  Json::object(),
                  {false, opener_scope_text("")}},
        RouteCase{"GrantedButNotOffered",
                  "main",
                  true,
                  "menu:new",
                  Json::object(),
                  {false, operation_unsupported_text("menu:new")}},
        RouteCase{"Version", "main", true, "app:version", Json::object(), {true, "\"1.0.7\""}}),
    test::CaseName());

// event:emit answers at once, but the broadcast is recorded only after settle lets the loop run.
TEST_F(PageRouting, PageEventsReachEveryWindow) {
  const RouteCase emit{"Emit",
                       "main",
                       true,
                       "event:emit",
                       Json{{"event", "optim_done"}, {"payload", {{"freed", 3}}}},
                       {}};
  EXPECT_EQ(route(emit), (CallAnswer{true, "null"}));
  app->settle();
  const std::vector<RecordedEvent> expected = {{"optim_done", R"({"freed":3})"}};
  EXPECT_EQ(app->events(), expected);
}

// A name containing a colon sent as a command is looked up only among commands, so it is not
// found.
TEST_F(PageRouting, ACommandIsNeverAnOperation) {
  const RouteCase hide{"Hide", "main", true, "window:hide", Json::object(), {}};
  EXPECT_EQ(route(hide, CallKind::command), (CallAnswer{false, "Command window:hide not found"}));
}

// The hide is applied to the caller's window, notify, and main keeps its shown state.
TEST_F(PageRouting, HideActsOnTheCallingWindowOnly) {
  WindowState shown;
  shown.visible = true;
  app->set_state("notify", shown);
  app->set_state("main", shown);
  route({"Hide", "notify", true, "window:hide", Json::object(), {}});
  EXPECT_FALSE(app->state("notify")->visible);
  EXPECT_TRUE(app->state("main")->visible);
}

struct MessageCase {
  std::string name;
  std::string text;
  std::string outcome;  // "name args" or "error"
};

void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

class BridgeMessages : public testing::TestWithParam<MessageCase> {};

// Renders a parsed message as "cmd" or "op", the name and its arguments: compact JSON, or "bytes:"
// followed by the raw bytes as text. A parse failure renders as "error".
TEST_P(BridgeMessages, AreACommandNameWithArguments) {
  const auto message = parse_bridge_message(GetParam().text);
  const std::string kind = message && message->kind == CallKind::operation ? "op " : "cmd ";
  const auto* bytes = message ? std::get_if<RawBytes>(&message->arguments) : nullptr;
  const std::string arguments = !message ? ""
                                : bytes  ? "bytes:" + bytes->bytes
                                         : to_compact_json(std::get<Json>(message->arguments));
  const std::string outcome = message ? kind + message->name + " " + arguments : "error";
  EXPECT_EQ(outcome, GetParam().outcome);
}

// A message needs exactly one of cmd or op, and its name must be non-empty text. Missing or null
// args become {}. bytes must be a list of whole numbers from 0 to 255 and cannot appear together
// with args.
INSTANTIATE_TEST_SUITE_P(
    Texts, BridgeMessages,
    testing::Values(
        MessageCase{"Command", R"({"cmd":"scan_path","args":{"path":"/tmp"}})",
                    R"(cmd scan_path {"path":"/tmp"})"},
        MessageCase{"Operation", R"({"op":"window:hide","args":{}})", "op window:hide {}"},
        MessageCase{"NoArguments", R"({"cmd":"get_dashboard"})", "cmd get_dashboard {}"},
        MessageCase{"NullArguments", R"({"op":"app:version","args":null})", "op app:version {}"},
        MessageCase{"Both", R"({"cmd":"x","op":"window:hide"})", "error"},
        MessageCase{"NoName", R"({"args":{}})", "error"},
        MessageCase{"EmptyName", R"({"cmd":""})", "error"},
        MessageCase{"NameNotText", R"({"cmd":3})", "error"},
        MessageCase{"NotAnObject", R"(["cmd"])", "error"}, MessageCase{"NotJson", "{", "error"},
        MessageCase{"RawBytes", R"({"cmd":"scan_path","bytes":[123,125]})",
                    "cmd scan_path bytes:{}"},
        MessageCase{"EmptyRawBytes", R"({"cmd":"scan_path","bytes":[]})", "cmd scan_path bytes:"},
        MessageCase{"ByteTooLarge", R"({"cmd":"x","bytes":[256]})", "error"},
        MessageCase{"ByteNegative", R"({"cmd":"x","bytes":[-1]})", "error"},
        MessageCase{"ByteNotWhole", R"({"cmd":"x","bytes":[1.5]})", "error"},
        MessageCase{"BytesNotAList", R"({"cmd":"x","bytes":"{}"})", "error"},
        MessageCase{"ArgumentsAndBytes", R"({"cmd":"x","args":{},"bytes":[1]})", "error"}),
    test::CaseName());

// Encoding and decoding keep the arguments and working directory, with invalid UTF-8 repaired on
// the way. Decoding rejects args that are not a list of strings and a top level that is not an
// object.
TEST(InstanceMessage, RoundTripsWithRepairedText) {
  const InstanceMessage message{{"talvo", "--scan", "/tmp/caf\xE9"}, "/home/u"};
  const auto decoded = decode_instance_message(encode_instance_message(message));
  ASSERT_TRUE(decoded);
  const std::vector<std::string> expected = {"talvo", "--scan", "/tmp/caf\xEF\xBF\xBD"};
  EXPECT_EQ(decoded->arguments, expected);
  EXPECT_EQ(decoded->working_directory, "/home/u");
  EXPECT_FALSE(decode_instance_message(R"({"args":"x","cwd":""})"));
  EXPECT_FALSE(decode_instance_message(R"({"args":[1],"cwd":""})"));
  EXPECT_FALSE(decode_instance_message("[]"));
}

}  // namespace
}  // namespace talvo::desktop
