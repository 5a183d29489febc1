/*
 * Plays an HTTP service on loopback, one connection at a time on a background thread. serve polls
 * the listener, accepts a client and stamps its time; then handle reads up to the end of the
 * headers, records the request line and acts by the reply copied at the start of that connection.
 * Every wait polls in short steps and checks stopping_, so stop can join the thread before any
 * socket is closed under it. If the socket setup fails, port_ stays 0 and no thread runs.
 */
#include "kit/update_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace talvo::test {
namespace {

// Bounds how long stop waits for the serving thread to notice stopping_.
constexpr int kPollMs = 20;

// Waits until the descriptor can be read or the server stops.
bool wait_readable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, kPollMs);
    if (ready > 0) return true;
    // A signal interruption just polls again; any other poll error ends the wait as not readable.
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a client that has gone away give an error instead of raising SIGPIPE in
    // the test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string status_line(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " Test\r\n";
}

}  // namespace

UpdateServer::UpdateServer(ServerReply reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0, so bind takes any free port and getsockname reads back the one chosen.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // On failure no thread starts; a listener that was already opened is still closed by stop.
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

UpdateServer::~UpdateServer() {
  stop();
}

std::string UpdateServer::base_address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1";
}

void UpdateServer::set_reply(ServerReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

void UpdateServer::stop() {
  // The flag is set first so the thread's next poll turn ends; the listener is closed only after
  // the join, so the thread never polls a closed descriptor.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

std::vector<std::string> UpdateServer::request_lines() const {
  std::lock_guard lock(mutex_);
  return request_lines_;
}

std::vector<std::chrono::steady_clock::time_point> UpdateServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void UpdateServer::serve() {
  while (wait_readable(listener_, stopping_)) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(std::chrono::steady_clock::now());
    }
    handle(connection);
    ::close(connection);
  }
}

void UpdateServer::handle(int connection) {
  ServerReply reply;
  {
    std::lock_guard lock(mutex_);
    // A copy, so a set_reply made during a connection takes effect from the next one.
    reply = reply_;
  }
  // Returns before reading, so no request line is recorded for this kind.
  if (reply.kind == ServerReply::Kind::close_at_once) return;
  std::string request;
  char buffer[4096];
  // Reads only the headers; a request body is never read. If the wait ends because the server
  // stops, the partial text is still recorded.
  while (request.find("\r\n\r\n") == std::string::npos && wait_readable(connection, stopping_)) {
    const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
    if (count <= 0) return;
    request.append(buffer, static_cast<std::size_t>(count));
  }
  {
    std::lock_guard lock(mutex_);
    // When the text holds no CRLF, find gives npos and the whole text is kept.
    request_lines_.push_back(request.substr(0, request.find("\r\n")));
  }
  switch (reply.kind) {
    case ServerReply::Kind::hang:
      // Until the client gives up or the server stops.
      while (wait_readable(connection, stopping_)) {
        // Drains whatever the client sends until it closes or the server stops.
        if (::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
      }
      return;
    case ServerReply::Kind::endless_body: {
      if (!send_all(connection, status_line(200) + "Content-Type: application/json\r\n" +
                                    "Content-Length: " + std::to_string(reply.body_bytes) +
                                    "\r\n\r\n")) {
        return;
      }
      const std::string chunk(64 * 1024, 'x');
      // Sends in 64 KiB slices; for example, a body_bytes of 150000 goes out as 65536, 65536 and
      // 18928, and sending ends early if the server stops.
      for (std::uint64_t left = reply.body_bytes; left > 0 && !stopping_;) {
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        if (!send_all(connection, std::string_view(chunk).substr(0, size))) return;
        left -= size;
      }
      return;
    }
    case ServerReply::Kind::answer:
    case ServerReply::Kind::close_at_once:
      break;
  }
  send_all(connection, status_line(reply.status) + "Content-Type: application/json\r\n" +
                           "Content-Length: " + std::to_string(reply.body.size()) +
                           "\r\nConnection: close\r\n\r\n" + reply.body);
}

}  // namespace talvo::test
