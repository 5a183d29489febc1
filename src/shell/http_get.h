#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace talvo {

struct HttpAnswer {
  long status = 0;
  std::string body{};  // empty for a 404, whose body is not read
  // Why the body could not be read whole (cut off, too large, time-out);
  // empty when it was.
  std::string body_failure{};
};

struct HttpLimits {
  std::chrono::milliseconds time_limit = std::chrono::seconds(10);  // the whole request
  std::size_t body_limit = 1024 * 1024;
};

struct HttpFailure {
  bool no_client = false;  // the client itself could not be made
  std::string text{};      // the client's description
};

// One GET over http or https with the client's defaults (no redirects, the
// system's certificate store). Fails with the client's description when no
// answer came at all: the address is unusable, the connection or TLS failed,
// or the time ran out before the status line.
std::expected<HttpAnswer, HttpFailure> http_get(const std::string& address,
                                                const HttpLimits& limits);

}  // namespace talvo
