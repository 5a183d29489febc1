// `cmake --install` of this build into a fresh prefix, as a user installs the
// program: the program, its menu entry and its icons.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "kit/temp_folder.h"
#include "platform/run/process_runner.h"
#include "platform/xdg/desktop_entry.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Reads four bytes starting at `at` as one unsigned big-endian number: 00 00 00 30 gives 48. The
// caller must make sure `at + 4` is within `bytes`.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The install runs once for the whole suite into one temporary prefix, and every test reads that
// same tree.
class Installation : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created here and deleted in `TearDownTestSuite`: `prefix()` dereferences it, so it is only
    // usable between the two.
    folder = new test::TempFolder();
    const auto installed = platform::run_process(
        TALVO_CMAKE_COMMAND, {"--install", TALVO_BUILD_FOLDER, "--prefix", prefix().string()});
    ASSERT_TRUE(installed) << installed.error();
    ASSERT_EQ(installed->exit_code, 0) << installed->standard_output << installed->standard_error;
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  // A blank in the prefix, so that the entry must quote the program's path.
  static fs::path prefix() { return *folder / "mon préfixe"; }
  // The menu entry's path inside the prefix.
  static fs::path entry() { return prefix() / "share/applications/talvo.desktop"; }

  static inline test::TempFolder* folder = nullptr;
};

TEST_F(Installation, PutsTheProgramInBin) {
  const fs::path program = prefix() / "bin/talvo";
  ASSERT_TRUE(fs::is_regular_file(program));
  // The installed program must be executable by its owner and the same size as the program the
  // build made.
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::file_size(program), fs::file_size(TALVO_PROGRAM_PATH));
}

TEST_F(Installation, ItsMenuEntryStartsTheInstalledProgramAndIsValid) {
  const auto read = platform::DesktopEntry::read(test::read_file(entry()));
  ASSERT_TRUE(read) << read.error();
  // The entry's command must split into exactly one argument, the installed path, even though the
  // prefix contains a blank.
  EXPECT_EQ(read->exec_arguments(), std::vector<std::string>{(prefix() / "bin/talvo").string()});
  EXPECT_EQ(read->launch_refusal(), std::nullopt);
  EXPECT_EQ(read->text("Categories"), "System;Security;");
  EXPECT_EQ(read->text("Name"), "TALVO Antivirus");
  EXPECT_EQ(read->text("Icon"), "talvo");

  // The validator must exit with 0 and print nothing at all, so a warning alone fails the test.
  const auto checked = platform::run_process("desktop-file-validate", {entry().string()});
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->exit_code, 0) << checked->standard_output << checked->standard_error;
  EXPECT_EQ(checked->standard_output + checked->standard_error, "");
}

TEST_F(Installation, ItsIconsComeInEveryThemeSize) {
  // For each hicolor size the PNG is checked: 8 signature bytes, "IHDR" at offset 12, then width
  // and height as big-endian numbers at offsets 16 and 20. This is why at least 24 bytes are
  // required.
  for (const std::uint32_t size : {48u, 128u, 256u}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::string png =
        test::read_file(prefix() / "share/icons/hicolor" / name / "apps/talvo.png");
    ASSERT_GE(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
    EXPECT_EQ(big_endian(png, 16), size) << name;
    EXPECT_EQ(big_endian(png, 20), size) << name;
  }
  const std::string svg = test::read_file(prefix() / "share/icons/hicolor/scalable/apps/talvo.svg");
  EXPECT_TRUE(svg.starts_with("<svg ")) << svg;
}

// What `cmake --install` wrote is what its manifest lists: a user removes
// the program with `xargs rm < install_manifest.txt`.
TEST_F(Installation, ItsManifestListsEveryInstalledFile) {
  std::set<std::string> installed;
  // Every file under the prefix is collected; folders are not listed in the manifest.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix())) {
    if (!entry.is_directory()) installed.insert(entry.path().string());
  }
  std::set<std::string> listed;
  std::istringstream manifest(
      test::read_file(fs::path(TALVO_BUILD_FOLDER) / "install_manifest.txt"));
  // One path per line; blank lines are ignored.
  for (std::string line; std::getline(manifest, line);) {
    if (!line.empty()) listed.insert(line);
  }
  // Set equality fails in both directions: an installed file missing from the manifest, or a
  // listed file that was never installed.
  EXPECT_EQ(listed, installed);
  EXPECT_TRUE(listed.contains(entry().string()));
}

}  // namespace
}  // namespace talvo
