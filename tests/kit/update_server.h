#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvo::test {

// What the server does with each request.
struct ServerReply {
  enum class Kind {
    answer,         // the status line and the body
    close_at_once,  // accepts and closes without a word
    hang,           // accepts and never answers
    endless_body,   // status 200 and `body_bytes` bytes of 'x', sent while the client reads
  };
  Kind kind = Kind::answer;
  int status = 200;
  std::string body{};
  std::uint64_t body_bytes = 0;
};

// A plain HTTP server on 127.0.0.1 (port chosen by the system) that plays the
// update service: it answers every request with the reply it was given and
// records each request line and the moment of each connection.
class UpdateServer {
 public:
  explicit UpdateServer(ServerReply reply);
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;
  ~UpdateServer();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>/api/v1"
  std::string base_address() const;
  void set_reply(ServerReply reply);
  // Closes the listener: later connections are refused.
  void stop();

  std::vector<std::string> request_lines() const;
  std::vector<std::chrono::steady_clock::time_point> connections() const;

 private:
  void serve();
  void handle(int connection);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  ServerReply reply_;
  std::vector<std::string> request_lines_{};
  std::vector<std::chrono::steady_clock::time_point> connections_{};
  std::thread thread_;
};

}  // namespace talvo::test
