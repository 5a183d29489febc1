/*
 * Lists video controllers by running kGpuListingScript and parsing each "name|driver|memory" line
 * into a GraphicsCard, in output order. Lines that parse_gpu_line refuses, including the empty
 * last piece of the output, are skipped.
 */
#include "windows/video_controllers.h"

#include "platform/base/unicode.h"
#include "windows/powershell.h"
#include "windows/script_output.h"

namespace talvo::windows {

const std::string_view kGpuListingScript =
    R"ps(Get-CimInstance Win32_VideoController | ForEach-Object { )ps"
    R"ps("$($_.Name)|$($_.DriverVersion)|$($_.AdapterRAM)" })ps";

std::optional<platform::GraphicsCard> parse_gpu_line(std::string_view line) {
  // The whole line is trimmed before splitting, so a carriage return never reaches the memory
  // field.
  const std::vector<std::string_view> pieces = split_at(platform::trim_white_space(line), "|");
  if (pieces.size() < 3 || platform::is_blank(pieces[0])) return std::nullopt;
  return platform::GraphicsCard{
      .name = std::string(platform::trim_white_space(pieces[0])),
      .driver = std::string(platform::trim_white_space(pieces[1])),
      .memory_bytes = parse_decimal_u64(platform::trim_white_space(pieces[2])),
  };
}

std::expected<std::vector<platform::GraphicsCard>, std::string> list_graphics_cards() {
  const platform::RunOutcome output = run_powershell(kGpuListingScript);
  if (!output) return std::unexpected(output.error());
  std::vector<platform::GraphicsCard> cards;
  for (const std::string_view line : output_lines(*output)) {
    if (std::optional<platform::GraphicsCard> card = parse_gpu_line(line)) {
      cards.push_back(std::move(*card));
    }
  }
  return cards;
}

}  // namespace talvo::windows
