#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gtk/desktop_builder.h"
#include "platform/ipc/instance_socket.h"

namespace talvo::desktop {

class GtkDesktop;

// This start found a running instance and handed it the arguments.
struct HandedOver {};

// The running instance's end: it listens for second starts once the
// application runs. Without a usable socket the program runs on alone.
class SingleInstance {
 public:
  explicit SingleInstance(std::optional<platform::InstanceListener> listener);
  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  // Each second start's arguments and folder reach the callback on the main
  // thread.
  void listen(const std::shared_ptr<GtkDesktop>& app, SingleInstanceCallback callback);

  struct Watch;

 private:
  std::optional<platform::InstanceListener> listener_;
  std::unique_ptr<Watch> watch_;
};

// Hands the arguments and the working folder to a running instance of the
// same user, or becomes the instance that listens.
std::expected<SingleInstance, HandedOver> claim_single_instance(
    const std::string& identifier, const std::vector<std::string>& arguments);

}  // namespace talvo::desktop
