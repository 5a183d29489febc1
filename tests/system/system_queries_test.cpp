/*
 * Checks two system queries. The first counts active units through the service manager on the
 * session bus and reports an absent manager as an error. The second turns a raw adapter record
 * into a GpuAdapter with trimmed text and whole mebibytes. The last test only requires that
 * listing this machine's adapters succeeds.
 */
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/standin_systemd.h"
#include "system/gpu_adapters.h"
#include "system/running_services.h"

namespace talvo {
namespace {

TEST(RunningServices, CountTheActiveUnits) {
  const test::ScopedEnvironment system_bus("DBUS_SYSTEM_BUS_ADDRESS", test::session_bus_address());
  auto manager = test::StandinSystemd::start({{.name = "a.service", .active_state = "active"},
                                              {.name = "b.service", .active_state = "inactive"},
                                              {.name = "c.service", .active_state = "active"}});
  ASSERT_TRUE(manager) << manager.error();
  // Only units with active_state active are counted: a and c give 2.
  EXPECT_EQ(count_running_services(), 2u);
}

TEST(RunningServices, WithoutTheServiceManagerAreAFailureNotZero) {
  const test::ScopedEnvironment system_bus("DBUS_SYSTEM_BUS_ADDRESS", test::session_bus_address());
  // No StandinSystemd is started here, so nothing answers on the bus and the count comes back as
  // an error rather than 0.
  const auto count = count_running_services();
  ASSERT_FALSE(count);
  EXPECT_TRUE(count.error().starts_with(
      "Lecture des services impossible : systemd ne fonctionne pas sur ce système"))
      << count.error();
}

struct MemoryCase {
  std::string name;
  std::optional<std::uint64_t> bytes;
  std::optional<std::uint64_t> vram_mb;
};

class GpuMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(GpuMemory, IsMebibytesRoundedDownOrUntold) {
  // Spaces, tabs and newlines around the name and the driver are trimmed.
  const GpuAdapter adapter = gpu_adapter_of(
      {.name = " Carte \n", .driver = "\tamdgpu 6.1 ", .memory_bytes = GetParam().bytes});
  EXPECT_EQ(adapter,
            (GpuAdapter{.name = "Carte", .driver = "amdgpu 6.1", .vram_mb = GetParam().vram_mb}));
}

// 4293918720 bytes is exactly 4095 × 1048576, so 4095 MiB. 1048575 is one byte under a mebibyte
// and rounds down to 0. No size gives no vram_mb.
INSTANTIATE_TEST_SUITE_P(Cards, GpuMemory,
                         testing::Values(MemoryCase{"Almost4GiB", 4293918720, 4095},
                                         MemoryCase{"OneGiB", 1073741824, 1024},
                                         MemoryCase{"BelowOneMiB", 1048575, 0},
                                         MemoryCase{"Untold", std::nullopt, std::nullopt}),
                         test::CaseName());

TEST(GpuAdapters, ListWhatThisMachineHas) {
  const auto adapters = list_gpus();
  ASSERT_TRUE(adapters) << adapters.error();
}

}  // namespace
}  // namespace talvo
