/*
 * Creates the WebKit context and the views that show the program's pages, and limits what a page
 * may do. create_web_context chooses stored or in-memory website data, registers the private
 * scheme, cancels every download and, under automation, answers WebDriver sessions.
 * create_web_view attaches the script bridge to the view's content manager, applies the settings,
 * and connects the policy, load and permission handlers. Under automation it also connects the
 * close handler. Each handler gets its own ViewBinding. A PageBinding stored on the view lets it
 * reload the page after its web process ends. Handlers hold only weak references, so they do
 * nothing once the application or window is gone.
 */
#include "desktop/gtk/web_view.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "desktop/gtk/callback_guard.h"
#include "desktop/gtk/gtk_desktop.h"
#include "desktop/gtk/gtk_desktop_window.h"
#include "desktop/gtk/opener.h"
#include "desktop/gtk/page_recovery.h"
#include "desktop/gtk/private_scheme.h"
#include "desktop/gtk/script_bridge.h"
#include "store/data_folder.h"

namespace talvo::desktop {
namespace {

// One binding per connected signal, freed by GLib through free_view_binding when that connection
// is dropped.
struct ViewBinding {
  std::weak_ptr<GtkDesktop> app;
  std::weak_ptr<GtkDesktopWindow> window;
};

void free_view_binding(gpointer data, GClosure*) {
  delete static_cast<ViewBinding*>(data);
}

// An empty string when the request has no address, so judge_navigation still gets a string to
// judge.
std::string request_address(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

bool is_clicked_link(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return webkit_navigation_action_get_navigation_type(action) ==
         WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

// Every request is either used or ignored here, never left pending. For example, a link with
// target=_blank to a private page gets the load verdict but is a new-window request, so it is
// ignored and nothing opens.
void judge(const ViewBinding& binding, WebKitPolicyDecision* decision, bool new_window) {
  const std::shared_ptr<GtkDesktop> app = binding.app.lock();
  if (!app) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  const std::string address = request_address(decision);
  // Only a clicked link may leave the program, and only when an opener is configured.
  // Script-driven navigations never qualify.
  const bool may_open = app->options().opener && is_clicked_link(decision);
  const NavigationVerdict verdict = judge_navigation(app->router().permissions, address, may_open);
  // The program never opens windows of its own from a page.
  if (verdict == NavigationVerdict::load && !new_window) {
    webkit_policy_decision_use(decision);
    return;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::open_outside) {
    const auto window = binding.window.lock();
    // A clicked link has no caller to answer: the page stays as it was.
    (void)open_outside(window ? window->gtk_window() : nullptr, address);
  }
}

// Returns TRUE only for the decisions made here. Any other response, and any other type, falls
// back to WebKit's default handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& binding = *static_cast<ViewBinding*>(data);
  gboolean handled = FALSE;
  guarded_callback(
      [&] {
        switch (type) {
          case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
          case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            judge(binding, decision, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
            handled = TRUE;
            return;
          case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // Nothing is ever downloaded.
            if (!webkit_response_policy_decision_is_mime_type_supported(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
              webkit_policy_decision_ignore(decision);
              handled = TRUE;
            }
            return;
          default:
            return;
        }
      },
      "decide-policy");
  return handled;
}

// Every permission request is denied, and TRUE tells WebKit the request has been handled.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Events wait while the page loads: a script run meanwhile would reach the
// document being replaced.
void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  const auto& binding = *static_cast<ViewBinding*>(data);
  guarded_callback(
      [&] {
        const auto window = binding.window.lock();
        if (!window) return;
        // These notify the window when a load starts and when it finishes.
        if (load_event == WEBKIT_LOAD_STARTED) window->page_loading();
        if (load_event == WEBKIT_LOAD_FINISHED) window->page_loaded();
      },
      "load-changed");
}

// Under WebDriver a closed browsing context is a destroyed window.
void on_view_close(WebKitWebView*, gpointer data) {
  const auto& binding = *static_cast<ViewBinding*>(data);
  // The window may already be destroyed, so the GtkWindow pointer is checked before it is
  // destroyed here.
  if (const auto window = binding.window.lock(); window && window->gtk_window() != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
  }
}

// What a view needs to bring its page back after its web process ended.
struct PageBinding {
  std::weak_ptr<GtkDesktop> app;
  std::weak_ptr<GtkDesktopWindow> window;
  std::string address;
  // The history of ends that next_page_end_step reads to choose between reloading and showing the
  // error.
  PageEnds ends;
  bool reloading = false;  // since the last end, until the page has loaded
};

void free_page_binding(gpointer data) {
  delete static_cast<PageBinding*>(data);
}

// Writes a line only when the options carry a log callback.
void log_page_event(const PageBinding& binding, std::string_view line) {
  const auto app = binding.app.lock();
  if (app && app->options().log) app->options().log(line);
}

std::string_view end_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "arrêt brutal";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "limite de mémoire dépassée";
    // TERMINATED_BY_API never gets here, because the termination handler returns before asking for
    // a reason.
    default:
      return "fin demandée";
  }
}

// In place of the view, which stays alive for those who still hold it.
gboolean show_page_error(gpointer data) {
  guarded_callback(
      [data] {
        // The weak_ptr was allocated for this idle call. It is freed after the callback whatever
        // the outcome.
        const auto window = static_cast<std::weak_ptr<GtkDesktopWindow>*>(data)->lock();
        if (!window || window->gtk_window() == nullptr || window->view() == nullptr) return;
        GtkWidget* view = GTK_WIDGET(window->view());
        // Acts only while the view is still the window's child. A second idle call, or a window
        // that already changed, leaves things as they are.
        if (gtk_widget_get_parent(view) != GTK_WIDGET(window->gtk_window())) return;
        // The extra reference keeps the view alive after the container drops its own. It is never
        // released here.
        g_object_ref(view);
        gtk_container_remove(GTK_CONTAINER(window->gtk_window()), view);
        GtkWidget* label = gtk_label_new(std::string(kPageFailedText).c_str());
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
        gtk_container_add(GTK_CONTAINER(window->gtk_window()), label);
        gtk_widget_show(label);
      },
      "show-page-error");
  delete static_cast<std::weak_ptr<GtkDesktopWindow>*>(data);
  return G_SOURCE_REMOVE;
}

// A page whose process ended would stay blank while the program runs on: it
// is loaded again once, and a second end within a minute shows an error.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& binding = *static_cast<PageBinding*>(data);
  guarded_callback(
      [&] {
        // Ours only when the view goes; nothing to bring back.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        const auto window = binding.window.lock();
        const std::string label = window ? window->label() : "?";
        // The step depends on the times of earlier ends stored in binding.ends.
        const PageEndStep step = next_page_end_step(binding.ends, std::chrono::steady_clock::now());
        if (step == PageEndStep::reload) {
          log_page_event(binding, "page " + label + " : processus web terminé (" +
                                      std::string(end_reason(reason)) + "), page rechargée");
          // Marks the reload so that on_reloaded_page_loaded logs its completion once.
          binding.reloading = true;
          // Loads the address the view was created with, not the one it was showing, so any
          // navigation inside the page is not restored.
          webkit_web_view_load_uri(view, binding.address.c_str());
          return;
        }
        log_page_event(binding, "page " + label +
                                    " : processus web de nouveau terminé en moins d’une minute (" +
                                    std::string(end_reason(reason)) +
                                    "), message d’erreur affiché");
        // The widget swap is deferred to an idle callback, outside this signal emission. The
        // window is passed as its own weak copy, which show_page_error frees.
        g_idle_add(show_page_error, new std::weak_ptr<GtkDesktopWindow>(binding.window));
      },
      "web-process-terminated");
}

// Only the load that follows a reload is logged. Every other load finishes with the flag clear and
// is ignored.
void on_reloaded_page_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& binding = *static_cast<PageBinding*>(data);
  guarded_callback(
      [&] {
        if (event != WEBKIT_LOAD_FINISHED || !binding.reloading) return;
        binding.reloading = false;
        const auto window = binding.window.lock();
        log_page_event(binding,
                       "page " + (window ? window->label() : std::string("?")) + " : rechargée");
      },
      "load-changed");
}

// Nothing is ever saved from a page, whatever started the download.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

WebKitSettings* view_settings(bool autoplay) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Without autoplay, media waits for a user gesture. Together with the website policy, this lets
  // only silent autoplay through.
  webkit_settings_set_media_playback_requires_user_gesture(settings, autoplay ? FALSE : TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  return settings;
}

// Hands WebDriver the application's automation view, or null once the application is gone.
WebKitWebView* automation_view_for(WebKitAutomationSession*, gpointer data) {
  const auto app = static_cast<std::weak_ptr<GtkDesktop>*>(data)->lock();
  return app ? app->automation_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  // data is the weak_ptr that lives for the whole process, so passing it on to the session's
  // create-web-view handler keeps it valid there too.
  const auto app = static_cast<std::weak_ptr<GtkDesktop>*>(data)->lock();
  if (!app) return;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context().config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view_for), data);
}

// The page's storage and cache in "webview" in the data folder; in memory
// alone when the data folder was refused, so that nothing is made in it.
WebKitWebsiteDataManager* website_data_manager() {
  const std::expected<std::filesystem::path, std::string> folder = data_subfolder("webview");
  // Ephemeral storage when the data folder could not be had.
  if (!folder) return webkit_website_data_manager_new_ephemeral();
  return webkit_website_data_manager_new("base-data-directory", folder->c_str(),
                                         "base-cache-directory", (*folder / "cache").c_str(),
                                         nullptr);
}

}  // namespace

WebKitWebContext* create_web_context(GtkDesktop& app) {
  WebKitWebsiteDataManager* data = website_data_manager();
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps the manager, so the local reference is dropped.
  g_object_unref(data);
  register_private_scheme(web_context, app.context());
  g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (app.automation()) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    // Lives as long as the process: the context is never freed.
    auto* handle = new std::weak_ptr<GtkDesktop>(app.weak_from_this());
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), handle);
  }
  return web_context;
}

WebKitWebView* create_web_view(GtkDesktop& app, WebKitWebContext* web_context,
                               const std::shared_ptr<GtkDesktopWindow>& window,
                               const WindowSpec& shape) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Attached before the view exists, so the bridge's handler is in place for the first page.
  app.bridge().attach(content, window);
  WebKitSettings* settings = view_settings(app.options().autoplay);
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay",
      app.options().autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
      nullptr);
  // is-controlled-by-automation can only be set while the view is built, so it is passed here with
  // the other construction properties.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                   content, "settings", settings, "website-policies", policies,
                   "is-controlled-by-automation", app.automation() ? TRUE : FALSE, nullptr));
  // The view holds its own references to these three objects, so the local ones are dropped.
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(policies);

  if (shape.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    // A fully transparent background lets a transparent window show through where the page draws
    // nothing.
    webkit_web_view_set_background_color(view, &clear);
  }
  // Each connection gets a fresh ViewBinding, so each is freed with its own handler.
  const auto connect = [&](const char* signal, GCallback callback) {
    g_signal_connect_data(view, signal, callback, new ViewBinding{app.weak_from_this(), window},
                          free_view_binding, GConnectFlags(0));
  };
  connect("decide-policy", G_CALLBACK(on_decide_policy));
  connect("load-changed", G_CALLBACK(on_load_changed));
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  // The close handler is connected only under automation, where a page closing means the window
  // must go.
  if (app.automation()) connect("close", G_CALLBACK(on_view_close));

  // The page sits under the private origin, for example "<kPrivateOrigin>/main.html" for the page
  // "main.html".
  const std::string address = fmt::format("{}/{}", kPrivateOrigin, shape.page);
  // Owned by the view and freed after its handlers are gone.
  auto* page = new PageBinding{app.weak_from_this(), window, address, {}};
  g_object_set_data_full(G_OBJECT(view), "talvo-page", page, free_page_binding);
  // No free function is given here, because the view's object data already owns the PageBinding.
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), page);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_reloaded_page_loaded), page);
  // The load starts only after every handler is connected, so the first load events reach them.
  webkit_web_view_load_uri(view, address.c_str());
  return view;
}

}  // namespace talvo::desktop
