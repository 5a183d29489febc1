/*
 * Lists the graphics cards the platform reports as adapters for display. Names and drivers are
 * trimmed of white space, memory is converted to whole mebibytes, and a failed read becomes a
 * reason with a French prefix.
 */
#include "system/gpu_adapters.h"

#include "platform/base/unicode.h"
#include "platform/system/drm_cards.h"

namespace talvo {

GpuAdapter gpu_adapter_of(const platform::GraphicsCard& card) {
  GpuAdapter adapter{.name = std::string(platform::trim_white_space(card.name)),
                     .driver = std::string(platform::trim_white_space(card.driver)),
                     .vram_mb = std::nullopt};
  // Shifting by 20 divides by 1,048,576 and rounds down: 1,610,612,736 bytes give 1536. A card
  // with no memory figure keeps none instead of 0.
  if (card.memory_bytes) adapter.vram_mb = *card.memory_bytes >> 20;
  return adapter;
}

std::expected<std::vector<GpuAdapter>, std::string> list_gpus() {
  const std::expected<std::vector<platform::GraphicsCard>, std::string> cards =
      platform::list_graphics_cards();
  if (!cards) return std::unexpected("Cartes graphiques illisibles : " + cards.error());
  std::vector<GpuAdapter> adapters;
  for (const platform::GraphicsCard& card : *cards) adapters.push_back(gpu_adapter_of(card));
  return adapters;
}

}  // namespace talvo
