#include "drives/drive_name.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

struct DriveCase {
  std::string_view text;
  std::optional<std::string> drive;
};

TEST(DriveLetterOf, ReadsWindowsFormsAndMountPoints) {
  const DriveCase cases[] = {
      {"e", "E"},
      {"E:", "E"},
      {"E:\\", "E"},
      {" e:\\ ", "E"},
      {"E:\\\\", "E"},
      {"E::", {}},
      {"EF", {}},
      {"1:", {}},
      {"", {}},
      {"é", {}},
      {"/media/key", "/media/key"},
      {"/media/key//", "/media/key"},
      {" /media/key/ ", "/media/key"},
      {"/", "/"},
      {"//", "/"},
      {"media/key", {}},
  };
  for (const DriveCase& c : cases) {
    EXPECT_EQ(drive_letter_of(c.text), c.drive) << "«" << c.text << "»";
  }
}

TEST(UsbKeyLabel, NamesTheKeyOrItsMount) {
  EXPECT_EQ(usb_key_label("E:\\", "PHOTOS"), "La clé « PHOTOS » (E:)");
  EXPECT_EQ(usb_key_label("E:\\", "  PHOTOS "), "La clé « PHOTOS » (E:)");
  EXPECT_EQ(usb_key_label("E:\\", "Périphérique USB"), "La clé E:");
  EXPECT_EQ(usb_key_label("E:\\", "   "), "La clé E:");
  EXPECT_EQ(usb_key_label("/media/key/", "PHOTOS"), "La clé « PHOTOS » (/media/key)");
}

}  // namespace
}  // namespace talvo
