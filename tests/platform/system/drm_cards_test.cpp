// Graphics cards read from a sysfs fixture laid out as the kernel lays it out:
// class/drm/cardN folders whose device link leads to the PCI device.
#include "platform/system/drm_cards.h"

#include <gtest/gtest.h>

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Vendor lines start at the left edge, device lines after one tab, a subsystem line after two. A
// card's name is its vendor text, a blank, then its device text: vendor 10de and device 2504 give
// the 10de line's text followed by the 2504 line's. The two-tab line does not name card1.
constexpr std::string_view kPciIds =
    "# pci.ids, cut down\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t73ff  Navi 23 [Radeon RX 6600/6600 XT/6600M]\n"
    "10de  NVIDIA Corporation\n"
    "\t2504  GA106 [GeForce RTX 3060 Lite Hash Rate]\n"
    "\t\t1462 397d  GeForce RTX 3060\n";

class GraphicsFixture : public testing::Test {
 protected:
  GraphicsFixture() {
    root.write("pci.ids", kPciIds);
    // The kernel release is the driver text's second word when the driver has no module version:
    // card0 expects its driver name followed by 6.1.0-18-amd64.
    root.write("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    pci_card("card0", "0000:03:00.0", "0x1002\n", "0x73ff\n", "amdgpu");
    // Only card0 has this attribute, so only its memory is set; every other card expects nullopt.
    root.write("sys/devices/pci0000:00/0000:03:00.0/mem_info_vram_total", "8589934592\n");
    pci_card("card1", "0000:01:00.0", "0x10de\n", "0x2504\n", "nvidia");
    // A module version replaces the kernel release, so card1 expects its driver name followed by
    // 535.104.05.
    root.write("sys/module/nvidia/version", "535.104.05\n");
    // Values without newline, ids absent from pci.ids and no driver link: the name falls back to
    // 'Carte graphique 1234:1111', the ids without 0x, and the driver text to 'aucun pilote'. As
    // card10 it sorts after card2, so the order is by number, not by text.
    pci_card("card10", "0000:05:00.0", "0x1234", "0x1111", "");
    // A card on no PCI bus, and what is no card.
    const fs::path platform_card = root / "sys/devices/platform/simple-framebuffer.0";
    fs::create_directories(platform_card);
    link_driver(platform_card, "simpledrm");
    card_folder("card2", platform_card);
    // A connector folder, a render node and a plain file share the drm folder, but none is a cardN
    // name, so none is listed.
    fs::create_directories(root / "sys/class/drm/card0-HDMI-A-1");
    fs::create_directories(root / "sys/class/drm/renderD128");
    root.write("sys/class/drm/version", "drm 1.1.0 20060810\n");
  }

  // The driver link's target ends in the driver name; the target is made under sys/bus/pci/drivers
  // even for the platform device.
  void link_driver(const fs::path& device, const std::string& driver) {
    const fs::path drivers = root / "sys/bus/pci/drivers" / driver;
    fs::create_directories(drivers);
    fs::create_directory_symlink(drivers, device / "driver");
  }

  void card_folder(const std::string& card, const fs::path& device) {
    const fs::path folder = root / "sys/class/drm" / card;
    fs::create_directories(folder);
    // The device link is how the card folder reaches the device's attributes.
    fs::create_directory_symlink(device, folder / "device");
  }

  // Writes the vendor and device files, links a driver only when one is named, then adds the card
  // folder.
  void pci_card(const std::string& card, const std::string& address, std::string_view vendor,
                std::string_view device, const std::string& driver) {
    const fs::path folder = root / "sys/devices/pci0000:00" / address;
    root.write("sys/devices/pci0000:00/" + address + "/vendor", vendor);
    root.write("sys/devices/pci0000:00/" + address + "/device", device);
    if (!driver.empty()) link_driver(folder, driver);
    card_folder(card, folder);
  }

  GraphicsRoots roots() const {
    // Points every lookup at the temp tree instead of the machine's.
    return {.sys = root / "sys", .proc = root / "proc", .pci_ids = root / "pci.ids"};
  }

  test::TempFolder root;
};

// The expected order is card0, card1, card2, card10; the constructor shows where each field comes
// from.
TEST_F(GraphicsFixture, ListsTheCardsInNumberOrderWithNameDriverAndMemory) {
  EXPECT_EQ(list_graphics_cards(roots()),
            (std::vector<GraphicsCard>{
                {"Advanced Micro Devices, Inc. [AMD/ATI] Navi 23 [Radeon RX 6600/6600 XT/6600M]",
                 "amdgpu 6.1.0-18-amd64", 8'589'934'592},
                {"NVIDIA Corporation GA106 [GeForce RTX 3060 Lite Hash Rate]", "nvidia 535.104.05",
                 std::nullopt},
                {"Carte graphique card2", "simpledrm 6.1.0-18-amd64", std::nullopt},
                {"Carte graphique 1234:1111", "aucun pilote", std::nullopt},
            }));
}

TEST_F(GraphicsFixture, NoDrmFolderIsNoCard) {
  // No class/drm folder means no cards, not a failure.
  fs::remove_all(root / "sys/class/drm");
  EXPECT_EQ(list_graphics_cards(roots()), std::vector<GraphicsCard>{});
}

TEST_F(GraphicsFixture, ASysfsWithoutClassesCannotBeRead) {
  // Without sys/class, sysfs itself counts as unreadable, and the error names that path.
  fs::remove_all(root / "sys/class");
  EXPECT_EQ(list_graphics_cards(roots()),
            std::unexpected("sysfs est illisible (" + (root / "sys/class").string() + " absent)"));
}

TEST_F(GraphicsFixture, AnUnreadableAttributeIsAFailure) {
  fs::remove(root / "sys/devices/pci0000:00/0000:01:00.0/device");
  // The device attribute becomes a folder, so reading it fails, and the whole listing fails,
  // naming the path through card1's device link.
  fs::create_directories(root / "sys/devices/pci0000:00/0000:01:00.0/device");
  EXPECT_EQ(list_graphics_cards(roots()),
            std::unexpected((root / "sys/class/drm/card1/device/device").string() +
                            " : Est un dossier (os error 21)"));
}

// A laptop's two cards, laid out as its kernel shows them: the integrated one
// has no memory of its own, and the discrete one's driver is a module with a
// version. Its connectors and render node are no cards.
TEST(GraphicsOnALaptop, ListsBothCards) {
  // Same layout built inline: both cards have drivers, and neither has a memory attribute.
  const test::TempFolder root;
  root.write("pci.ids",
             "8086  Intel Corporation\n"
             "\t46a6  Alder Lake-P GT2 [Iris Xe Graphics]\n"
             "10de  NVIDIA Corporation\n"
             "\t25a2  GA107M [GeForce RTX 3050 Mobile]\n");
  root.write("proc/sys/kernel/osrelease", "6.1.0-27-amd64\n");
  const auto card = [&](const std::string& name, const std::string& address,
                        std::string_view vendor, std::string_view device,
                        const std::string& driver) {
    const fs::path folder = root / "sys/devices/pci0000:00" / address;
    root.write("sys/devices/pci0000:00/" + address + "/vendor", vendor);
    root.write("sys/devices/pci0000:00/" + address + "/device", device);
    fs::create_directories(root / "sys/bus/pci/drivers" / driver);
    fs::create_directory_symlink(root / "sys/bus/pci/drivers" / driver, folder / "driver");
    fs::create_directories(root / "sys/class/drm" / name);
    fs::create_directory_symlink(folder, root / "sys/class/drm" / name / "device");
  };
  // i915 has no module version in this tree, so its driver text ends in the kernel release.
  card("card0", "0000:00:02.0", "0x8086\n", "0x46a6\n", "i915");
  card("card1", "0000:01:00.0", "0x10de\n", "0x25a2\n", "nvidia");
  root.write("sys/module/nvidia/version", "525.147.05\n");
  // A connector and a render node next to the cards, to be left out.
  fs::create_directories(root / "sys/class/drm/card0-eDP-1");
  fs::create_directories(root / "sys/class/drm/renderD128");
  EXPECT_EQ(list_graphics_cards(
                {.sys = root / "sys", .proc = root / "proc", .pci_ids = root / "pci.ids"}),
            (std::vector<GraphicsCard>{
                {"Intel Corporation Alder Lake-P GT2 [Iris Xe Graphics]", "i915 6.1.0-27-amd64",
                 std::nullopt},
                {"NVIDIA Corporation GA107M [GeForce RTX 3050 Mobile]", "nvidia 525.147.05",
                 std::nullopt},
            }));
}

// This machine's own cards, where it has any.
TEST(GraphicsOnThisMachine, EveryCardHasANameAndADriverText) {
  // With no roots given, it reads the machine itself.
  const auto cards = list_graphics_cards();
  ASSERT_TRUE(cards) << cards.error();
  // A machine with no DRM card is a skip, not a pass of the checks below.
  if (cards->empty()) GTEST_SKIP() << "this machine shows no DRM card in /sys/class/drm";
  for (const GraphicsCard& card : *cards) {
    EXPECT_FALSE(card.name.empty());
    EXPECT_FALSE(card.driver.empty()) << card.name;
  }
}

}  // namespace
}  // namespace talvo::platform
