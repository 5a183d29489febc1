#include "system/gpu_adapters.h"

#include <string>

#include "platform/powershell.h"
#include "platform/unicode.h"
#include "system/script_output.h"

namespace talvo {

const std::string_view kGpuListingScript =
    R"ps(Get-CimInstance Win32_VideoController | ForEach-Object { )ps"
    R"ps("$($_.Name)|$($_.DriverVersion)|$($_.AdapterRAM)" })ps";

std::optional<GpuAdapter> parse_gpu_line(std::string_view line) {
  const std::vector<std::string_view> pieces = split_at(platform::trim_white_space(line), "|");
  if (pieces.size() < 3 || platform::is_blank(pieces[0])) return std::nullopt;
  const std::optional<std::uint64_t> bytes =
      parse_decimal_u64(platform::trim_white_space(pieces[2]));
  return GpuAdapter{
      .name = std::string(platform::trim_white_space(pieces[0])),
      .driver = std::string(platform::trim_white_space(pieces[1])),
      .vram_mb = bytes.value_or(0) >> 20,
  };
}

std::vector<GpuAdapter> list_gpus() {
  const platform::RunOutcome output = platform::run_powershell(kGpuListingScript);
  std::vector<GpuAdapter> adapters;
  for (const std::string_view line : output_lines(output ? *output : std::string_view())) {
    if (std::optional<GpuAdapter> adapter = parse_gpu_line(line)) {
      adapters.push_back(std::move(*adapter));
    }
  }
  return adapters;
}

}  // namespace talvo
