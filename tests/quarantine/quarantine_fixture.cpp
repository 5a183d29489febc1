/*
 * Plants user files under a temporary root, lists what the quarantine leaves on disk and
 * quarantines a file in one step for the quarantine tests. blob_names and files_outside_vault
 * return sorted lists, so a test can take a snapshot before an operation and compare it with one
 * taken after by plain equality. sha256_hex and ModeName are free helpers for comparing large
 * contents and for naming cases of file modes.
 */
#include "quarantine_fixture.h"

#include <algorithm>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/base/hex_text.h"
#include "quarantine/quarantine_store.h"

namespace talvo::test {

std::filesystem::path QuarantineTest::user_file(std::string_view name,
                                                std::string_view bytes) const {
  return root_.write(std::string("files/") + std::string(name), bytes);
}

std::vector<std::string> QuarantineTest::blob_names() const {
  std::vector<std::string> names;
  // Passing error_code makes a vault folder that does not exist yet give an empty list instead of
  // throwing.
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(vault(), error)) {
    // Only .qbin files count, so index.json and anything else in the vault are left out.
    if (item.path().extension() == ".qbin") names.push_back(item.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

std::vector<std::string> QuarantineTest::files_outside_vault() const {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root_.path())) {
    // Only files directly in the vault are skipped, so the key file, the data folder and the user
    // files are all listed.
    if (!item.is_regular_file() || item.path().parent_path() == vault()) continue;
    // Each item is "path=content", so a changed content shows up as a difference, not only a
    // changed set of names.
    found.push_back(item.path().string() + "=" + read_file(item.path()));
  }
  std::ranges::sort(found);
  return found;
}

QuarantineEntry QuarantineTest::quarantined(std::string_view name, std::string_view bytes) const {
  // The threat "EICAR-Test" and level "Critique" are fixed; some tests expect exactly this threat
  // back from the index.
  auto entry = quarantine_add(user_file(name, bytes), "EICAR-Test", "Critique");
  EXPECT_TRUE(entry) << entry.error();
  // A default entry lets the test go on after the recorded failure.
  return entry.value_or(QuarantineEntry{});
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return platform::to_hex_lower(std::span<const std::uint8_t>(digest, length));
}

std::string ModeName::operator()(const testing::TestParamInfo<std::filesystem::perms>& info) const {
  // {:04o} pads to four octal digits, so owner read and write alone gives "Mode0600".
  return fmt::format("Mode{:04o}", static_cast<unsigned>(info.param));
}

}  // namespace talvo::test
