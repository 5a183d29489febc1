#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "desktop/gtk/window_spec.h"

namespace talvo::desktop {

class GtkDesktop;
class GtkDesktopWindow;

// The shared web context: the private scheme, a persistent data folder so that
// page storage survives restarts, and WebDriver only when the test harness
// asked for it.
WebKitWebContext* create_web_context(GtkDesktop& app);

// The view of one window, loading its page from the private origin. It never
// leaves that origin: clicked outside links in the opener's scope go to the
// desktop, everything else is refused; downloads, new windows and permission
// requests are refused too.
WebKitWebView* create_web_view(GtkDesktop& app, WebKitWebContext* web_context,
                               const std::shared_ptr<GtkDesktopWindow>& window,
                               const WindowSpec& shape);

}  // namespace talvo::desktop
