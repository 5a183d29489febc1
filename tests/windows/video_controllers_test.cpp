// The Windows graphics backend against a stand-in PowerShell.
#include "windows/video_controllers.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/standin.h"

namespace talvo::windows {
namespace {

using platform::GraphicsCard;

TEST(VideoControllers, ListsEveryReadableLineInOrder) {
  test::Standin standin;
  standin.answer("powershell",
                 {.stdout_bytes = "NVIDIA GeForce RTX 3060 |31.0.15.3623|4293918720\r\n"
                                  "Intel(R) UHD Graphics||\r\n"
                                  "|1.0|1024\r\n"
                                  "Seulement|deux\r\n"
                                  "Microsoft Basic Display Adapter|10.0|1073741824"});
  // Pieces split at a single '|' and the name is trimmed. Blank memory gives nullopt, a line with
  // an empty name or only two pieces is skipped, and a last line without CRLF is still read.
  EXPECT_EQ(list_graphics_cards(), (std::vector<GraphicsCard>{
                                       {"NVIDIA GeForce RTX 3060", "31.0.15.3623", 4293918720},
                                       {"Intel(R) UHD Graphics", "", std::nullopt},
                                       {"Microsoft Basic Display Adapter", "10.0", 1073741824},
                                   }));
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  // The query prints name, driver version and adapter memory joined by '|', one controller per
  // line.
  EXPECT_EQ(calls[0].back(), R"ps(Get-CimInstance Win32_VideoController | ForEach-Object { )ps"
                             R"ps("$($_.Name)|$($_.DriverVersion)|$($_.AdapterRAM)" })ps");
}

TEST(VideoControllers, AFailedQueryIsAFailure) {
  test::Standin standin;
  standin.answer("powershell", {.stdout_bytes = "GPU|1|1", .stderr_bytes = "CIM", .exit_code = 1});
  // A nonzero exit gives the stderr text as the error and ignores the readable line on stdout.
  EXPECT_EQ(list_graphics_cards(), std::unexpected(std::string("CIM")));
}

struct MemoryCase {
  std::string name;
  std::string piece;
  std::optional<std::uint64_t> bytes;
};

class VideoMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(VideoMemory, IsADecimalByteCountOrUntold) {
  // The name and version are fixed, so only the third piece varies from case to case.
  const std::optional<GraphicsCard> card = parse_gpu_line("GPU|1.0|" + GetParam().piece);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->memory_bytes, GetParam().bytes);
}

// Memory is trimmed and accepts one leading '+'. A minus sign, a fraction or anything past
// 18446744073709551615 (2^64 - 1) is untold. A fourth piece after another '|' is ignored.
INSTANTIATE_TEST_SUITE_P(
    Pieces, VideoMemory,
    testing::Values(
        MemoryCase{"OneGiB", "1073741824", 1073741824},
        MemoryCase{"Blanks", " 1073741824 ", 1073741824},
        MemoryCase{"Plus", "+1073741824", 1073741824}, MemoryCase{"Empty", "", std::nullopt},
        MemoryCase{"LoneSign", "+", std::nullopt}, MemoryCase{"Minus", "-1073741824", std::nullopt},
        MemoryCase{"Largest", "18446744073709551615", 18446744073709551615u},
        MemoryCase{"Overflow", "18446744073709551616", std::nullopt},
        MemoryCase{"Decimal", "1.5", std::nullopt}, MemoryCase{"ExtraPiece", "1048576|x", 1048576}),
    test::CaseName());

TEST(VideoControllerLines, WithoutThreePiecesOrANameAreNoCard) {
  // A line with only two pieces gives no card.
  EXPECT_EQ(parse_gpu_line("Seulement|deux"), std::nullopt);
  // A name that is blank after trimming gives no card, even with valid version and memory.
  EXPECT_EQ(parse_gpu_line(" |1.0|1024"), std::nullopt);
}

}  // namespace
}  // namespace talvo::windows
