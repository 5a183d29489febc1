#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/standin.h"
#include "system/gpu_adapters.h"
#include "system/running_services.h"

namespace talvo {
namespace {

struct CountCase {
  std::string name;
  test::StandinAnswer answer;
  std::uint32_t count;
};

class RunningServices : public testing::TestWithParam<CountCase> {};

TEST_P(RunningServices, ReadTheCountOrGiveZero) {
  test::Standin standin;
  standin.answer("powershell", GetParam().answer);
  EXPECT_EQ(count_running_services(), GetParam().count);
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), "(Get-Service | Where-Object {$_.Status -eq 'Running'}).Count");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RunningServices,
    testing::Values(CountCase{"Number", {.stdout_bytes = " 42 \r\n"}, 42},
                    CountCase{"Plus", {.stdout_bytes = "+7"}, 7},
                    CountCase{"Largest", {.stdout_bytes = "4294967295"}, 4294967295u},
                    CountCase{"Overflow", {.stdout_bytes = "4294967296"}, 0},
                    CountCase{"NotANumber", {.stdout_bytes = "quarante"}, 0},
                    CountCase{"Minus", {.stdout_bytes = "-3"}, 0},
                    CountCase{"TwoSigns", {.stdout_bytes = "++3"}, 0},
                    CountCase{"Empty", {.stdout_bytes = ""}, 0},
                    CountCase{"Failure", {.stdout_bytes = "42", .exit_code = 1}, 0}),
    test::CaseName());

std::string adapters_text(const std::vector<GpuAdapter>& adapters) {
  Json list = Json::array();
  for (const GpuAdapter& adapter : adapters) list.push_back(gpu_adapter_to_value(adapter));
  return to_compact_json(list);
}

TEST(GpuAdapters, ListsEveryReadableLineInOrder) {
  test::Standin standin;
  standin.answer("powershell",
                 {.stdout_bytes = "NVIDIA GeForce RTX 3060 |31.0.15.3623|4293918720\r\n"
                                  "Intel(R) UHD Graphics||\r\n"
                                  "|1.0|1024\r\n"
                                  "Seulement|deux\r\n"
                                  "Microsoft Basic Display Adapter|10.0|1073741824"});
  EXPECT_EQ(adapters_text(list_gpus()),
            R"([{"name":"NVIDIA GeForce RTX 3060","driver":"31.0.15.3623","vram_mb":4095},)"
            R"({"name":"Intel(R) UHD Graphics","driver":"","vram_mb":0},)"
            R"({"name":"Microsoft Basic Display Adapter","driver":"10.0","vram_mb":1024}])");
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), R"ps(Get-CimInstance Win32_VideoController | ForEach-Object { )ps"
                             R"ps("$($_.Name)|$($_.DriverVersion)|$($_.AdapterRAM)" })ps");
}

TEST(GpuAdapters, AreNoneWhenTheQueryFails) {
  test::Standin standin;
  standin.answer("powershell", {.stdout_bytes = "GPU|1|1", .exit_code = 1});
  EXPECT_TRUE(list_gpus().empty());
}

struct MemoryCase {
  std::string name;
  std::string piece;
  std::uint64_t vram_mb;
};

class GpuMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(GpuMemory, IsMebibytesRoundedDown) {
  const std::optional<GpuAdapter> adapter = parse_gpu_line("GPU|1.0|" + GetParam().piece);
  ASSERT_TRUE(adapter);
  EXPECT_EQ(adapter->vram_mb, GetParam().vram_mb);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, GpuMemory,
    testing::Values(MemoryCase{"Almost4GiB", "4293918720", 4095},
                    MemoryCase{"OneGiB", "1073741824", 1024},
                    MemoryCase{"BelowOneMiB", "1048575", 0},
                    MemoryCase{"Blanks", " 1073741824 ", 1024},
                    MemoryCase{"Plus", "+1073741824", 1024}, MemoryCase{"Empty", "", 0},
                    MemoryCase{"LoneSign", "+", 0}, MemoryCase{"Minus", "-1073741824", 0},
                    MemoryCase{"Largest", "18446744073709551615", 17592186044415},
                    MemoryCase{"Overflow", "18446744073709551616", 0},
                    MemoryCase{"Decimal", "1.5", 0}, MemoryCase{"ExtraPiece", "1048576|x", 1}),
    test::CaseName());

}  // namespace
}  // namespace talvo
