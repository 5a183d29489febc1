/*
 * Checks that a key file whose mode is not 0600 is still used as the key, is set to 0600, and that
 * this is reported once through the notice sink. It also checks that notices are dropped while no
 * sink is set. The notices are gathered in a global vector under a mutex. The fixture clears the
 * vector and installs the sink, and its destructor removes the sink so later tests record nothing.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quarantine/blob_cipher.h"
#include "quarantine/quarantine_key.h"
#include "quarantine/quarantine_notice.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

using std::filesystem::perms;
using test::read_file;

std::mutex notices_lock;
std::vector<std::string> notices;

// Appends under notices_lock, so calls from several threads cannot corrupt the vector.
void record_notice(std::string_view line) {
  const std::lock_guard lock(notices_lock);
  notices.emplace_back(line);
}

// Records what the quarantine tells the log while the test runs.
class KeyFileMode : public test::QuarantineTest, public testing::WithParamInterface<perms> {
 protected:
  KeyFileMode() {
    notices.clear();
    set_quarantine_notice_sink(record_notice);
  }
  ~KeyFileMode() override { set_quarantine_notice_sink(nullptr); }
};

TEST_P(KeyFileMode, IsNarrowedToTheOwnerAndLogged) {
  // 32 bytes, which are used as the raw key bytes.
  const std::string text = "0123456789abcdefghijklmnopqrstu~";
  std::filesystem::create_directories(data());
  std::ofstream(key_file()) << text;
  std::filesystem::permissions(key_file(), GetParam());

  const QuarantineEntry entry = quarantined("a.txt", "content");
  // symlink_status checks the key file itself and not a link target.
  EXPECT_EQ(std::filesystem::symlink_status(key_file()).permissions(), perms(0600));
  QuarantineKey key;
  std::ranges::copy(text, key.bytes.begin());
  // The blob opens with the key built from the file's bytes, so the existing key was used and not
  // replaced.
  EXPECT_EQ(open_blob(key, read_file(blob_of(entry))), "content");

  // Four octal digits: perms(0644) prints as "0644", and perms(0400) as "0400".
  const std::string mode = fmt::format("{:04o}", static_cast<unsigned>(GetParam()));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices.front(),
            "quarantaine : la clé quarantine.key avait les droits " + mode + ", ramenés à 0600");
  // Once narrowed, nothing more is said.
  EXPECT_TRUE(quarantine_restore_entry(entry.id));
  EXPECT_EQ(notices.size(), 1u);
}

// Every mode here differs from 0600. 0400 lacks owner write, so it also ends as 0600 and is
// reported.
INSTANTIATE_TEST_SUITE_P(QuarantineKey, KeyFileMode,
                         testing::Values(perms(0644), perms(0666), perms(0640), perms(0400)),
                         test::ModeName());

TEST(QuarantineNotice, WithoutASinkNothingIsSaid) {
  set_quarantine_notice_sink(nullptr);
  // This notice is sent with no sink, so it reaches nothing.
  quarantine_notice("dropped");
  set_quarantine_notice_sink(record_notice);
  // Cleared after the sink is set, so only what is said from here on is compared.
  notices.clear();
  quarantine_notice("kept");
  // The sink is removed again so later tests record nothing.
  set_quarantine_notice_sink(nullptr);
  EXPECT_EQ(notices, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace talvo
