// The memory of processes this test starts, read as ps reads it: the exact
// resident count (statm, VmRSS), not stat's estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "kit/case_name.h"
#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/loop_disk.h"
#include "kit/temp_folder.h"
#include "platform/proc/process_table.h"

namespace talvo::platform {
namespace {

struct MemoryCase {
  std::string name;
  std::vector<std::string> command;  // /bin/sh and its arguments
  std::uint64_t at_least_kib;        // the program is ready once it holds this much
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
  *out << c.name;
}

std::optional<std::uint64_t> ps_resident_kib(int pid) {
  const auto output = test::run_shell("ps -o rss= -p " + std::to_string(pid));
  if (!output) return std::nullopt;
  return std::stoull(*output);
}

std::optional<std::uint64_t> our_resident_bytes(int pid) {
  for (const ProcessInfo& process : list_processes()) {
    if (process.pid == static_cast<std::uint32_t>(pid)) return process.resident_bytes;
  }
  return std::nullopt;
}

class MemoryAgreesWithPs : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryAgreesWithPs, ForAProgramThatHoldsItsMemory) {
  const test::TempFolder folder;
  auto child = test::ChildProcess::start("/bin/sh", GetParam().command, folder / "out");
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(test::eventually(
      [&] { return ps_resident_kib(child->pid()).value_or(0) >= GetParam().at_least_kib; }));
  // The shell may still be settling its own pages: the two readings must
  // meet, which an approximate counter a few percent off never does.
  std::optional<std::uint64_t> ps;
  std::optional<std::uint64_t> ours;
  EXPECT_TRUE(test::eventually([&] {
    ps = ps_resident_kib(child->pid());
    ours = our_resident_bytes(child->pid());
    return ps && ours && *ours == *ps * 1024;
  })) << (ours ? *ours : 0)
      << " bytes against ps's " << (ps ? *ps : 0) << " KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Disagreements, MemoryAgreesWithPs,
    testing::Values(MemoryCase{"Sleeping", {"-c", "sleep 1000"}, 1},
                    MemoryCase{"HoldingEightMegabytes",
                               {"-c", "a=$(head -c 8000000 /dev/zero | tr '\\000' x); sleep 1000"},
                               8000}),
    test::CaseName());

}  // namespace
}  // namespace talvo::platform
