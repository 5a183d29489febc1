#include "commands/window_commands.h"

namespace talvo {

bool window_is_visible(const std::shared_ptr<desktop::Window>& window) {
  const std::expected<bool, std::string> visible = window->is_visible();
  return visible ? *visible : true;
}

}  // namespace talvo
