#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "desktop/page_call.h"

namespace talvo::desktop {

class GtkDesktop;
class GtkDesktopWindow;

// The road between the pages and native code.
//
// A page calls a command with
//   window.webkit.messageHandlers.talvo.postMessage({cmd, args})
// and a framework operation ("window:hide", checked against the permission
// table) with {op, args}. The promise resolves with the answer's compact JSON
// text, or rejects with an Error whose message is the plain failure text.
//
// Native events reach a page as the DOM event "talvo:event" on `window`, its
// `detail` being {event, payload}.
class ScriptBridge {
 public:
  explicit ScriptBridge(std::weak_ptr<GtkDesktop> app) : app_(std::move(app)) {}
  ScriptBridge(const ScriptBridge&) = delete;
  ScriptBridge& operator=(const ScriptBridge&) = delete;

  // The message handler of one window's pages.
  void attach(WebKitUserContentManager* manager, std::weak_ptr<GtkDesktopWindow> window);

  // Main thread: sends one event to the page of a view.
  static void deliver_event(WebKitWebView* view, const std::string& event,
                            const std::string& payload_json);

  // Main thread: the page's pending answer `id` receives its answer.
  void answer(std::uint64_t id, CallAnswer answer);

  struct Binding;
  // Main thread: one message of a page.
  void receive(Binding& binding, JSCValue* message, WebKitScriptMessageReply* reply);

 private:
  AnswerSink answer_sink(WebKitScriptMessageReply* reply, JSCContext* js);

  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
  };

  std::weak_ptr<GtkDesktop> app_;
  std::map<std::uint64_t, Pending> pending_;  // main thread
  std::uint64_t next_id_ = 1;
};

}  // namespace talvo::desktop
