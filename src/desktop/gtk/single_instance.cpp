/*
 * Decides at startup whether this process passes its arguments to a running instance or becomes
 * the instance that listens. claim_single_instance encodes the arguments with the working folder
 * and offers them over a per-user socket in the private runtime folder. If no instance takes them,
 * it opens a listener on that socket. The resulting SingleInstance owns the listener. listen()
 * later puts its descriptor on the GLib main loop, where on_second_start decodes each incoming
 * message and passes it to the callback while the application is alive. Without a runtime folder
 * or a usable socket, the object holds no listener and listen() does nothing.
 */
#include "desktop/gtk/single_instance.h"

#include <glib-unix.h>

#include <filesystem>
#include <system_error>

#include "desktop/gtk/callback_guard.h"
#include "desktop/gtk/gtk_desktop.h"
#include "desktop/instance_message.h"
#include "platform/xdg/runtime_folder.h"

namespace talvo::desktop {

// The state the main-loop source reads. It lives on the heap so that its address, which GLib
// holds, stays the same when the owning SingleInstance is moved.
struct SingleInstance::Watch {
  platform::InstanceListener* listener;
  std::weak_ptr<GtkDesktop> app;
  SingleInstanceCallback callback;
  guint source = 0;
};

namespace {

// Runs each time the listener's descriptor is readable. It always returns G_SOURCE_CONTINUE, so
// the watch stays for later starts even when a message is empty or undecodable, or the application
// is gone.
gboolean on_second_start(gint, GIOCondition, gpointer data) {
  auto& watch = *static_cast<SingleInstance::Watch*>(data);
  guarded_callback(
      [&] {
        const std::optional<std::string> text = watch.listener->receive();
        if (!text) return;
        const auto message = decode_instance_message(*text);
        const auto app = watch.app.lock();
        if (message && app) watch.callback(app, message->arguments, message->working_directory);
      },
      "single instance");
  return G_SOURCE_CONTINUE;
}

// An empty string when the current folder cannot be read, so the hand-over still goes out.
std::string working_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

}  // namespace

SingleInstance::SingleInstance(std::optional<platform::InstanceListener> listener)
    : listener_(std::move(listener)) {}

// Only the unique_ptr moves, so GLib's pointer to the Watch stays valid. The Watch's listener
// pointer must be repointed at this object's optional, because the old one is reset.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : listener_(std::move(other.listener_)), watch_(std::move(other.watch_)) {
  other.listener_.reset();
  if (watch_ && listener_) watch_->listener = &*listener_;
}

// Removing the source first keeps GLib from calling on_second_start with a Watch that is about to
// be freed.
SingleInstance::~SingleInstance() {
  if (watch_ && watch_->source != 0) g_source_remove(watch_->source);
}

void SingleInstance::listen(const std::shared_ptr<GtkDesktop>& app,
                            SingleInstanceCallback callback) {
  // Runs once at most, and only when a listener was opened.
  if (!listener_ || watch_) return;
  watch_ = std::make_unique<Watch>(Watch{&*listener_, app, std::move(callback)});
  watch_->source = g_unix_fd_add(listener_->descriptor(), G_IO_IN, on_second_start, watch_.get());
}

// Each attempt first offers the message and opens the listener only when nothing took it.
std::expected<SingleInstance, HandedOver> claim_single_instance(
    const std::string& identifier, const std::vector<std::string>& arguments) {
  const auto folder = platform::private_runtime_folder();
  if (!folder) return SingleInstance(std::nullopt);
  const std::filesystem::path socket = *folder / (identifier + ".sock");
  const std::string message = encode_instance_message({arguments, working_folder()});
  // Two starts at the same moment: the one that loses the bind asks again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto handed = platform::hand_over_to_instance(socket, message);
    // Another instance took the message, so this start has nothing more to do.
    if (handed && *handed == platform::HandOver::delivered) return std::unexpected(HandedOver{});
    // A socket of someone else, or an instance that does not answer, is left
    // alone: this start runs on by itself.
    if (!handed) return SingleInstance(std::nullopt);
    auto listener = platform::InstanceListener::open(socket);
    // A failed open means another start won the bind, so the loop goes around and offers the
    // message to it. After two rounds the start runs alone.
    if (listener) return SingleInstance(std::move(*listener));
  }
  return SingleInstance(std::nullopt);
}

}  // namespace talvo::desktop
