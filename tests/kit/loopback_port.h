#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace talvo::test {

// A TCP port of 127.0.0.1 that nobody listened on a moment ago (the system
// picks it), for a local service started right after.
std::expected<std::uint16_t, std::string> free_loopback_port();

}  // namespace talvo::test
