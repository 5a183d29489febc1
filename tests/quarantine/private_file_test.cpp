#include "platform/files/private_file.h"

#include <gtest/gtest.h>

#include "quarantine_fixture.h"

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

using std::filesystem::perms;
using test::read_file;
using test::TempFolder;

perms permissions_of(const std::filesystem::path& path) {
  return std::filesystem::symlink_status(path).permissions();
}

TEST(PublishPrivateFile, CreatesOnceWithOwnerOnlyAccess) {
  TempFolder folder;
  const auto path = folder / "secret";
  EXPECT_EQ(publish_private_file(path, "first"), true);
  EXPECT_EQ(publish_private_file(path, "second"), false);
  EXPECT_EQ(read_file(path), "first");
  EXPECT_EQ(permissions_of(path), perms::owner_read | perms::owner_write);
  // Only the published name is left: no temporary beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(PublishPrivateFile, NeverWritesThroughALink) {
  TempFolder folder;
  const auto elsewhere = folder.write("elsewhere", "untouched");
  std::filesystem::create_symlink(elsewhere, folder / "secret");
  EXPECT_EQ(publish_private_file(folder / "secret", "key"), false);
  std::filesystem::create_symlink(folder / "missing-target", folder / "dangling");
  EXPECT_EQ(publish_private_file(folder / "dangling", "key"), false);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing-target"));
  EXPECT_EQ(read_file(elsewhere), "untouched");
}

TEST(ReadPrivateFile, MissingIsNothingAndALinkIsRefused) {
  TempFolder folder;
  EXPECT_EQ(read_private_file(folder / "missing").value(), std::nullopt);
  const auto file = folder.write("plain", "bytes");
  EXPECT_EQ(read_private_file(file).value(), "bytes");
  std::filesystem::create_symlink(file, folder / "link");
  EXPECT_FALSE(read_private_file(folder / "link"));
  EXPECT_FALSE(read_private_file(folder.path()));
}

TEST(WriteNewPrivateFile, RefusesAnyExistingName) {
  TempFolder folder;
  const auto path = folder / "blob";
  ASSERT_TRUE(write_new_private_file(path, "data"));
  EXPECT_EQ(permissions_of(path), perms::owner_read | perms::owner_write);
  EXPECT_EQ(test::error_of(write_new_private_file(path, "other")), "File exists (os error 17)");
  const auto elsewhere = folder.write("elsewhere", "untouched");
  std::filesystem::create_symlink(elsewhere, folder / "link");
  EXPECT_FALSE(write_new_private_file(folder / "link", "other"));
  EXPECT_EQ(read_file(path), "data");
  EXPECT_EQ(read_file(elsewhere), "untouched");
}

}  // namespace
}  // namespace talvo::platform
