/*
 * Tests read_sysfs_attribute on a fake device folder built under a temporary folder. Each case
 * puts the "device/type" attribute there in one form, reads it back, and compares the result with
 * the expected value, absence or error. Text comes back as its first line with surrounding blanks
 * trimmed. A missing file, or a dangling link on the way to it, counts as no attribute. A folder,
 * a fifo, or a file where a folder should be gives an error text built from the path and the error
 * number. A live test reads a real block device's "dev" attribute where the machine has sysfs.
 */
#include "platform/files/sysfs_attribute.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// How the attribute stands in a device's sysfs folder.
enum class Form { text, missing, folder, fifo, file_on_the_way, dangling_link };

// One parameter row; PrintTo below makes gtest show a row by this name alone.
struct AttributeCase {
  std::string name;
  Form form;
  // value holds either the expected result (a string, or none for absent) or the expected error
  // number.
  std::string text;  // the file's bytes, for Form::text
  // The value; none for no such attribute; the error number of a failure.
  std::expected<std::optional<std::string>, int> value;
};

void PrintTo(const AttributeCase& c, std::ostream* out) {
  *out << c.name;
}

class SysfsAttribute : public testing::TestWithParam<AttributeCase> {
 protected:
  // "device/type" below a device's folder, as the block devices read it.
  fs::path place(Form form) {
    // The device folder exists in every form, so only the "device" component or the attribute
    // itself differs between cases.
    const fs::path device = folder / "sys/devices/pci0000:00/0000:00:17.0/block/sdb";
    fs::create_directories(device);
    const fs::path attribute = device / "device" / "type";
    switch (form) {
      case Form::text:
        // This relative path under folder names the same file as attribute.
        folder.write("sys/devices/pci0000:00/0000:00:17.0/block/sdb/device/type", GetParam().text);
        break;
      case Form::missing:
        break;
      case Form::folder:
        fs::create_directories(attribute);
        break;
      case Form::fifo:
        fs::create_directories(attribute.parent_path());
        EXPECT_EQ(::mkfifo(attribute.c_str(), 0644), 0);  // no writer: a read would block
        break;
      case Form::file_on_the_way:
        // "device" becomes a regular file, so resolving "device/type" crosses a non-folder and the
        // read is expected to fail with ENOTDIR.
        folder.write("sys/devices/pci0000:00/0000:00:17.0/block/sdb/device", "not a folder");
        break;
      case Form::dangling_link:
        // "device" becomes a link to a folder that does not exist, which the reader reports as no
        // attribute rather than as an error.
        fs::create_directory_symlink(device / "gone", device / "device");
        break;
    }
    return attribute;
  }

  test::TempFolder folder;
};

TEST_P(SysfsAttribute, GivesTheFirstLineTrimmedNoneOrTheReason) {
  const AttributeCase& c = GetParam();
  const fs::path attribute = place(c.form);
  const auto value = read_sysfs_attribute(attribute);
  if (c.value) {
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, *c.value);
  } else {
    // The error text is the attribute's path, then " : ", then os_error_text of the expected
    // number, e.g. ".../device/type : " followed by the EISDIR text.
    EXPECT_EQ(value, std::unexpected(attribute.string() + " : " + os_error_text(c.value.error())));
  }
}

using Value = std::optional<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Forms, SysfsAttribute,
    testing::Values(AttributeCase{"TrailingNewline", Form::text, "5\n", Value("5")},
                    AttributeCase{"NoFinalNewline", Form::text, "MMC", Value("MMC")},
                    AttributeCase{"BlanksAround", Form::text, " \t0x10de \n", Value("0x10de")},
                    AttributeCase{"CarriageReturn", Form::text, "SD\r\n", Value("SD")},
                    AttributeCase{"FirstLineOnly", Form::text, "first\nsecond\n", Value("first")},
                    AttributeCase{"InnerBlanksKept", Form::text, "two words\n", Value("two words")},
                    AttributeCase{"Empty", Form::text, "", Value("")},
                    AttributeCase{"OnlyANewline", Form::text, "\n", Value("")},
                    AttributeCase{"OnlyBlanks", Form::text, "  \t \n", Value("")},
                    AttributeCase{"Missing", Form::missing, "", Value()},
                    AttributeCase{"DanglingLinkOnTheWay", Form::dangling_link, "", Value()},
                    AttributeCase{"FolderInItsPlace", Form::folder, "", std::unexpected(EISDIR)},
                    AttributeCase{"FifoInItsPlace", Form::fifo, "", std::unexpected(EINVAL)},
                    AttributeCase{"FileOnTheWay", Form::file_on_the_way, "",
                                  std::unexpected(ENOTDIR)}),
    test::CaseName());

// This machine's own sysfs, where it has one.
TEST(SysfsAttributeLive, ReadsABlockDevicesNumbers) {
  std::error_code error;
  // The error_code overload sets error instead of throwing when /sys/class/block is absent.
  fs::directory_iterator devices("/sys/class/block", error);
  // Skips when there is no such folder or it is empty, so the test only needs real sysfs where it
  // exists.
  if (error || devices == fs::directory_iterator()) GTEST_SKIP() << "no block device in sysfs";
  // Each block device's "dev" attribute holds its device numbers, written with a colon between
  // them.
  const auto numbers = read_sysfs_attribute(devices->path() / "dev");
  ASSERT_TRUE(numbers) << numbers.error();
  // The read must succeed and the attribute must also be present, not just the call return without
  // error.
  ASSERT_TRUE(*numbers);
  EXPECT_NE((*numbers)->find(':'), std::string::npos) << **numbers;
}

}  // namespace
}  // namespace talvo::platform
