#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/graphics_card.h"

namespace talvo::platform {

// Where the cards are described: sysfs, procfs (the kernel's release) and the
// PCI id list (empty: libpci's own).
struct GraphicsRoots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path proc = "/proc";
  std::filesystem::path pci_ids{};
};

// The DRM cards (class/drm/cardN) in number order: the PCI name of their
// device, their bound kernel driver with its module version (in-tree drivers
// carry the kernel's release), and mem_info_vram_total where the driver gives
// it. No card is the empty list; a sysfs that cannot be read is a failure.
std::expected<std::vector<GraphicsCard>, std::string> list_graphics_cards(
    const GraphicsRoots& roots);
std::expected<std::vector<GraphicsCard>, std::string> list_graphics_cards();

}  // namespace talvo::platform
