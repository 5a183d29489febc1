/*
 * Links page script messages to the application's router, and sends application events back into
 * pages. attach registers the handler on a window's content manager, with a Binding that
 * on_message receives. receive parses the message and routes a PageCall whose answer sink keeps
 * the WebKit reply in pending_ under a numeric id. The sink may be called on any thread: it hops
 * to the loop when needed, and answer then returns the value or the error to the page and releases
 * the references. deliver_event calls a fixed script function, passing the event name and its
 * payload as arguments.
 */
#include "desktop/gtk/script_bridge.h"

#include "desktop/gtk/callback_guard.h"
#include "desktop/gtk/gtk_desktop.h"
#include "desktop/gtk/gtk_desktop_window.h"
#include "desktop/page_bridge.h"
#include "platform/base/unicode.h"

namespace talvo::desktop {

// Owned by the signal connection and deleted by free_binding when that connection goes away.
// Holding the window weakly keeps the connection from keeping the window alive.
struct ScriptBridge::Binding {
  ScriptBridge* bridge;
  std::weak_ptr<GtkDesktopWindow> window;
};

namespace {

// Must match the detail "::talvo" in the signal name that attach connects.
constexpr const char* kHandlerName = "talvo";

// The payload travels as a JSON text argument and is parsed by the page:
// nothing of it is ever pasted into script source.
constexpr const char* kDispatchEvent =
    "window.dispatchEvent(new CustomEvent('talvo:event', "
    "{detail: {event: name, payload: JSON.parse(payload)}}));";

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* binding = static_cast<ScriptBridge::Binding*>(data);
  guarded_callback([&] { binding->bridge->receive(*binding, message, reply); });
  // TRUE tells WebKit the message is handled; the reply is answered later through pending_, or at
  // once on receive's error paths.
  return TRUE;
}

void free_binding(gpointer data, GClosure*) {
  delete static_cast<ScriptBridge::Binding*>(data);
}

void finish_script(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  // The result and any error are discarded: delivering an event has no answer to report.
  if (error != nullptr) g_error_free(error);  // a page still loading misses the event
}

std::string view_address(WebKitWebView* view) {
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return uri != nullptr ? uri : "";
}

// Raw bytes when the page sent a typed array or an ArrayBuffer as `args`.
std::optional<CallArguments> raw_arguments(JSCValue* message) {
  // A message that is not an object has no args property to inspect.
  if (!jsc_value_is_object(message)) return std::nullopt;
  JSCValue* arguments = jsc_value_object_get_property(message, "args");
  std::optional<CallArguments> raw;
  if (jsc_value_is_typed_array(arguments)) {
    gsize length = 0;
    const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(arguments, &length));
    // The bytes are copied into the string before the property value is released below.
    raw = CallArguments(RawBytes{std::string(data, length)});
  } else if (jsc_value_is_array_buffer(arguments)) {
    gsize length = 0;
    const auto* data =
        static_cast<const char*>(jsc_value_array_buffer_get_data(arguments, &length));
    raw = CallArguments(RawBytes{std::string(data, length)});
  }
  // jsc_value_object_get_property returns a new reference, which is released here on every path.
  g_object_unref(arguments);
  return raw;
}

std::expected<BridgeMessage, std::string> read_message(JSCValue* message) {
  char* json = jsc_value_to_json(message, 0);
  if (json == nullptr) return std::unexpected(std::string("message de page illisible"));
  std::expected<BridgeMessage, std::string> parsed = parse_bridge_message(json);
  g_free(json);
  if (parsed) {
    // Raw bytes replace whatever the JSON parse made of args.
    if (std::optional<CallArguments> raw = raw_arguments(message))
      parsed->arguments = std::move(*raw);
  }
  return parsed;
}

}  // namespace

void ScriptBridge::attach(WebKitUserContentManager* manager,
                          std::weak_ptr<GtkDesktopWindow> window) {
  // The nullptr world name registers the handler in the default script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
  // The detail after "::" limits this connection to messages sent to kHandlerName.
  g_signal_connect_data(manager, "script-message-with-reply-received::talvo",
                        G_CALLBACK(on_message), new Binding{this, std::move(window)}, free_binding,
                        GConnectFlags(0));
}

void ScriptBridge::receive(Binding& binding, JSCValue* message, WebKitScriptMessageReply* reply) {
  const std::shared_ptr<GtkDesktop> app = app_.lock();
  const std::shared_ptr<GtkDesktopWindow> window = binding.window.lock();
  if (!app || !window) {
    webkit_script_message_reply_return_error_message(reply, "the application has ended");
    return;
  }
  std::expected<BridgeMessage, std::string> request = read_message(message);
  if (!request) {
    webkit_script_message_reply_return_error_message(
        reply, platform::replace_invalid_utf8(request.error()).c_str());
    return;
  }
  // Whether the origin is private is judged from the view's current URI at the moment the message
  // arrives.
  const bool private_origin = is_private_origin_address(view_address(window->view()));
  PageCall call(std::move(request->name), std::move(request->arguments), window,
                answer_sink(reply, jsc_value_get_context(message)));
  route_page_call(app->router(), private_origin, request->kind, std::move(call));
}

AnswerSink ScriptBridge::answer_sink(WebKitScriptMessageReply* reply, JSCContext* js) {
  // next_id_ and pending_ are touched only on the loop thread: here from receive, and in answer,
  // to which the sink hops.
  const std::uint64_t id = next_id_++;
  // References are taken on the reply and on the JavaScript context so that both outlive this
  // signal handler; answer releases them.
  pending_[id] = {webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(js))};
  return [app = app_, id](CallAnswer answer) {
    const std::shared_ptr<GtkDesktop> running = app.lock();
    // Once the application has ended, the answer is dropped.
    if (!running) return;
    if (running->loop().is_loop_thread()) {
      running->bridge().answer(id, std::move(answer));
      return;
    }
    // The posted work captures only the weak pointer, so queued answers do not keep the desktop
    // alive.
    running->loop().post([app, id, answer = std::move(answer)]() mutable {
      if (const auto alive = app.lock()) alive->bridge().answer(id, std::move(answer));
    });
  };
}

void ScriptBridge::answer(std::uint64_t id, CallAnswer answer) {
  const auto found = pending_.find(id);
  // An unknown id, or one already answered, is ignored, so a second answer for the same call does
  // nothing.
  if (found == pending_.end()) return;
  // Copied and erased before replying, so the entry is gone whatever the reply does.
  const Pending pending = found->second;
  pending_.erase(found);
  if (answer.success) {
    // The success text reaches the page as a JavaScript string; for example, succeed("null") gives
    // the page the string "null".
    JSCValue* value = jsc_value_new_string(pending.js, answer.text.c_str());
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, answer.text.c_str());
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.js);
}

void ScriptBridge::deliver_event(WebKitWebView* view, const std::string& event,
                                 const std::string& payload_json) {
  // The vardict entries become the function's parameters name and payload, which kDispatchEvent
  // uses.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  // A length of -1 marks the source as NUL-terminated; finish_script collects the result.
  webkit_web_view_call_async_javascript_function(view, kDispatchEvent, -1,
                                                 g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, finish_script, nullptr);
}

}  // namespace talvo::desktop
