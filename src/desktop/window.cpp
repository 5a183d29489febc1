/*
 * Forwards a window's event to its application, dropping it once the application has ended.
 */
#include "desktop/window.h"

#include "desktop/application.h"

namespace talvo::desktop {

void Window::emit(std::string_view event, const Json& payload) {
  if (const std::shared_ptr<Application> app = application()) app->emit(event, payload);
}

}  // namespace talvo::desktop
