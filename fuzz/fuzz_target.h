#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// The libFuzzer entry point each target defines; the replay program calls it
// too, once per saved input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace talvo::fuzz {

inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void fail_check(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace talvo::fuzz

// A property every input must keep; a broken one aborts, which both libFuzzer
// and the replay count as a fault.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::talvo::fuzz::fail_check(#condition, __FILE__, __LINE__))
