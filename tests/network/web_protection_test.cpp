/*
 * Checks the feature that switches a marked list of blocked domains into and out of a hosts file.
 * The pure text functions are driven by parameter tables. WebBlockFinder is fed the same texts cut
 * into pieces of every size from 1 to 64 bytes, to show that the piecewise search finds the same
 * block as the whole-text one. The WebProtection fixture points the hosts-file variable and
 * LOCALAPPDATA at a temporary folder. It then calls web_set_job and web_status end to end,
 * checking the file's bytes, the history entries, the folder's other files, the error texts for
 * unreadable or unwritable paths, and calls made from two threads at once.
 */
#include "network/web_protection.h"

#include <cerrno>
#include <filesystem>
#include <latch>
#include <optional>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/immutable_file.h"
#include "kit/temp_folder.h"
#include "network/hosts_file.h"
#include "network/web_block_finder.h"
#include "platform/base/os_error.h"
#include "platform/run/process_runner.h"
#include "store/history.h"

namespace talvo {
namespace {

// Exact text web_block_text() must give: a leading line feed, the start marker, six domain lines
// and the end marker, every line ending in LF. The switch-off cases remove that leading line feed
// along with the block. The six domain lines match the 6 carried by every WebStatus below.
const std::string kBlock =
    "\n"
    "# >>> TALVO-WEB-PROTECTION >>>\n"
    "0.0.0.0 malware.testcategory.com\n"
    "0.0.0.0 www.wicar.org\n"
    "0.0.0.0 phishing.example.com\n"
    "0.0.0.0 malware.example.com\n"
    "0.0.0.0 tracking.example.com\n"
    "0.0.0.0 ads.example.com\n"
    "# <<< TALVO-WEB-PROTECTION <<<\n";

// Host lines with a final line feed, one separated by a tab and one by spaces; the round trips
// expect them back byte for byte.
const std::string kUserLines = "127.0.0.1\tlocalhost\n::1 localhost ip6-localhost\n";

TEST(WebBlock, IsEightLinesAfterALineBreakAllEndingInLf) {
  EXPECT_EQ(web_block_text(), kBlock);
  // 30 bytes is the marker text alone, with no line feed, so the constants can also be found
  // inside a longer line.
  EXPECT_EQ(kWebBlockStart.size(), 30u);
  EXPECT_EQ(kWebBlockEnd.size(), 30u);
}

// One row of the switch tables: the input text and the whole text expected back.
struct TextCase {
  std::string name;
  std::string before;
  std::optional<std::string> after;  // none: nothing to write
};

// gtest prints a parameter through PrintTo, so failure messages show the case name instead of two
// whole files.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class SwitchOnText : public testing::TestWithParam<TextCase> {};

TEST_P(SwitchOnText, AppendsTheBlockOnce) {
  // text_with_web_block returns the whole new file text, or nullopt when the start marker is
  // already present.
  EXPECT_EQ(text_with_web_block(GetParam().before), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SwitchOnText,
    testing::Values(
        TextCase{"final_line_feed_gives_an_empty_line", kUserLines, kUserLines + kBlock},
        TextCase{"no_final_line_feed", "127.0.0.1 localhost", "127.0.0.1 localhost" + kBlock},
        TextCase{"crlf_lines_kept_block_in_lf", "a\r\nb\r\n", "a\r\nb\r\n" + kBlock},
        TextCase{"empty_file", "", kBlock},
        TextCase{"already_on", kUserLines + kBlock, std::nullopt},
        TextCase{"start_marker_alone_counts_as_on", "x # >>> TALVO-WEB-PROTECTION >>> y\n",
                 std::nullopt}),
    test::CaseName());

class SwitchOffText : public testing::TestWithParam<TextCase> {};

// text_without_web_block removes the first start marker, the single line feed just before it, and
// everything up to and including the end marker's line feed; nullopt means there was no complete
// block.
TEST_P(SwitchOffText, CutsTheFirstBlock) {
  EXPECT_EQ(text_without_web_block(GetParam().before), GetParam().after);
}

// End marker with its line feed, for building texts that hold an end marker outside kBlock.
const std::string kEnd = "# <<< TALVO-WEB-PROTECTION <<<\n";

// Traces of the rule: "a\n" + start marker + "mine\n" + kEnd gives "a", because the LF before the
// marker is taken. "a\n\n \n\t\n" + kBlock keeps every user blank line, since only kBlock's own
// leading LF goes. An end marker before the start is skipped and the second of two blocks stays. A
// start with no end after it, or an end only before the start, gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Texts, SwitchOffText,
    testing::Values(
        TextCase{"round_trip", kUserLines + kBlock, kUserLines},
        TextCase{"trailing_blank_lines_of_the_user_stay", "a\n\n \n\t\n" + kBlock, "a\n\n \n\t\n"},
        TextCase{"lines_after_the_end_marker_stay", "a\n" + kBlock + "10.0.0.1 nas\n\n",
                 "a\n10.0.0.1 nas\n\n"},
        TextCase{"lines_between_the_markers_go", "a\n# >>> TALVO-WEB-PROTECTION >>>\nmine\n" + kEnd,
                 "a"},
        TextCase{"stray_end_marker_before_the_block_stays", "a\n" + kEnd + "b\n" + kBlock,
                 "a\n" + kEnd + "b\n"},
        TextCase{"only_the_first_of_two_blocks", "a\n" + kBlock + "b\n" + kBlock,
                 "a\nb\n" + kBlock},
        TextCase{"crlf_lines_before_stay", "a\r\nb\r\n" + kBlock, "a\r\nb\r\n"},
        TextCase{"unicode_white_space_stays", "a\u00A0\u3000" + kBlock, "a\u00A0\u3000"},
        TextCase{"no_final_line_break_before", "a" + kBlock, "a"},
        TextCase{"end_marker_last_without_line_break", "a\n" + kBlock.substr(0, kBlock.size() - 1),
                 "a\n"},
        TextCase{"only_the_block", kBlock, ""}, TextCase{"no_block", kUserLines, std::nullopt},
        TextCase{"start_without_end", "a\n# >>> TALVO-WEB-PROTECTION >>>\n0.0.0.0 x\n",
                 std::nullopt},
        TextCase{"end_only_before_start", kEnd + "# >>> TALVO-WEB-PROTECTION >>>\n", std::nullopt}),
    test::CaseName());

// A file too large to hold is read piece by piece: wherever the pieces cut a
// marker or the line breaks around it, the same block is found.
TEST_P(SwitchOffText, FindsTheSameBlockWhereverThePiecesEnd) {
  const std::string& text = GetParam().before;
  const std::optional<std::string> whole = text_without_web_block(text);
  // A piece of 1 byte splits every marker at every byte; pieces longer than the 30-byte marker
  // also let a marker sit whole inside one piece or straddle two.
  for (std::size_t piece = 1; piece <= 64; ++piece) {
    // A fresh finder per piece size, since it carries what it has seen from one take to the next.
    WebBlockFinder finder;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::string_view part = std::string_view(text).substr(at, piece);
      finder.take({reinterpret_cast<const unsigned char*>(part.data()), part.size()});
    }
    std::optional<std::string> cut;
    // block() gives a byte range of the whole stream, from included and to excluded, so cutting it
    // out of text must equal the whole-text result, and no range must match nullopt.
    if (const std::optional<platform::ByteRange> block = finder.block()) {
      cut = text.substr(0, block->from) + text.substr(block->to);
    }
    EXPECT_EQ(cut, whole) << "pieces of " << piece;
    // holds_start follows the start marker alone, so it is true for start_without_end too, where
    // block() finds nothing.
    EXPECT_EQ(finder.holds_start(), text.find(kWebBlockStart) != std::string::npos) << piece;
    // Every text in this table is valid UTF-8, including the one with non-breaking and ideographic
    // spaces.
    EXPECT_TRUE(finder.valid_text()) << piece;
  }
}

// Bytes to feed in pieces, and the valid_text() result expected once all are taken.
struct PiecesText {
  std::string name;
  std::string bytes;
  bool valid;
};

void PrintTo(const PiecesText& c, std::ostream* out) {
  *out << c.name;
}

class TextInPieces : public testing::TestWithParam<PiecesText> {};

// A character cut by a piece's end is no fault; a byte that starts none, or a
// character the file's end cuts, is.
TEST_P(TextInPieces, IsUtf8AsAWhole) {
  // Pieces of 1 to 8 bytes split a four-byte character at each of its inner boundaries.
  for (std::size_t piece = 1; piece <= 8; ++piece) {
    WebBlockFinder finder;
    const std::string& bytes = GetParam().bytes;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::string_view part = std::string_view(bytes).substr(at, piece);
      finder.take({reinterpret_cast<const unsigned char*>(part.data()), part.size()});
    }
    EXPECT_EQ(finder.valid_text(), GetParam().valid) << "pieces of " << piece;
  }
}

// The four-byte character at the end stays valid at every piece size, even when its bytes arrive
// in separate takes. A lead byte with nothing after it at the file's end is invalid. A stray
// continuation byte, a byte that starts no character and an overlong form are invalid wherever the
// pieces cut.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextInPieces,
    testing::Values(PiecesText{"accents_and_emoji", "é à \u2019 \U0001F512 fin\n", true},
                    PiecesText{"four_byte_character_last", "a\U0001F512", true},
                    PiecesText{"stray_continuation_byte",
                               "a\x80"
                               "b",
                               false},
                    PiecesText{"byte_that_starts_nothing",
                               "a\xFF"
                               "b",
                               false},
                    PiecesText{"cut_by_the_end_of_the_file", "a\xC3", false},
                    PiecesText{"overlong_form",
                               "a\xC0\xAF"
                               "b",
                               false}),
    test::CaseName());

// hosts_file_path returns the variable's value while it is set and falls back to /etc/hosts once
// it is unset.
TEST(HostsFile, IsTheOneTheVariableNames) {
  {
    // The inner scope sets the variable only for these two lines; the ScopedEnvironment with
    // nullopt then keeps it unset for the fallback check.
    const test::ScopedEnvironment named("TALVO_HOSTS_FILE", "/srv/test/hosts");
    EXPECT_EQ(hosts_file_path(), "/srv/test/hosts");
  }
  const test::ScopedEnvironment unset("TALVO_HOSTS_FILE", std::nullopt);
  EXPECT_EQ(hosts_file_path(), "/etc/hosts");
}

// The hosts file and the data folder are the test's own.
class WebProtection : public testing::Test {
 protected:
  // history_load gives entries newest first, as the expectations below show, so titles run from
  // the latest change back to the first.
  std::vector<std::string> history_titles() const {
    std::vector<std::string> titles;
    for (const HistoryEvent& event : history_load()) titles.push_back(event.title);
    return titles;
  }

  std::string hosts_text() const { return test::read_file(hosts); }

  // Tests expect only "hosts" here, showing that a write leaves no temporary or backup file beside
  // it.
  std::vector<std::string> etc_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / "etc")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Members are built in declaration order, so the folder exists before hosts is written into it
  // and before the variables point at it; destruction runs in reverse, so the variables are
  // restored before root is destroyed.
  test::TempFolder root;
  std::filesystem::path hosts = root.write("etc/hosts", kUserLines);
  test::ScopedEnvironment hosts_variable{"TALVO_HOSTS_FILE", hosts.string()};
  // Points the data folder, and with it the history read by history_titles, into the temporary
  // folder.
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
};

TEST_F(WebProtection, OnThenOnAgainThenOff) {
  // Before any change the block is absent, so status is off; the count is 6 even then.
  EXPECT_EQ(web_status(), (WebStatus{false, 6}));

  // web_set_job returns the status after the change.
  EXPECT_EQ(web_set_job(true), (WebStatus{true, 6}));
  EXPECT_EQ(hosts_text(), kUserLines + kBlock);

  {
    // A second switch on has nothing to write: it succeeds on a file that
    // cannot be written.
    const test::ImmutableFile locked(hosts);
    // Succeeds only because no write is tried: the lock makes a write fail, as
    // AReadOnlyFileIsRefusedAndLeftAsItWas shows.
    EXPECT_EQ(web_set_job(true), (WebStatus{true, 6}));
  }
  EXPECT_EQ(hosts_text(), kUserLines + kBlock);

  EXPECT_EQ(web_set_job(false), (WebStatus{false, 6}));
  EXPECT_EQ(hosts_text(), kUserLines);  // byte for byte as before
  // Newest first: the switch off, then both switch-ons, so the second switch-on is logged although
  // it wrote nothing.
  EXPECT_EQ(history_titles(),
            (std::vector<std::string>{"Protection Web désactivée", "Protection Web activée",
                                      "Protection Web activée"}));
  // back() is the oldest entry, the first switch-on.
  EXPECT_EQ(history_load().back().detail,
            "Blocage des domaines malveillants via le fichier hosts.");
  EXPECT_EQ(history_load().front().detail, "Liste de blocage retirée du fichier hosts.");
  EXPECT_EQ(history_load().front().etype, "Actions");
  EXPECT_EQ(etc_names(), std::vector<std::string>{"hosts"});
}

// The lock shows that switching off a file without a block writes nothing, yet the history still
// gets one entry.
TEST_F(WebProtection, OffWithoutABlockWritesNothingButIsLogged) {
  const test::ImmutableFile locked(hosts);
  EXPECT_EQ(web_set_job(false), (WebStatus{false, 6}));
  EXPECT_EQ(hosts_text(), kUserLines);
  EXPECT_EQ(history_titles(), std::vector<std::string>{"Protection Web désactivée"});
}

// A start marker without an end is no block to cut but still counts as on, so switching off
// reports on and leaves every byte as it was.
TEST_F(WebProtection, AStartMarkerWithoutEndStaysOn) {
  const std::string text = kUserLines + "# >>> TALVO-WEB-PROTECTION >>>\n0.0.0.0 x\n";
  root.write("etc/hosts", text);
  EXPECT_EQ(web_set_job(false), (WebStatus{true, 6}));
  EXPECT_EQ(hosts_text(), text);
}

TEST_F(WebProtection, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  const test::ImmutableFile locked(hosts);
  // Without the immutable attribute the lock does not hold and the write would go through, so the
  // test is skipped.
  if (!locked.applied()) GTEST_SKIP() << "no immutable attribute on this file system";

  // EPERM from the failed write gives the rights text followed by the system error text.
  EXPECT_EQ(web_set_job(true),
            std::unexpected(std::string("Écriture du fichier hosts impossible (droits "
                                        "administrateur requis) : Opération non permise (os "
                                        "error 1)")));
  EXPECT_EQ(hosts_text(), kUserLines);
  EXPECT_EQ(etc_names(), std::vector<std::string>{"hosts"});
  // A refused change is not logged, and the status read afterwards is still off.
  EXPECT_TRUE(history_titles().empty());
  EXPECT_EQ(web_status(), (WebStatus{false, 6}));
}

// Only a refusal of rights asks for an administrator.
TEST(HostsFailureText, NamesTheTrueCauseOfAFailedWrite) {
  using platform::SystemFileFailure;
  using Kind = SystemFileFailure::Kind;
  const std::string rights =
      "Écriture du fichier hosts impossible (droits administrateur requis) : ";
  const std::string plain = "Écriture du fichier hosts impossible : ";
  const struct {
    int code;
    std::string prefix;
  } cases[] = {{EACCES, rights}, {EPERM, rights}, {ENOSPC, plain}, {EROFS, plain}, {EIO, plain}};
  for (const auto& c : cases) {
    // The failure's text is os_error_text of the same code, so each expected message is the prefix
    // followed by that text unchanged.
    const SystemFileFailure failure{Kind::write, platform::os_error_text(c.code), 0, c.code};
    EXPECT_EQ(hosts_failure_text(failure), c.prefix + failure.text) << c.code;
  }
}

// A missing hosts file fails both directions as a read error with the ENOENT text, creates no file
// and logs nothing.
TEST_F(WebProtection, AMissingFileIsAReadErrorAndNotCreated) {
  std::filesystem::remove(hosts);
  const std::string missing =
      "Lecture du fichier hosts impossible : Fichier ou dossier introuvable (os error 2)";
  EXPECT_EQ(web_set_job(true), std::unexpected(missing));
  EXPECT_EQ(web_set_job(false), std::unexpected(missing));
  EXPECT_FALSE(std::filesystem::exists(hosts));
  EXPECT_TRUE(history_titles().empty());
  // Unread is not "off".
  EXPECT_EQ(web_status(), std::unexpected(missing));
}

// A byte that is not UTF-8 makes status and switching off refuse the file, even though a full
// block is present, and the file keeps its bytes.
TEST_F(WebProtection, AFileThatIsNoUtf8TextIsNotTouched) {
  const std::string text = "127.0.0.1 caf\xE9\n" + kBlock;
  root.write("etc/hosts", text);
  const std::string not_text = "Le fichier hosts n’est pas un texte UTF-8 valide.";
  EXPECT_EQ(web_status(), std::unexpected(not_text));
  EXPECT_EQ(web_set_job(false), std::unexpected(not_text));
  EXPECT_EQ(hosts_text(), text);
}

// A FIFO at the hosts path must be refused with the EINVAL text for status and switching on,
// instead of an open that would wait for a writer.
TEST_F(WebProtection, AFifoInPlaceOfTheFileDoesNotHang) {
  std::filesystem::remove(hosts);
  const auto made = platform::run_process("mkfifo", {hosts.string()});
  ASSERT_TRUE(made && made->exit_code == 0);
  const std::string refused =
      "Lecture du fichier hosts impossible : Argument invalide (os error 22)";
  EXPECT_EQ(web_status(), std::unexpected(refused));
  EXPECT_EQ(web_set_job(true), std::unexpected(refused));
}

// A folder at the hosts path gives the EISDIR text for status and both switches, and it stays
// empty, so nothing is written into it.
TEST_F(WebProtection, AFolderInPlaceOfTheFileNamesTheHostsFile) {
  std::filesystem::remove(hosts);
  std::filesystem::create_directory(hosts);
  const std::string folder = "Lecture du fichier hosts impossible : Est un dossier (os error 21)";
  EXPECT_EQ(web_status(), std::unexpected(folder));
  EXPECT_EQ(web_set_job(true), std::unexpected(folder));
  EXPECT_EQ(web_set_job(false), std::unexpected(folder));
  EXPECT_TRUE(std::filesystem::is_empty(hosts));
}

// With the variable naming a symbolic link, both switches change the file the link points to and
// the link itself is kept.
TEST_F(WebProtection, ALinkStaysALink) {
  const std::filesystem::path real = root.write("real/hosts", kUserLines);
  const std::filesystem::path link = root / "etc/hosts-link";
  std::filesystem::create_symlink(real, link);
  const test::ScopedEnvironment to_link("TALVO_HOSTS_FILE", link.string());

  EXPECT_EQ(web_set_job(true), (WebStatus{true, 6}));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::read_file(real), kUserLines + kBlock);
  EXPECT_EQ(web_set_job(false), (WebStatus{false, 6}));
  EXPECT_EQ(test::read_file(real), kUserLines);
}

// About 50 MiB of CRLF lines with a last line lacking a line break: switching on must only append
// kBlock, and switching off must give back the exact original bytes.
TEST_F(WebProtection, AHugeFileKeepsEveryLine) {
  std::string text;
  text.reserve(50u << 20);
  // 50u << 20 is 52428800; lines are added until the size reaches it, so the text ends slightly
  // past that before the last line.
  for (unsigned i = 0; text.size() < (50u << 20); ++i) {
    text += "10." + std::to_string(i % 250) + ".0.1 host" + std::to_string(i) + ".lan\r\n";
  }
  text += "10.9.9.9 last.lan";  // no final line break
  root.write("etc/hosts", text);

  EXPECT_EQ(web_set_job(true), (WebStatus{true, 6}));
  const std::string on = hosts_text();
  // Equal size plus the prefix and suffix checks show the user's text was kept unchanged in front
  // of the block.
  EXPECT_EQ(on.size(), text.size() + kBlock.size());
  EXPECT_TRUE(on.starts_with(text) && on.ends_with(kBlock));

  EXPECT_EQ(web_set_job(false), (WebStatus{false, 6}));
  EXPECT_EQ(hosts_text(), text);
}

// Two threads released together both switch on: both report on and both are logged, yet the file
// holds one block and no extra file is left in etc.
TEST_F(WebProtection, TwoChangesAtOnceAddOneBlock) {
  // Each thread waits at the latch until both have arrived, so the two calls start as close
  // together as possible.
  std::latch start(2);
  std::expected<WebStatus, std::string> first, second;
  std::thread one([&] {
    start.arrive_and_wait();
    first = web_set_job(true);
  });
  std::thread two([&] {
    start.arrive_and_wait();
    second = web_set_job(true);
  });
  one.join();
  two.join();

  EXPECT_EQ(first, (WebStatus{true, 6}));
  EXPECT_EQ(second, (WebStatus{true, 6}));
  EXPECT_EQ(hosts_text(), kUserLines + kBlock);
  EXPECT_EQ(history_titles().size(), 2u);
  EXPECT_EQ(etc_names(), std::vector<std::string>{"hosts"});
}

// Twenty rounds of a switch-on and a switch-off racing each other: each call must succeed and the
// file must end as one of the two whole texts, never with a partial or doubled block.
TEST_F(WebProtection, OnAndOffAtOnceLeaveOneOfTheTwoStates) {
  root.write("etc/hosts", kUserLines + kBlock);
  for (int round = 0; round < 20; ++round) {
    std::latch start(2);
    std::thread on([&] {
      start.arrive_and_wait();
      EXPECT_TRUE(web_set_job(true));
    });
    std::thread off([&] {
      start.arrive_and_wait();
      EXPECT_TRUE(web_set_job(false));
    });
    on.join();
    off.join();
    const std::string text = hosts_text();
    EXPECT_TRUE(text == kUserLines || text == kUserLines + kBlock) << text;
  }
}

}  // namespace
}  // namespace talvo
