/*
 * Carries one message from a second start of the program to the running one over a Unix stream
 * socket. The sender writes the whole message, shuts its writing side and waits for a one-byte
 * receipt. The listener reads to that end within the size limit and sends the receipt only when
 * the whole message arrived. Both ends refuse a peer of another user.
 */
#include "platform/ipc/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/os_error.h"

namespace talvo::platform {
namespace {

// kReplyWaitMs is how long the sender waits for the receipt; kReadWaitMs applies to each piece the
// listener reads and starts again for every piece.
constexpr int kReplyWaitMs = 10'000;
constexpr int kReadWaitMs = 2'000;
constexpr char kReceipt = '1';

// Closes the descriptor it holds unless release() handed it on, so every early return below closes
// its socket.
class SocketDescriptor {
 public:
  explicit SocketDescriptor(int fd) : fd_(fd) {}
  SocketDescriptor(const SocketDescriptor&) = delete;
  SocketDescriptor& operator=(const SocketDescriptor&) = delete;
  ~SocketDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socket.native();
  // sun_path must hold the path and its terminating null, so a path of sizeof sun_path bytes or
  // more is refused; the copy below includes the null.
  if (text.size() >= sizeof address.sun_path) {
    return std::unexpected(text + " : chemin de socket trop long");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // SO_PEERCRED gives the peer's credentials from when the connection was made; when they can't be
  // read, the peer is refused.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

// Waits until the descriptor can be read; false on time-out or error.
bool wait_readable(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a peer that has closed into an error instead of SIGPIPE; a
    // zero count is treated as failure so the loop can't spin.
    const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Everything up to the peer's end of writing; none past the limit or the wait.
std::optional<std::string> read_to_end(int fd) {
  std::string message;
  char buffer[4096];
  for (;;) {
    if (!wait_readable(fd, kReadWaitMs)) return std::nullopt;
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return message;
    message.append(buffer, static_cast<std::size_t>(count));
    if (message.size() > kInstanceMessageLimit) return std::nullopt;
  }
}

}  // namespace

std::expected<HandOver, std::string> hand_over_to_instance(const std::filesystem::path& socket,
                                                           std::string_view message) {
  const auto address = socket_address(socket);
  if (!address) return std::unexpected(address.error());
  SocketDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(last_os_error_text());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // ENOENT means there is no socket file and ECONNREFUSED means a file with nobody listening;
    // both mean no running instance.
    if (errno == ENOENT || errno == ECONNREFUSED) return HandOver::no_instance;
    return std::unexpected(socket.string() + " : " + last_os_error_text());
  }
  if (!peer_is_same_user(fd.get())) {
    return std::unexpected(socket.string() + " : instance d’un autre utilisateur refusée");
  }
  // Shutting the writing side makes the listener's recv return 0, which is how read_to_end knows
  // the message has ended.
  if (!send_all(fd.get(), message) || ::shutdown(fd.get(), SHUT_WR) != 0) {
    return std::unexpected(socket.string() + " : " + last_os_error_text());
  }
  char receipt = 0;
  if (!wait_readable(fd.get(), kReplyWaitMs) || ::recv(fd.get(), &receipt, 1, 0) != 1 ||
      receipt != kReceipt) {
    return std::unexpected(socket.string() + " : l’instance en cours n’a pas répondu");
  }
  return HandOver::delivered;
}

std::expected<InstanceListener, std::string> InstanceListener::open(
    const std::filesystem::path& socket) {
  const auto address = socket_address(socket);
  if (!address) return std::unexpected(address.error());
  // The listener is non-blocking, so receive's accept4 returns at once with no peer when nobody is
  // waiting.
  SocketDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return std::unexpected(last_os_error_text());
  const auto* raw = reinterpret_cast<const sockaddr*>(&*address);
  if (::bind(fd.get(), raw, sizeof *address) != 0) {
    if (errno != EADDRINUSE) return std::unexpected(socket.string() + " : " + last_os_error_text());
    // A file is in the way: a stale socket unless someone answers on it.
    SocketDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.get() >= 0 && ::connect(probe.get(), raw, sizeof *address) == 0) {
      return std::unexpected(socket.string() + " : une autre instance écoute déjà");
    }
    ::unlink(socket.c_str());
    if (::bind(fd.get(), raw, sizeof *address) != 0) {
      return std::unexpected(socket.string() + " : " + last_os_error_text());
    }
  }
  if (::listen(fd.get(), 8) != 0)
    return std::unexpected(socket.string() + " : " + last_os_error_text());
  return InstanceListener(fd.release(), socket);
}

InstanceListener::InstanceListener(InstanceListener&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

InstanceListener::~InstanceListener() {
  // A moved-from listener holds -1, so it neither closes nor removes the file its new owner still
  // uses.
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  ::unlink(path_.c_str());
}

std::optional<std::string> InstanceListener::receive() {
  SocketDescriptor peer(::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC));
  if (peer.get() < 0 || !peer_is_same_user(peer.get())) return std::nullopt;
  std::optional<std::string> message = read_to_end(peer.get());
  // The receipt is sent only after a whole message within the limit; otherwise the sender's wait
  // for it fails and it reports no reply.
  if (message) send_all(peer.get(), std::string_view(&kReceipt, 1));
  return message;
}

}  // namespace talvo::platform
