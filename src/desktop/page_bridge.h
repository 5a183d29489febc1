#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "desktop/page_call.h"
#include "desktop/page_origin.h"

namespace talvo::desktop {

// One framework operation; it owns the call and answers it, now or later.
using OperationHandler = std::function<void(PageCall call)>;
using OperationTable = std::map<std::string, OperationHandler, std::less<>>;

struct PageRouter {
  PagePermissions permissions;
  OperationTable operations;
  CallHandler commands;
};

// The refusal texts the page receives.
std::string foreign_origin_text();
std::string operation_refused_text(std::string_view operation, std::string_view window_label);
std::string opener_scope_text(std::string_view address);
std::string operation_unsupported_text(std::string_view operation);

// What a page asks for: one of the program's commands, or an operation of the
// framework itself ("group:operation", e.g. "window:hide").
enum class CallKind { command, operation };

// Routes one call of a page. Calls from a page outside the private origin are
// refused; a framework operation must be granted to the calling window by the
// permission table (an address for the opener must also be in its scope);
// commands go to the command handler.
void route_page_call(const PageRouter& router, bool from_private_origin, CallKind kind,
                     PageCall call);

// The message a page posts: {"cmd": name, "args": {...}} for a command,
// {"op": name, "args": {...}} for a framework operation. Absent or null
// arguments are an empty object; {"cmd": name, "bytes": [0-255, ...]} carries
// raw bytes instead of named arguments.
struct BridgeMessage {
  CallKind kind = CallKind::command;
  std::string name;
  CallArguments arguments;
};

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text);

}  // namespace talvo::desktop
