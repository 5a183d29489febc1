/*
 * Checks read_private_file. A missing file is a success holding no content; a plain file gives its
 * bytes; a link or a folder gives an error.
 */
#include "platform/files/private_file.h"

#include <gtest/gtest.h>

#include "quarantine_fixture.h"

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

using test::TempFolder;

TEST(ReadPrivateFile, MissingIsNothingAndALinkIsRefused) {
  TempFolder folder;
  // Missing is not an error: value() holds nullopt.
  EXPECT_EQ(read_private_file(folder / "missing").value(), std::nullopt);
  const auto file = folder.write("plain", "bytes");
  EXPECT_EQ(read_private_file(file).value(), "bytes");
  std::filesystem::create_symlink(file, folder / "link");
  EXPECT_FALSE(read_private_file(folder / "link"));
  // A folder is refused as well as a link.
  EXPECT_FALSE(read_private_file(folder.path()));
}

}  // namespace
}  // namespace talvo::platform
