// Archive and mail members matched with the built-in rules: every format the
// settings name, the hostile archives, and what a scan of the file reports
// and quarantines. The parts of mail have their own cases (mail_parts_test).

#include "engine/member_scan.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container_scan.h"
#include "engine/compiled_rules.h"
#include "engine/detections.h"
#include "engine/scan_driver.h"
#include "engine/scan_engine.h"
#include "engine/scan_threads.h"
#include "kit/archive_maker.h"
#include "kit/case_name.h"
#include "kit/sample_text.h"
#include "kit/scoped_settings.h"
#include "kit/temp_folder.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "sample_mail.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFormat;
using test::ArchiveMember;
using test::base64;
using test::bytes_of;
using test::eicar_text;
using test::found_member;
using test::kBoth;
using test::kSmallMemberCap;
using test::make_archive;
using test::message;
using test::noise;
using test::noise_then_eicar;
using test::scan_container;
using test::zip_of;

// ---- every format ---------------------------------------------------------

struct FormatCase {
  std::string name;
  ArchiveFormat format;
  std::string member;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

// Fixture for the six formats that keep member names; each case builds its own archive, so the
// suite holds no shared state between cases.
class ArchiveFormats : public testing::TestWithParam<FormatCase> {};

// One clean member and one EICAR member go in, so exactly one detection must come back, and it
// must name the infected member rather than the archive.
TEST_P(ArchiveFormats, AnInfectedMemberIsFoundAndNamed) {
  const FormatCase& c = GetParam();
  const std::string archive =
      make_archive(c.format, {{"lisez-moi.txt", "bonjour"}, {"eicar.com", eicar_text()}});
  const MemberFindings findings = scan_container(c.name, archive);
  ASSERT_EQ(findings.detections.size(), 1u);
  EXPECT_EQ(findings.detections[0].rule, "EICAR_Test_File");
  EXPECT_EQ(findings.detections[0].member, c.member);
  // The description quotes the member between « and » with a space on each side, so a plain
  // substring search on that quoted form is enough to check it.
  EXPECT_NE(findings.detections[0].description.find("« " + c.member + " »"), std::string::npos);
  // threat_name turns the detection into the form the quarantine index also stores (see the last
  // test): "Test dans « eicar.com »" for a member named eicar.com.
  EXPECT_EQ(threat_name(findings.detections[0]), "Test dans « " + c.member + " »");
  EXPECT_EQ(findings.unscanned, 0u);
}

// A lone compressed stream holds one content: the first member alone.
class CompressedStreams : public testing::TestWithParam<FormatCase> {};

// A bare stream stores no member name, so only one content is given and the expected member is the
// fixed label "contenu décompressé", not "eicar.com".
TEST_P(CompressedStreams, TheDecompressedContentIsMatched) {
  const FormatCase& c = GetParam();
  const MemberFindings findings =
      scan_container(c.name, make_archive(c.format, {{"eicar.com", eicar_text()}}));
  EXPECT_EQ(found_member(findings), c.member);
  EXPECT_EQ(findings.unscanned, 0u);
}

// All six container formats report the name stored in the archive, the same "eicar.com" whether
// the tar is plain or wrapped in gzip, bzip2 or xz.
INSTANTIATE_TEST_SUITE_P(Members, ArchiveFormats,
                         testing::Values(FormatCase{"Zip", ArchiveFormat::zip, "eicar.com"},
                                         FormatCase{"SevenZip", ArchiveFormat::seven_zip,
                                                    "eicar.com"},
                                         FormatCase{"Tar", ArchiveFormat::tar, "eicar.com"},
                                         FormatCase{"TarGz", ArchiveFormat::tar_gz, "eicar.com"},
                                         FormatCase{"TarBz2", ArchiveFormat::tar_bz2, "eicar.com"},
                                         FormatCase{"TarXz", ArchiveFormat::tar_xz, "eicar.com"}),
                         test::CaseName());

// The three bare streams all report the same label, since none of them carries a name for its
// single content.
INSTANTIATE_TEST_SUITE_P(
    Streams, CompressedStreams,
    testing::Values(FormatCase{"Gzip", ArchiveFormat::gzip, "contenu décompressé"},
                    FormatCase{"Bzip2", ArchiveFormat::bzip2, "contenu décompressé"},
                    FormatCase{"Xz", ArchiveFormat::xz, "contenu décompressé"}),
    test::CaseName());

// An archive is known by its bytes: ZIP bytes named x.bin are a ZIP, and text named faux.zip is
// not. Mail is looser: a header with only Subject counts in Courrier.EML but not in notes.txt,
// while a MIME-Version field makes it mail under any name. Each kind is also dropped when its half
// of the scope is off.
TEST(ContainerKinds, OnlyTheFirstBytesAndTheScopeDecide) {
  const std::string zip = zip_of({{"a.txt", "a"}});
  EXPECT_EQ(container_kind("x.bin", bytes_of(zip), kBoth), ContainerKind::zip);
  EXPECT_EQ(container_kind("x.zip", bytes_of(zip), {.archives = false, .mail = true}),
            ContainerKind::none);
  EXPECT_EQ(container_kind("faux.zip", bytes_of("pas une archive"), kBoth), ContainerKind::none);
  EXPECT_EQ(container_kind("Courrier.EML", bytes_of("Subject: x\n\ncorps"), kBoth),
            ContainerKind::mail);
  // A line starting with "From " and no extension on the name, the separator of an mbox file, is
  // enough for mail when the mail scope is on.
  EXPECT_EQ(container_kind("Inbox", bytes_of("From a@b Mon Jan  1 00:00:00 2024\n"), kBoth),
            ContainerKind::mail);
  EXPECT_EQ(container_kind("Inbox", bytes_of("From a@b Mon Jan  1 00:00:00 2024\n"),
                           {.archives = true, .mail = false}),
            ContainerKind::none);
  EXPECT_EQ(container_kind("notes.txt", bytes_of("Subject: x\n\ncorps"), kBoth),
            ContainerKind::none);
  EXPECT_EQ(container_kind("notes.txt", bytes_of("Subject: x\nMIME-Version: 1.0\n\ncorps"), kBoth),
            ContainerKind::mail);
}

// A message is told by its header fields, up to the blank line that ends them.
struct MimeStartCase {
  // Printed case name only; the bytes themselves never appear in gtest output.
  std::string name;
  // The bytes handed to starts_as_mime_message, headers first as in a message file.
  std::string head;
  // Expected verdict: true only when a MIME field appears before the blank line.
  bool mail;
};

// gtest finds this overload by argument-dependent lookup and prints it instead of a byte dump when
// a case fails.
void PrintTo(const MimeStartCase& c, std::ostream* out) {
  *out << c.name;
}

class MimeStarts : public testing::TestWithParam<MimeStartCase> {};

TEST_P(MimeStarts, HeaderFieldsWithAMimeFieldUpToABlankLine) {
  EXPECT_EQ(starts_as_mime_message(bytes_of(GetParam().head)), GetParam().mail);
}

// Accepted are CRLF, lone CR and a folded field that continues on a tab-led line, and the field
// name is matched case-insensitively ("content-type"). Rejected are a header with no MIME field,
// one never closed by a blank line, prose before the fields, a continuation line with no field
// above it, a blank inside the name, an empty name and empty input.
INSTANTIATE_TEST_SUITE_P(
    Table, MimeStarts,
    testing::Values(
        MimeStartCase{"ContentType", "Content-Type: text/plain\n\ncorps", true},
        MimeStartCase{"MimeVersionLast", "From: a@b\nTo: c@d\nMIME-Version: 1.0\n\n", true},
        MimeStartCase{"CrLf", "Subject: x\r\ncontent-type: text/plain\r\n\r\ncorps", true},
        MimeStartCase{"LoneCr", "Subject: x\rcontent-type: text/plain\r\rcorps", true},
        MimeStartCase{"FoldedField", "Content-Type: multipart/mixed;\n\tboundary=\"b\"\n\n", true},
        MimeStartCase{"NoMimeField", "From: a@b\nSubject: x\n\ncorps", false},
        MimeStartCase{"NoBlankLine", "Content-Type: text/plain\ncorps sans fin", false},
        MimeStartCase{"ProseFirst", "Bonjour,\nContent-Type: text/plain\n\n", false},
        MimeStartCase{"FoldBeforeAnyField", " Content-Type: text/plain\n\n", false},
        MimeStartCase{"BlankInTheName", "Content Type: text/plain\n\n", false},
        MimeStartCase{"EmptyName", ": text/plain\n\n", false}, MimeStartCase{"Empty", "", false}),
    test::CaseName());

// A self-extracting archive: any program in front of a ZIP.
struct ZipEndCase {
  // Printed case name.
  std::string name;
  // A generator run inside the test, so each case builds its bytes only when it runs, not at suite
  // instantiation.
  std::function<std::string()> bytes;
  // Expected result of ends_as_zip for those bytes.
  bool zip;
};

void PrintTo(const ZipEndCase& c, std::ostream* out) {
  *out << c.name;
}

class ZipEnds : public testing::TestWithParam<ZipEndCase> {};

TEST_P(ZipEnds, ACentralDirectoryRightBeforeTheEndRecordCloses) {
  const std::string bytes = GetParam().bytes();
  MemberRoom room;
  // The bytes are wrapped as an in-memory source; a fresh MemberRoom is passed for each call.
  EXPECT_EQ(ends_as_zip(ContainerSource::in_memory(bytes_of(bytes)), room), GetParam().zip);
}

// A program header of "MZ" then 3000 random bytes, put in front of a ZIP as a self-extracting
// installer does, so the ZIP can only be found from its end.
std::string stub() {
  return "MZ" + noise(3000);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipEnds,
    testing::Values(ZipEndCase{"PlainZip",
                               [] {
                                 return zip_of({{"a.txt", "a"}});
                               },
                               true},
                    ZipEndCase{"StubInFront",
                               [] {
                                 return stub() + zip_of({{"a.txt", "a"}});
                               },
                               true},
                    ZipEndCase{"WithAComment",
                               [] {
                                 std::string zip = zip_of({{"a.txt", "a"}});
                                 // The last two bytes of the ZIP end record hold the comment
                                 // length, little-endian; setting the low byte to 5 and appending
                                 // the 5 bytes of "notes" makes the comment reach exactly the end
                                 // of the file.
                                 zip[zip.size() - 2] = 5;  // the comment's length
                                 return stub() + zip + "notes";
                               },
                               true},
                    ZipEndCase{"BytesAfterTheEnd",
                               [] {
                                 // One byte past an end record with an empty comment means the
                                 // record no longer closes the file, so it is refused.
                                 return stub() + zip_of({{"a.txt", "a"}}) + "x";
                               },
                               false},
                    ZipEndCase{"EndRecordAlone",
                               [] {
                                 // An end record written by hand after the stub, with no central
                                 // directory from zip_of in front of it, must not pass for a ZIP.
                                 return stub() + std::string("PK\x05\x06", 4) +
                                        std::string("\0\0\0\0\1\0\1\0\x2e\0\0\0\0\0\0\0\0\0", 18);
                               },
                               false},
                    ZipEndCase{"AnEndRecordInTheComment",
                               [] {
                                 // A record inside the comment whose own comment
                                 // does not reach the end: the real one counts.
                                 const std::string fake = std::string("PK\x05\x06", 4) +
                                                          std::string(16, '\0') +
                                                          std::string("\x09\0", 2);
                                 std::string zip = zip_of({{"a.txt", "a"}});
                                 // The fake is 4 + 16 + 2 = 22 bytes, so 22 + 3 = 25 makes the
                                 // real comment cover the fake record and "fin" exactly. The fake
                                 // claims a 9-byte comment with only 3 bytes after it, and the
                                 // expected true shows the real record is the one taken.
                                 zip[zip.size() - 2] = static_cast<char>(fake.size() + 3);
                                 return stub() + zip + fake + "fin";
                               },
                               true},
                    ZipEndCase{"EmptyZip", [] { return zip_of({}); }, false},
                    ZipEndCase{"Noise", [] { return noise(100 * 1024); }, false},
                    ZipEndCase{"Short", [] { return std::string("PK"); }, false}),
    test::CaseName());

// ---- hostile archives -----------------------------------------------------

struct HostileCase {
  std::string name;
  // A generator, so large archives are only built when their case runs.
  std::function<std::string()> archive;
  std::string found;  // the member named by the detection; empty: none
  // Members expected to be counted as left unscanned for the whole file.
  std::uint64_t unscanned;
  // Left empty, the default limits apply; cases that shrink one limit set only that field.
  MemberLimits limits = {};
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

// Wraps the EICAR zip depth - 1 times, naming each wrapper by letter. For depth 3 the loop makes
// c.zip then b.zip, giving the path "b.zip → c.zip → eicar.com"; depth 4 adds d.zip innermost. A
// depth of 1 or less leaves the single zip.
std::string nested(int depth) {
  std::string inner = zip_of({{"eicar.com", eicar_text()}});
  for (int level = depth - 1; level > 0; --level) {
    inner = zip_of({{std::string(1, static_cast<char>('a' + level)) + ".zip", inner}});
  }
  return inner;
}

// Builds exactly count members: count - 1 empty ones named f1 and up, then EICAR last in
// dernier.com, stored uncompressed. With count 101 and a limit of 100, the test text is the 101st
// member.
std::string many_members(std::size_t count) {
  std::vector<ArchiveMember> members;
  for (std::size_t index = 1; index < count; ++index) {
    members.push_back({"f" + std::to_string(index), ""});
  }
  members.push_back({"dernier.com", eicar_text()});
  return zip_of(std::move(members), {.store = true});
}

// Keeps the first half of the bytes, so the tail of the archive, and with it the end of its last
// members, is gone.
std::string cut(std::string bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// The eight bytes a RAR5 file begins with, so the RAR5 reader is the one chosen.
std::string rar5_signature() {
  return std::string("Rar!\x1A\x07\x01\x00", 8);
}

// Bytes after which libarchive's RAR5 reader finds no block at all.
std::string rar5_garbage() {
  return std::string(
      "\x6d\xaa\xd9\xbc\x69\xb6\x88\xd3\x0a\xa6\xef\xa4\xeb\xe8\x4e\xb4\xde\xff\xab\xa9\xf9"
      "\x33\x37\x0d\x3d\x19\xca\x1d\x1e\xf1\x96\x36\xc9\x7f\x08\x37\x34\xc4\x72\x51\xb4\x80"
      "\x06\x8c\xd5\xef\xef\x51\xdf\x2b",
      50);
}

class HostileArchives : public testing::TestWithParam<HostileCase> {};

// Every case is named hostile.zip, even RAR and gzip bytes, so the reader is picked from the
// content. found is the member named by the detection, empty when nothing is found.
TEST_P(HostileArchives, NeitherRunAwayNorCountedClean) {
  const HostileCase& c = GetParam();
  const MemberFindings findings = scan_container("hostile.zip", c.archive(), c.limits);
  EXPECT_EQ(found_member(findings), c.found);
  EXPECT_EQ(findings.unscanned, c.unscanned);
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, HostileArchives,
    testing::Values(
        // 32 MiB of zeros in a few kilobytes: stopped once past 100 times its size.
        HostileCase{"RatioBomb",
                    [] {
                      // 32u << 20 is 33,554,432 bytes of zeros, which compress to a few kilobytes
                      // and so pass the 100-to-1 ratio long before the member after them is
                      // reached.
                      return zip_of({{"zeros.bin", std::string(32u << 20, '\0')},
                                     {"eicar.com", eicar_text()}});
                    },
                    "", 1},
        // What may be decoded for one file, made small here to stay quick.
        HostileCase{"SizeBomb",
                    [] {
                      // Two stored members of 700 KiB decode to 1400 KiB, past the 1 MiB budget
                      // during the second, so the EICAR member after them is never matched and one
                      // member is counted unscanned.
                      return zip_of({{"un.bin", noise(700 * 1024)},
                                     {"deux.bin", noise(700 * 1024)},
                                     {"eicar.com", eicar_text()}},
                                    {.store = true});
                    },
                    "",
                    1,
                    {.decoded_bytes = 1024 * 1024}},
        HostileCase{"NestedThreeDeep", [] { return nested(3); }, "b.zip → c.zip → eicar.com", 0},
        HostileCase{"NestedFourDeep", [] { return nested(4); }, "", 1},
        HostileCase{"MemberNamedToClimbOut",
                    [] {
                      // A name that climbs out of the folder is still matched and reported exactly
                      // as stored.
                      return zip_of({{"../x", eicar_text()}});
                    },
                    "../x", 0},
        HostileCase{"EncryptedMember",
                    [] {
                      // A member encrypted with a passphrase cannot be read, so it is counted
                      // unscanned rather than taken as clean.
                      return zip_of({{"eicar.com", eicar_text()}}, {.passphrase = "secret"});
                    },
                    "", 1},
        HostileCase{"TruncatedZip",
                    [] {
                      return cut(zip_of({{"a.bin", noise(64 * 1024)}, {"eicar.com", eicar_text()}},
                                        {.store = true}));
                    },
                    "", 1},
        HostileCase{"TruncatedTarGz",
                    [] {
                      return cut(
                          make_archive(ArchiveFormat::tar_gz,
                                       {{"a.bin", noise(64 * 1024)}, {"eicar.com", eicar_text()}}));
                    },
                    "", 1},
        // What may be counted for one file, made small here to stay quick.
        HostileCase{
            "MembersPastTheCount", [] { return many_members(101); }, "", 1, {.members = 100}},
        // Past the member cap (small here), the rest of the member is unread.
        HostileCase{"MemberPastTheCap",
                    [] {
                      // With the small cap, content built with 70 * 1024 is only partly read and
                      // its test text is missed, while MemberOfExactlyTheCap shows 64 * 1024 still
                      // being read to its end.
                      return zip_of({{"grand.bin", noise_then_eicar(70 * 1024)}}, {.store = true});
                    },
                    "", 1, kSmallMemberCap},
        HostileCase{"GzipContentPastTheCap",
                    [] {
                      // The same cap holds for the single content of a bare gzip stream.
                      return make_archive(ArchiveFormat::gzip,
                                          {{"grand.bin", noise_then_eicar(70 * 1024)}});
                    },
                    "", 1, kSmallMemberCap},
        HostileCase{"MemberOfExactlyTheCap",
                    [] {
                      return zip_of({{"juste.bin", noise_then_eicar(64 * 1024)}}, {.store = true});
                    },
                    "juste.bin", 0, kSmallMemberCap},
        // The budget is the scanned file's, whatever level decodes it.
        HostileCase{"TwoInnerArchivesPastTheBudget",
                    [] {
                      // Each inner archive decodes 300 KiB, the outer one 600 KiB more.
                      return zip_of({{"un.zip", zip_of({{"a.bin", noise(300 * 1024)}})},
                                     {"deux.zip", zip_of({{"b.bin", noise(300 * 1024)},
                                                          {"eicar.com", eicar_text()}})}},
                                    {.store = true});
                    },
                    "",
                    1,
                    {.decoded_bytes = 1024 * 1024}},
        // The ratio is the archive's, not each member's: members each under
        // the floor (small here) that together pass it still stop it.
        HostileCase{
            "RatioBombSpreadOverMembers",
            [] {
              // Forty members of 100 KiB of zeros make 4000 KiB, each under the 128 KiB floor,
              // compressed together so that the archive's ratio still stops the scan before the
              // EICAR member.
              std::vector<ArchiveMember> members;
              for (int index = 0; index < 40; ++index) {
                members.push_back({"zeros" + std::to_string(index), std::string(100 * 1024, '\0')});
              }
              members.push_back({"eicar.com", eicar_text()});
              return zip_of(std::move(members));
            },
            "",
            1,
            {.ratio_floor = 128 * 1024}},
        // The member count is the file's, whatever level reads them.
        HostileCase{"InnerArchivesPastTheMemberCount",
                    [] {
                      // Sixty members each, the test text last in the second.
                      std::vector<ArchiveMember> first;
                      // 60 members per inner zip, plus the two outer ones, puts the test text past
                      // member 100 however the levels are counted.
                      std::vector<ArchiveMember> second;
                      for (int index = 0; index < 60; ++index) {
                        first.push_back({"a" + std::to_string(index), "a"});
                        second.push_back({"b" + std::to_string(index), "b"});
                      }
                      // The last of the sixty b members is replaced, so the count stays 60 and
                      // EICAR sits at the very end.
                      second.back() = {"eicar.com", eicar_text()};
                      return zip_of({{"un.zip", zip_of(std::move(first))},
                                     {"deux.zip", zip_of(std::move(second))}},
                                    {.store = true});
                    },
                    "",
                    1,
                    {.members = 100}},
        HostileCase{"Rar5SignatureAndGarbage", [] { return rar5_signature() + rar5_garbage(); }, "",
                    1},
        HostileCase{"Rar5SignatureAndNoise", [] { return rar5_signature() + noise(50); }, "", 1},
        HostileCase{"Rar5SignatureAndZeros",
                    [] { return rar5_signature() + std::string(5000, '\0'); }, "", 1},
        HostileCase{"Rar5SignatureAlone", [] { return rar5_signature(); }, "", 1},
        HostileCase{"EmptySevenZip", [] { return make_archive(ArchiveFormat::seven_zip, {}); }, "",
                    0},
        HostileCase{"MembersOfExactlyTheCount",
                    [] { return many_members(100); },
                    "dernier.com",
                    0,
                    {.members = 100}}),
    test::CaseName());

// ---- what a scan of the file does with it ---------------------------------

class ScanOfContainers : public testing::Test {
 protected:
  // Each test starts with an empty quarantine, since scans here may move files into it.
  void SetUp() override { quarantine_clear_all(); }
  void TearDown() override {
    // Tests that change the thread count set it back to 0 here, so later tests do not inherit it.
    set_scan_threads(0);
    quarantine_clear_all();
  }

  // A temporary folder that is the scanned tree in each test.
  test::TempFolder tree;
};

TEST_F(ScanOfContainers, AFolderScanNamesTheArchiveAndTheMailAsTheThreats) {
  tree.write("a.zip", zip_of({{"docs/eicar.com", eicar_text()}}));
  tree.write("lettre.eml", message("eicar.com", "base64", base64(eicar_text())));
  tree.write("propre.zip", zip_of({{"a.txt", "rien"}}));
  // The same folder is scanned with one and with three threads, and both must agree.
  for (const std::size_t threads : {1u, 3u}) {
    set_scan_threads(threads);
    const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
    EXPECT_EQ(summary.files_scanned, 3u) << threads;
    EXPECT_EQ(summary.threats_found, 2u) << threads;
    std::vector<std::string> found;
    for (const FileResult& result : summary.results) {
      found.push_back(fs::path(result.path).filename().string() + ": " +
                      result.detections.front().member);
    }
    // Sorted so the check does not rest on the order results come back in, which threads may
    // change.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.zip: docs/eicar.com", "lettre.eml: eicar.com"}))
        << threads;
  }
}

TEST_F(ScanOfContainers, TheSwitchesLeaveMembersUnopened) {
  tree.write("a.zip", zip_of({{"eicar.com", eicar_text()}}));
  tree.write("lettre.eml", message("eicar.com", "base64", base64(eicar_text())));
  // Both switches are off only for the lifetime of this object, that is, for this test.
  const test::ScopedSettings off([](Settings& settings) {
    settings.scan_archives = false;
    settings.scan_email = false;
  });
  const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
  // The files are still scanned as plain files, but nothing inside them is opened, so there are no
  // findings and no unscanned members.
  EXPECT_EQ(summary.files_scanned, 2u);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_EQ(summary.unscanned_members, 0u);
}

TEST_F(ScanOfContainers, AnArchivePastTheReadCapIsReadThroughTheFile) {
  const fs::path archive = tree.write(
      "grand.zip",
      zip_of({{"bruit.bin", noise(256 * 1024)}, {"eicar.com", eicar_text()}}, {.store = true}));
  // With a read cap of 4096, bytes_scanned stops at the cap, yet the EICAR member after 256 KiB of
  // noise is found, because members are read from the file itself.
  const ScanSummary summary = scan_path_silent(archive.native(), 4096);
  EXPECT_EQ(summary.bytes_scanned, 4096u);
  ASSERT_EQ(summary.threats_found, 1u);
  EXPECT_EQ(summary.results[0].detections[0].member, "eicar.com");
}

TEST_F(ScanOfContainers, ASelfExtractingZipPastTheReadCapIsToldByItsEnd) {
  // The file begins with "MZ", so only its end record tells it is a ZIP; the read cap of 4096
  // falls far before that record.
  tree.write("installeur.exe", "MZ" + noise(256 * 1024) + zip_of({{"eicar.com", eicar_text()}}));
  for (const std::size_t threads : {1u, 3u}) {
    set_scan_threads(threads);
    const ScanSummary summary = scan_path_silent(tree.path().native(), 4096);
    ASSERT_EQ(summary.threats_found, 1u) << threads;
    EXPECT_EQ(summary.results[0].detections[0].member, "eicar.com") << threads;
  }
}

TEST_F(ScanOfContainers, UnscannedMembersAreCountedAndAnsweredLast) {
  tree.write("chiffre.zip", zip_of({{"eicar.com", eicar_text()}}, {.passphrase = "secret"}));
  const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_EQ(summary.unscanned_members, 1u);
  // In the JSON answer the unscanned count is the last entry, keyed unscanned_members, with the
  // value 1.
  const Json answer = scan_summary_to_json(summary);
  EXPECT_EQ(answer.back(), 1);
  EXPECT_EQ(std::prev(answer.end()).key(), "unscanned_members");
}

TEST_F(ScanOfContainers, ASelfExtractingZipAndAMailNamedTxtAreOpenedByTheirContent) {
  // Neither name says ZIP or mail: the ZIP is found through its end record, and the .txt message
  // through its MIME field.
  tree.write("installeur.exe", "MZ" + noise(4096) + zip_of({{"eicar.com", eicar_text()}}));
  tree.write("lettre.txt", message("eicar.com", "base64", base64(eicar_text())));
  const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
  EXPECT_EQ(summary.threats_found, 2u);
  EXPECT_EQ(summary.unscanned_members, 0u);
  std::vector<std::string> found;
  for (const FileResult& result : summary.results) {
    found.push_back(fs::path(result.path).filename().string() + ": " +
                    result.detections.front().member);
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{"installeur.exe: eicar.com", "lettre.txt: eicar.com"}));
}

// The limits of every scan, as the reasons of what they leave name them: the
// cases above make them small; bench/limits_bench.sh scans members at the
// real ones.
TEST(DefaultMemberLimits, AreTheFiguresTheirReasonsName) {
  // Default-constructed limits; each reason text spells out its default figure, with a narrow
  // no-break space as the French thousands separator in 10 000.
  const MemberLimits limits;
  EXPECT_EQ(past_member_cap(limits), "lu en partie : seuls les 64 Mo du début sont analysés");
  EXPECT_EQ(past_member_count(limits), "au-delà de 10\u202F000 éléments pour un même fichier");
  EXPECT_EQ(past_decoded_budget(limits), "au-delà de 256 Mo décompressés pour un même fichier");
  EXPECT_EQ(past_depth(limits), "au-delà de 3 niveaux d’imbrication");
}

// The first member left unscanned is named, with libarchive's own words
// where it has them.
struct ReasonCase {
  std::string name;
  // Name the file is written under; the reason begins with its full path.
  std::string file_name;
  std::function<std::string()> bytes;
  // Text expected after the path: " → " and the member path when a member is named, then " : " and
  // the cause.
  std::string reason;  // after the file's path
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
  *out << c.name;
}

class UnscannedReasons : public testing::TestWithParam<ReasonCase> {
 protected:
  // Only the quarantine needs emptying after each case; the tree folder goes away with the
  // fixture.
  void TearDown() override { quarantine_clear_all(); }
  test::TempFolder tree;
};

TEST_P(UnscannedReasons, TheResultNamesWhereAndWhy) {
  const ReasonCase& c = GetParam();
  const fs::path file = tree.write(c.file_name, c.bytes());
  const ScanSummary summary = scan_path_silent(file.native(), kUserScanReadCap);
  EXPECT_EQ(summary.unscanned_members, 1u);
  // The whole reason is compared, path included, so a change to the arrows, spaces or libarchive's
  // message breaks these cases.
  EXPECT_EQ(summary.unscanned_reason, file.string() + c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnscannedReasons,
    testing::Values(
        ReasonCase{"EncryptedMember", "chiffre.zip",
                   [] {
                     return zip_of({{"eicar.com", eicar_text()}}, {.passphrase = "secret"});
                   },
                   " → eicar.com : chiffré"},
        ReasonCase{"CorruptZip", "coupe.zip",
                   [] {
                     return cut(zip_of({{"a.bin", noise(64 * 1024)}, {"eicar.com", eicar_text()}},
                                       {.store = true}));
                   },
                   " → a.bin : endommagé : la lecture s’est arrêtée (libarchive : « Truncated ZIP "
                   "file data »)"},
        ReasonCase{"Rar5SignatureAndGarbage", "faux.rar",
                   [] { return rar5_signature() + rar5_garbage(); },
                   " : illisible : aucun élément n’a pu être lu"},
        ReasonCase{"Rar5SignatureAndNoise", "bruit.rar",
                   [] { return rar5_signature() + noise(50); },
                   " : endommagé : la lecture s’est arrêtée (libarchive : « Base block header is "
                   "too large »)"},
        ReasonCase{"NestedTooDeep", "profond.zip", [] { return nested(4); },
                   " → b.zip → c.zip → d.zip : au-delà de 3 niveaux d’imbrication"},
        ReasonCase{"BrokenMailPart", "lettre.eml",
                   [] { return message("eicar.com", "base64", "**** pas du base64 ****"); },
                   " → eicar.com : illisible : contenu base64 invalide"},
        ReasonCase{"EncryptedMail", "secret.eml",
                   [] {
                     // An S/MIME enveloped-data message: its only part is encrypted, and as it has
                     // no file name it is named by its number, "partie 1".
                     return std::string(
                         "MIME-Version: 1.0\nContent-Type: application/pkcs7-mime; "
                         "smime-type=enveloped-data\nContent-Transfer-Encoding: base64\n\nMIAG\n");
                   },
                   " → partie 1 : chiffré"}),
    test::CaseName());

TEST_F(ScanOfContainers, TheWholeArchiveGoesToTheQuarantineUnderItsName) {
  const fs::path archive = tree.write("archive.zip", zip_of({{"eicar.com", eicar_text()}}));
  // run_scan, unlike scan_path_silent, also quarantines; the whole archive leaves its folder and
  // is filed under its own name, while the threat names the member that matched.
  const ScanSummary summary = run_scan(nullptr, {tree.path().native()}, kPathScanLabel, {});
  EXPECT_EQ(summary.threats_found, 1u);
  EXPECT_FALSE(fs::exists(archive));
  const std::vector<QuarantineEntry> entries = quarantine_load_index();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file_name, "archive.zip");
  EXPECT_EQ(entries[0].threat, "Test dans « eicar.com »");
}

}  // namespace
}  // namespace talvo
