/*
 * Fills the operation table with handlers that answer from the application's names, the page's
 * events, notification stubs and the calling window. Each handler takes the call by value, so a
 * handler that returns without answering leaves the call to answer as dropped. The argument
 * readers look inside a call's JSON object and turn any other shape into null.
 */
#include "desktop/standard_operations.h"

#include <fmt/format.h>

namespace talvo::desktop {
namespace {

void answer_value(PageCall& call, const Json& value) {
  call.succeed(to_compact_json(value));
}

void answer_result(PageCall& call, const WindowResult& result) {
  if (result) {
    // Success without a value reaches the page as the JSON text "null".
    answer_value(call, nullptr);
  } else {
    call.fail(result.error());
  }
}

void answer_flag(PageCall& call, const std::expected<bool, std::string>& flag) {
  if (flag) {
    answer_value(call, *flag);
  } else {
    call.fail(flag.error());
  }
}

// The calling window, or the call answered with a failure.
std::shared_ptr<Window> calling_window(PageCall& call) {
  // The call is answered here, so the caller's empty check must skip any further answer; a later
  // one would be ignored anyway.
  if (!call.window()) call.fail(fmt::format("{} : aucune fenêtre appelante", call.command()));
  return call.window();
}

void add_window_operations(OperationTable& table) {
  table["window:show"] = [](PageCall call) {
    if (auto window = calling_window(call)) answer_result(call, window->show());
  };
  table["window:hide"] = [](PageCall call) {
    if (auto window = calling_window(call)) answer_result(call, window->hide());
  };
  table["window:set_focus"] = [](PageCall call) {
    if (auto window = calling_window(call)) answer_result(call, window->set_focus());
  };
  table["window:is_visible"] = [](PageCall call) {
    if (auto window = calling_window(call)) answer_flag(call, window->is_visible());
  };
  table["window:is_minimized"] = [](PageCall call) {
    if (auto window = calling_window(call)) answer_flag(call, window->is_minimized());
  };
}

}  // namespace

std::optional<std::string> text_argument(const PageCall& call, std::string_view key) {
  const Json value = value_argument(call, key);
  // A number or any other non-text member gives none, not its text form.
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

bool flag_argument(const PageCall& call, std::string_view key) {
  const Json value = value_argument(call, key);
  // Only a JSON true counts; the text "true", the number 1 or a missing key all give false.
  return value.is_boolean() && value.get<bool>();
}

Json value_argument(const PageCall& call, std::string_view key) {
  const Json* arguments = std::get_if<Json>(&call.arguments());
  // Raw bytes, or a JSON value that is not an object such as an array, give null for every key.
  if (arguments == nullptr || !arguments->is_object()) return nullptr;
  const auto found = arguments->find(std::string(key));
  return found == arguments->end() ? Json(nullptr) : *found;
}

void add_notification_operations(OperationTable& table) {
  table["notification:is_permission_granted"] = [](PageCall call) { answer_value(call, false); };
  for (const char* name : {"notification:permission_state", "notification:request_permission",
                           "notification:check_permissions"}) {
    // Each of the three names answers the JSON text "denied".
    table[name] = [](PageCall call) { answer_value(call, "denied"); };
  }
}

void add_standard_operations(OperationTable& table, const AppInfo& info,
                             std::weak_ptr<Application> app) {
  // The texts are copied into the handlers when the table is built, so later changes to info do
  // not reach them.
  table["app:name"] = [name = info.name](PageCall call) { answer_value(call, name); };
  table["app:version"] = [version = info.version](PageCall call) { answer_value(call, version); };
  table["app:identifier"] = [identifier = info.identifier](PageCall call) {
    answer_value(call, identifier);
  };
  table["event:emit"] = [app](PageCall call) {
    const std::optional<std::string> event = text_argument(call, "event");
    if (!event || event->empty()) {
      call.fail("event:emit : nom d’événement manquant");
      return;
    }
    // Once the application has ended the event goes nowhere, yet the call still succeeds with
    // null.
    if (const std::shared_ptr<Application> running = app.lock()) {
      running->emit(*event, value_argument(call, "payload"));
    }
    answer_value(call, nullptr);
  };
  for (const char* name : {"event:listen", "event:unlisten"}) {
    // No registration is kept; these only acknowledge, since every window already receives every
    // event.
    table[name] = [](PageCall call) { answer_value(call, nullptr); };
  }
  add_window_operations(table);
}

}  // namespace talvo::desktop
