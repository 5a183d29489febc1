/*
 * Parses the JSON messages a page sends and routes the resulting calls. parse_bridge_message
 * splits the text into a kind, a name and either JSON or raw byte arguments. route_page_call
 * refuses any call not from the private origin and gives commands to the command handler.
 * Operations go through route_operation, which checks the window's permission, then the opener
 * scope for open_url, then looks up the operation handler. A refusal answers the call through
 * fail, using the French texts below.
 */
#include "desktop/page_bridge.h"

#include <fmt/format.h>

#include "desktop/window.h"

namespace talvo::desktop {
namespace {

constexpr std::string_view kOpenUrl = "opener:open_url";

// The address an open_url call names, when it names one as text.
const std::string* named_address(const PageCall& call) {
  // Raw byte arguments, non-object JSON, and a url that is absent or not a string all give null.
  const Json* arguments = std::get_if<Json>(&call.arguments());
  if (arguments == nullptr || !arguments->is_object()) return nullptr;
  const auto found = arguments->find("url");
  if (found == arguments->end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

void route_operation(const PageRouter& router, PageCall call) {
  // A call without a window is checked under an empty label.
  const std::string label = call.window() ? call.window()->label() : std::string();
  // An unset allows_operation callback refuses every operation.
  const bool granted = router.permissions.allows_operation &&
                       router.permissions.allows_operation(label, call.command());
  if (!granted) {
    call.fail(operation_refused_text(call.command(), label));
    return;
  }
  // Only open_url gets a second check, and only after the permission passes. An unset
  // opener_allows refuses it, and a missing address is reported as an empty one.
  if (call.command() == kOpenUrl) {
    const std::string* address = named_address(call);
    const bool in_scope = address != nullptr && router.permissions.opener_allows &&
                          router.permissions.opener_allows(*address);
    if (!in_scope) {
      call.fail(opener_scope_text(address != nullptr ? *address : std::string()));
      return;
    }
  }
  // A permitted operation with no registered handler still fails, with the unsupported text.
  const auto handler = router.operations.find(call.command());
  if (handler == router.operations.end()) {
    call.fail(operation_unsupported_text(call.command()));
    return;
  }
  handler->second(std::move(call));
}

}  // namespace

std::string foreign_origin_text() {
  return "Appel refusé : la page n’appartient pas à l’origine du programme.";
}

std::string operation_refused_text(std::string_view operation, std::string_view window_label) {
  return fmt::format("Opération « {} » non autorisée pour la fenêtre « {} ».", operation,
                     window_label);
}

std::string opener_scope_text(std::string_view address) {
  return fmt::format(
      "Ouverture refusée : « {} » n’est pas une adresse mailto:, tel:, http:// ou https://.",
      address);
}

std::string operation_unsupported_text(std::string_view operation) {
  return fmt::format("Opération « {} » non prise en charge.", operation);
}

void route_page_call(const PageRouter& router, bool from_private_origin, CallKind kind,
                     PageCall call) {
  // The origin is checked first, so nothing from a foreign page reaches a permission check or a
  // handler.
  if (!from_private_origin) {
    call.fail(foreign_origin_text());
    return;
  }
  if (kind == CallKind::operation) {
    route_operation(router, std::move(call));
    return;
  }
  deliver_page_call(router.commands, std::move(call));
}

namespace {

// The page's web view cannot hand a typed array over as such: the bridge
// sends a raw payload as a list of byte values.
std::optional<std::string> byte_list(const Json& value) {
  // Every element must be an unsigned integer of at most 255. For example, [104,105] gives two
  // bytes, while [256], [-1] or [1.5] reject the whole list.
  if (!value.is_array()) return std::nullopt;
  std::string bytes;
  bytes.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) return std::nullopt;
    bytes.push_back(static_cast<char>(item.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text) {
  const auto unreadable = [](std::string_view reason) {
    return std::unexpected("message de page illisible : " + std::string(reason));
  };
  std::expected<CallArguments, std::string> parsed = parse_call_arguments(json_text);
  if (!parsed) return unreadable(parsed.error());
  const Json& message = std::get<Json>(*parsed);
  if (!message.is_object()) return unreadable("objet attendu");
  const auto command = message.find("cmd");
  const auto operation = message.find("op");
  // Exactly one of cmd and op is required: a message with both or with neither is refused.
  if ((command == message.end()) == (operation == message.end())) {
    return unreadable("`cmd` ou `op` attendu");
  }
  const auto name = command != message.end() ? command : operation;
  if (!name->is_string() || name->get_ref<const std::string&>().empty()) {
    return unreadable("nom manquant");
  }
  // The presence of cmd decides the kind, and the arguments start as an empty object.
  BridgeMessage result{command != message.end() ? CallKind::command : CallKind::operation,
                       name->get<std::string>(), Json::object()};
  const auto arguments = message.find("args");
  const auto bytes = message.find("bytes");
  if (arguments != message.end() && bytes != message.end()) {
    return unreadable("`args` ou `bytes`, pas les deux");
  }
  // A null args counts as absent and leaves the empty object; any other JSON value is passed on as
  // it is.
  if (arguments != message.end() && !arguments->is_null()) result.arguments = *arguments;
  // When bytes is present the arguments become RawBytes, and an empty list gives empty bytes.
  if (bytes != message.end()) {
    std::optional<std::string> raw = byte_list(*bytes);
    if (!raw) return unreadable("`bytes` doit être une liste d’octets");
    result.arguments = RawBytes{std::move(*raw)};
  }
  return result;
}

}  // namespace talvo::desktop
