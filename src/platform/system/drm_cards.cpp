/*
 * Lists the DRM graphics cards under a sysfs root and describes each one. list_graphics_cards
 * picks the cardN entries of class/drm, sorts them by number and hands each to card_of. card_of
 * reads the device's vendor, device and VRAM attributes, and asks driver_text for the bound driver
 * and its version. The name comes from libpci's id list through pci_name, with a numeric fallback.
 * Any card that cannot be read fails the whole listing, while a missing class/drm folder gives an
 * empty list.
 */
#include "platform/system/drm_cards.h"

extern "C" {
#include <pci/pci.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/folder_listing.h"
#include "platform/files/link_target.h"
#include "platform/files/sysfs_attribute.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Deleter so that pci_cleanup releases the libpci handle on every return path of pci_name.
struct PciFree {
  void operator()(pci_access* access) const { pci_cleanup(access); }
};

// Only pci_init sets the message handlers, and the name lookup needs none of
// the rest of it: they are set here. The error handler must not return; the
// lookup calls it only when memory runs out.
void quiet(char*, ...) {}
__attribute__((noreturn)) void out_of_memory(char*, ...) {
  std::abort();
}

// "0x10de" as a number.
std::optional<unsigned> hex_id(const std::optional<std::string>& text) {
  // No attribute value means no id. Otherwise "0x1234" loses its prefix and "1234" is read in base
  // 16.
  if (!text) return std::nullopt;
  std::string_view token = *text;
  if (token.starts_with("0x")) token.remove_prefix(2);
  return whole_number<unsigned>(token, 16);
}

bool is_card_name(std::string_view name) {
  // "card" alone fails the size check, and what follows "card" must read as a whole number:
  // "card1" passes with 1 as its number.
  return name.starts_with("card") && name.size() > 4 &&
         whole_number<unsigned>(name.substr(4)).has_value();
}

// The PCI name of vendor and device; none when the id list does not know them.
std::optional<std::string> pci_name(const fs::path& pci_ids, unsigned vendor, unsigned device) {
  // A fresh libpci handle is made for each lookup and released on return; when none can be
  // allocated, there is simply no name.
  std::unique_ptr<pci_access, PciFree> access(pci_alloc());
  if (!access) return std::nullopt;
  access->warning = quiet;
  access->debug = quiet;
  access->error = out_of_memory;
  // Copied because pci_set_name_list_path takes a non-const char*. An empty path leaves libpci on
  // its own list.
  std::string ids = pci_ids.native();
  if (!ids.empty()) pci_set_name_list_path(access.get(), ids.data(), 0);
  char name[512];
  // NO_NUMBERS makes the lookup return null for an unknown pair instead of printing the ids, so
  // card_of can use its own text; NO_HWDB keeps the lookup to the id list.
  const char* found = pci_lookup_name(
      access.get(), name, sizeof name,
      PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE | PCI_LOOKUP_NO_NUMBERS | PCI_LOOKUP_NO_HWDB,
      static_cast<int>(vendor), static_cast<int>(device));
  if (found == nullptr) return std::nullopt;
  return replace_invalid_utf8(found);
}

std::expected<std::string, std::string> driver_text(const GraphicsRoots& roots,
                                                    const fs::path& device) {
  const std::expected<std::string, int> bound = read_link(device / "driver");
  // A device with no driver link has no bound driver, which is shown as text, not as a failure.
  // Any other link error fails, naming the path.
  if (!bound && bound.error() == ENOENT) return std::string("aucun pilote");
  if (!bound) {
    return std::unexpected(fmt::format("{} : {}",
                                       replace_invalid_utf8((device / "driver").native()),
                                       os_error_text(bound.error())));
  }
  // The driver is the last part of the link target: ".../drivers/amdgpu" gives "amdgpu", which
  // also names its folder under module.
  const std::string driver = fs::path(*bound).filename().native();
  std::expected<std::optional<std::string>, std::string> version =
      read_sysfs_attribute(roots.sys / "module" / driver / "version");
  if (!version) return std::unexpected(version.error());
  // With no module version, the kernel release stands in. If that gives nothing too, the driver
  // name alone is returned.
  if (!*version) {
    version = read_sysfs_attribute(roots.proc / "sys" / "kernel" / "osrelease");
    if (!version) return std::unexpected(version.error());
  }
  const std::string name = replace_invalid_utf8(driver);
  return *version ? fmt::format("{} {}", name, **version) : name;
}

std::expected<GraphicsCard, std::string> card_of(const GraphicsRoots& roots,
                                                 const std::string& card) {
  const fs::path device = roots.sys / "class" / "drm" / card / "device";
  auto vendor = read_sysfs_attribute(device / "vendor");
  if (!vendor) return std::unexpected(vendor.error());
  auto model = read_sysfs_attribute(device / "device");
  if (!model) return std::unexpected(model.error());
  auto memory = read_sysfs_attribute(device / "mem_info_vram_total");
  if (!memory) return std::unexpected(memory.error());
  std::expected<std::string, std::string> driver = driver_text(roots, device);
  if (!driver) return std::unexpected(driver.error());

  // Every attribute and the driver are read before the card is built, so one failed read drops the
  // card and fails the listing.
  GraphicsCard found{.name = {}, .driver = std::move(*driver), .memory_bytes = std::nullopt};
  const std::optional<unsigned> vendor_id = hex_id(*vendor);
  const std::optional<unsigned> device_id = hex_id(*model);
  // When both ids read, the name is the PCI name, or "Carte graphique 1234:5678" when the list
  // lacks them. Otherwise it is built from the folder name, as in "Carte graphique card0".
  if (vendor_id && device_id) {
    found.name =
        pci_name(roots.pci_ids, *vendor_id, *device_id)
            .value_or(fmt::format("Carte graphique {:04x}:{:04x}", *vendor_id, *device_id));
  } else {
    found.name = fmt::format("Carte graphique {}", card);
  }
  // memory_bytes stays none when there is no mem_info_vram_total or its text is not a whole
  // number.
  if (*memory) found.memory_bytes = whole_number<std::uint64_t>(**memory);
  return found;
}

}  // namespace

std::expected<std::vector<GraphicsCard>, std::string> list_graphics_cards(
    const GraphicsRoots& roots) {
  std::error_code error;
  // A sysfs without a class folder counts as unreadable and is a failure; only the drm folder may
  // be absent.
  if (!fs::is_directory(roots.sys / "class", error)) {
    return std::unexpected(fmt::format("sysfs est illisible ({} absent)",
                                       replace_invalid_utf8((roots.sys / "class").native())));
  }
  std::vector<std::pair<unsigned, std::string>> cards;
  const std::expected<std::vector<FolderEntry>, int> listed =
      list_folder(roots.sys / "class" / "drm");
  // No class/drm folder means no card, so the result is an empty list.
  if (!listed && listed.error() == ENOENT) return std::vector<GraphicsCard>{};
  if (!listed) {
    return std::unexpected(fmt::format("{} : {}",
                                       replace_invalid_utf8((roots.sys / "class" / "drm").native()),
                                       os_error_text(listed.error())));
  }
  for (const FolderEntry& entry : *listed) {
    const std::string& name = entry.name;
    if (is_card_name(name)) cards.emplace_back(*whole_number<unsigned>(name.substr(4)), name);
  }
  // Pairs sort by number first, so card2 comes before card10, the reverse of a text sort.
  std::sort(cards.begin(), cards.end());
  std::vector<GraphicsCard> found;
  for (const auto& [number, card] : cards) {
    std::expected<GraphicsCard, std::string> one = card_of(roots, card);
    // One card that cannot be read fails the whole listing.
    if (!one) return std::unexpected(std::move(one.error()));
    found.push_back(std::move(*one));
  }
  return found;
}

// Uses the real /sys and /proc, and libpci's own id list.
std::expected<std::vector<GraphicsCard>, std::string> list_graphics_cards() {
  return list_graphics_cards(GraphicsRoots{});
}

}  // namespace talvo::platform
