#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform {

// The Unix socket through which a second start of the program hands its
// arguments to the running one. Only a peer of the same user is ever talked to.

enum class HandOver { delivered, no_instance };

// Connects to the running instance and sends the message: `delivered` once it
// confirmed receipt, `no_instance` when nobody listens. A listener of another
// user is refused with an error and gets nothing.
std::expected<HandOver, std::string> hand_over_to_instance(const std::filesystem::path& socket,
                                                           std::string_view message);

// The listening end, owned by the running instance; the socket file goes when
// the listener does.
class InstanceListener {
 public:
  InstanceListener(InstanceListener&& other) noexcept;
  InstanceListener& operator=(InstanceListener&& other) = delete;
  InstanceListener(const InstanceListener&) = delete;
  ~InstanceListener();

  // Readable when a second start is waiting (for the event loop to watch).
  int descriptor() const { return descriptor_; }

  // Takes one waiting connection: its message, or none when there was nobody,
  // the peer is another user, or it sent nothing readable in time.
  std::optional<std::string> receive();

  static std::expected<InstanceListener, std::string> open(const std::filesystem::path& socket);

 private:
  InstanceListener(int descriptor, std::filesystem::path path)
      : descriptor_(descriptor), path_(std::move(path)) {}
  int descriptor_ = -1;
  std::filesystem::path path_;
};

// Largest message taken from a second start.
inline constexpr std::size_t kInstanceMessageLimit = 1 << 20;

}  // namespace talvo::platform
