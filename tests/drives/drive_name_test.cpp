/*
 * Table tests for reading drive text into a drive: Windows letters, mount points and the hex keys
 * made by `drive_key`, which must give back any mount point's exact bytes. They also cover how a
 * key is shown and how a USB key's label is worded.
 */
#include "drives/drive_name.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

struct DriveCase {
  std::string_view text;
  std::optional<std::string> drive;
};

TEST(DriveLetterOf, ReadsWindowsFormsAndMountPoints) {
  // Letters are trimmed and uppercased, and their trailing separators dropped. Mount points lose
  // trailing slashes but "/" stays. Relative paths are refused. In the hex cases, uppercase and
  // odd-length keys yield nothing.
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
      {"2f6d656469612f6b6579", "/media/key"},
      {"2f636166e9", "/caf\xe9"},
      {"2F6D", {}},
      {"2f6", {}},
      {"6d", {}},
  };
  for (const DriveCase& c : cases) {
    EXPECT_EQ(drive_letter_of(c.text), c.drive) << "«" << c.text << "»";
  }
}

TEST(DriveKey, GivesBackTheBytesOfAnyMountPoint) {
  // The mount points include invalid UTF-8, the replacement character's bytes, spaces, backslashes
  // and control bytes. Each one must round-trip through its key.
  for (const std::string& mount_point :
       {std::string("/"), std::string("/media/caf\xe9"), std::string("/media/caf\xef\xbf\xbd"),
        std::string("/m/a b\\c"), std::string("/m/\x01\xff")}) {
    const std::string key = drive_key(mount_point);
    EXPECT_EQ(mount_point_of_key(key), mount_point);
    EXPECT_EQ(drive_letter_of(key), mount_point);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // The two twins have distinct keys yet show as the same text. A string that is not a key is
  // shown as it stands.
  EXPECT_NE(drive_key("/media/caf\xe9"), drive_key("/media/caf\xef\xbf\xbd"));
  EXPECT_EQ(shown_drive(drive_key("/media/caf\xe9")), "/media/caf\xef\xbf\xbd");
  EXPECT_EQ(shown_drive("E:\\"), "E:\\");
}

TEST(UsbKeyLabel, NamesTheKeyOrItsMount) {
  // The label is trimmed. A blank label or the generic "Périphérique USB" leaves only the drive,
  // and the mount loses its trailing slash.
  EXPECT_EQ(usb_key_label("E:\\", "PHOTOS"), "La clé « PHOTOS » (E:)");
  EXPECT_EQ(usb_key_label("E:\\", "  PHOTOS "), "La clé « PHOTOS » (E:)");
  EXPECT_EQ(usb_key_label("E:\\", "Périphérique USB"), "La clé E:");
  EXPECT_EQ(usb_key_label("E:\\", "   "), "La clé E:");
  EXPECT_EQ(usb_key_label("/media/key/", "PHOTOS"), "La clé « PHOTOS » (/media/key)");
}

}  // namespace
}  // namespace talvo
