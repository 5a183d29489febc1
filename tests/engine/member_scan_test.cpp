// Archive and mail members matched with the built-in rules: every format the
// settings name, the hostile archives, mail parts, and what a scan of the
// file reports and quarantines.

#include "engine/member_scan.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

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

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFormat;
using test::ArchiveMember;
using test::eicar_text;
using test::make_archive;

constexpr ContainerScope kBoth{.archives = true, .mail = true};

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

MemberFindings scan_container(std::string_view name, const std::string& bytes,
                              const MemberLimits& limits = {}) {
  RuleScanner scanner(compiled_rules());
  const ContainerKind kind = container_kind(name, bytes_of(bytes), kBoth);
  EXPECT_NE(kind, ContainerKind::none) << name;
  return scan_members(kind, bytes_of(bytes), ContainerSource::in_memory(bytes_of(bytes)), scanner,
                      kBoth, limits);
}

std::string found_member(const MemberFindings& findings) {
  return findings.detections.empty() ? std::string() : findings.detections.front().member;
}

// Bytes that do not compress, so that a stored member keeps its size.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xff);
  }
  return bytes;
}

std::string zip_of(std::vector<ArchiveMember> members, test::ArchiveOptions options = {}) {
  return make_archive(ArchiveFormat::zip, members, options);
}

// ---- every format ---------------------------------------------------------

struct FormatCase {
  std::string name;
  ArchiveFormat format;
  std::string member;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

class ArchiveFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(ArchiveFormats, AnInfectedMemberIsFoundAndNamed) {
  const FormatCase& c = GetParam();
  const std::string archive =
      make_archive(c.format, {{"lisez-moi.txt", "bonjour"}, {"eicar.com", eicar_text()}});
  const MemberFindings findings = scan_container(c.name, archive);
  ASSERT_EQ(findings.detections.size(), 1u);
  EXPECT_EQ(findings.detections[0].rule, "EICAR_Test_File");
  EXPECT_EQ(findings.detections[0].member, c.member);
  EXPECT_NE(findings.detections[0].description.find("« " + c.member + " »"), std::string::npos);
  EXPECT_EQ(threat_name(findings.detections[0]), "Test dans « " + c.member + " »");
  EXPECT_EQ(findings.unscanned, 0u);
}

// A lone compressed stream holds one content: the first member alone.
class CompressedStreams : public testing::TestWithParam<FormatCase> {};

TEST_P(CompressedStreams, TheDecompressedContentIsMatched) {
  const FormatCase& c = GetParam();
  const MemberFindings findings =
      scan_container(c.name, make_archive(c.format, {{"eicar.com", eicar_text()}}));
  EXPECT_EQ(found_member(findings), c.member);
  EXPECT_EQ(findings.unscanned, 0u);
}

INSTANTIATE_TEST_SUITE_P(Members, ArchiveFormats,
                         testing::Values(FormatCase{"Zip", ArchiveFormat::zip, "eicar.com"},
                                         FormatCase{"SevenZip", ArchiveFormat::seven_zip,
                                                    "eicar.com"},
                                         FormatCase{"Tar", ArchiveFormat::tar, "eicar.com"},
                                         FormatCase{"TarGz", ArchiveFormat::tar_gz, "eicar.com"},
                                         FormatCase{"TarBz2", ArchiveFormat::tar_bz2, "eicar.com"},
                                         FormatCase{"TarXz", ArchiveFormat::tar_xz, "eicar.com"}),
                         test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Streams, CompressedStreams,
    testing::Values(FormatCase{"Gzip", ArchiveFormat::gzip, "contenu décompressé"},
                    FormatCase{"Bzip2", ArchiveFormat::bzip2, "contenu décompressé"},
                    FormatCase{"Xz", ArchiveFormat::xz, "contenu décompressé"}),
    test::CaseName());

TEST(ContainerKinds, OnlyTheFirstBytesAndTheScopeDecide) {
  const std::string zip = zip_of({{"a.txt", "a"}});
  EXPECT_EQ(container_kind("x.bin", bytes_of(zip), kBoth), ContainerKind::zip);
  EXPECT_EQ(container_kind("x.zip", bytes_of(zip), {.archives = false, .mail = true}),
            ContainerKind::none);
  EXPECT_EQ(container_kind("faux.zip", bytes_of("pas une archive"), kBoth), ContainerKind::none);
  EXPECT_EQ(container_kind("Courrier.EML", bytes_of("Subject: x\n\ncorps"), kBoth),
            ContainerKind::mail);
  EXPECT_EQ(container_kind("Inbox", bytes_of("From a@b Mon Jan  1 00:00:00 2024\n"), kBoth),
            ContainerKind::mail);
  EXPECT_EQ(container_kind("Inbox", bytes_of("From a@b Mon Jan  1 00:00:00 2024\n"),
                           {.archives = true, .mail = false}),
            ContainerKind::none);
  EXPECT_EQ(container_kind("notes.txt", bytes_of("Subject: x\n\ncorps"), kBoth),
            ContainerKind::none);
}

// ---- hostile archives -----------------------------------------------------

struct HostileCase {
  std::string name;
  std::function<std::string()> archive;
  std::string found;  // the member named by the detection; empty: none
  std::uint64_t unscanned;
  MemberLimits limits = {};
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

std::string nested(int depth) {
  std::string inner = zip_of({{"eicar.com", eicar_text()}});
  for (int level = depth - 1; level > 0; --level) {
    inner = zip_of({{std::string(1, static_cast<char>('a' + level)) + ".zip", inner}});
  }
  return inner;
}

std::string many_members(std::size_t count) {
  std::vector<ArchiveMember> members;
  for (std::size_t index = 1; index < count; ++index) {
    members.push_back({"f" + std::to_string(index), ""});
  }
  members.push_back({"dernier.com", eicar_text()});
  return zip_of(std::move(members), {.store = true});
}

std::string cut(std::string bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

class HostileArchives : public testing::TestWithParam<HostileCase> {};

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
                      return zip_of({{"zeros.bin", std::string(32u << 20, '\0')},
                                     {"eicar.com", eicar_text()}});
                    },
                    "", 1},
        // What may be decoded for one file, made small here to stay quick.
        HostileCase{"SizeBomb",
                    [] {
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
                      return zip_of({{"../x", eicar_text()}});
                    },
                    "../x", 0},
        HostileCase{"EncryptedMember",
                    [] {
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
        HostileCase{"TenThousandAndOneMembers", [] { return many_members(10'001); }, "", 1},
        HostileCase{"TenThousandMembers", [] { return many_members(10'000); }, "dernier.com", 0}),
    test::CaseName());

// ---- mail -----------------------------------------------------------------

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < left ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      text += i <= left ? kDigits[(group >> (18 - 6 * i)) & 0x3f] : '=';
    }
  }
  return text;
}

// Every byte as =XX: nothing of the content stays readable in the file.
std::string quoted_printable(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    text += fmt::format("={:02X}", static_cast<unsigned char>(byte));
    if (text.size() % 72 == 0) text += "=\n";
  }
  return text;
}

std::string message(std::string_view attachment, std::string_view encoding,
                    std::string_view encoded) {
  return fmt::format(
      "From: a@exemple.test\nTo: b@exemple.test\nSubject: Facture\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"frontiere\"\n\n"
      "--frontiere\nContent-Type: text/plain; charset=utf-8\n\nBonjour, voici la facture.\n"
      "--frontiere\nContent-Type: application/octet-stream\n"
      "Content-Disposition: attachment; filename=\"{}\"\nContent-Transfer-Encoding: {}\n\n{}\n"
      "--frontiere--\n",
      attachment, encoding, encoded);
}

struct MailCase {
  std::string name;
  std::string file_name;
  std::function<std::string()> mail;
  std::string found;
  std::uint64_t unscanned = 0;
};

void PrintTo(const MailCase& c, std::ostream* out) {
  *out << c.name;
}

class MailParts : public testing::TestWithParam<MailCase> {};

TEST_P(MailParts, EachDecodedPartIsMatched) {
  const MailCase& c = GetParam();
  const std::string mail = c.mail();
  ASSERT_EQ(mail.find(eicar_text()), std::string::npos) << "the file itself would match";
  const MemberFindings findings = scan_container(c.file_name, mail);
  EXPECT_EQ(found_member(findings), c.found);
  EXPECT_EQ(findings.unscanned, c.unscanned);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MailParts,
    testing::Values(
        MailCase{"Base64Attachment", "facture.eml",
                 [] { return message("eicar.com", "base64", base64(eicar_text())); }, "eicar.com"},
        MailCase{
            "QuotedPrintableAttachment", "facture.eml",
            [] { return message("eicar.com", "quoted-printable", quoted_printable(eicar_text())); },
            "eicar.com"},
        MailCase{
            "ZipAttachment", "facture.eml",
            [] {
              return message("pieces.zip", "base64", base64(zip_of({{"eicar.com", eicar_text()}})));
            },
            "pieces.zip → eicar.com"},
        MailCase{"MailboxSecondMessage", "Inbox",
                 [] {
                   return "From a@exemple.test Mon Jan  1 00:00:00 2024\n" +
                          message("propre.txt", "base64", base64("rien")) +
                          "\nFrom a@exemple.test Tue Jan  2 00:00:00 2024\n" +
                          message("eicar.com", "base64", base64(eicar_text()));
                 },
                 "message 2 → eicar.com"},
        // Deeper than any real mail: neither the parser nor the walk runs away.
        MailCase{"DeeplyNestedParts", "profond.eml",
                 [] {
                   std::string mail = "From: a@exemple.test\nMIME-Version: 1.0\n";
                   for (int level = 0; level < 5000; ++level) {
                     mail +=
                         fmt::format("Content-Type: multipart/mixed; boundary=\"b{}\"\n\n--b{}\n",
                                     level, level);
                   }
                   return mail + "Content-Type: text/plain\n\nfond\n";
                 },
                 "", 1},
        MailCase{
            "EncryptedMessage", "secret.eml",
            [] {
              return std::string(
                  "From: a@exemple.test\nMIME-Version: 1.0\nContent-Type: multipart/encrypted; "
                  "protocol=\"application/pgp-encrypted\"; boundary=\"b\"\n\n--b\n"
                  "Content-Type: application/pgp-encrypted\n\nVersion: 1\n--b\n"
                  "Content-Type: application/octet-stream\n\n-----BEGIN PGP MESSAGE-----\n"
                  "hQEMA\n-----END PGP MESSAGE-----\n--b--\n");
            },
            "", 1}),
    test::CaseName());

// ---- what a scan of the file does with it ---------------------------------

class ScanOfContainers : public testing::Test {
 protected:
  void SetUp() override { quarantine_clear_all(); }
  void TearDown() override {
    set_scan_threads(0);
    quarantine_clear_all();
  }

  test::TempFolder tree;
};

TEST_F(ScanOfContainers, AFolderScanNamesTheArchiveAndTheMailAsTheThreats) {
  tree.write("a.zip", zip_of({{"docs/eicar.com", eicar_text()}}));
  tree.write("lettre.eml", message("eicar.com", "base64", base64(eicar_text())));
  tree.write("propre.zip", zip_of({{"a.txt", "rien"}}));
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
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.zip: docs/eicar.com", "lettre.eml: eicar.com"}))
        << threads;
  }
}

TEST_F(ScanOfContainers, TheSwitchesLeaveMembersUnopened) {
  tree.write("a.zip", zip_of({{"eicar.com", eicar_text()}}));
  tree.write("lettre.eml", message("eicar.com", "base64", base64(eicar_text())));
  const test::ScopedSettings off([](Settings& settings) {
    settings.scan_archives = false;
    settings.scan_email = false;
  });
  const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
  EXPECT_EQ(summary.files_scanned, 2u);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_EQ(summary.unscanned_members, 0u);
}

TEST_F(ScanOfContainers, AnArchivePastTheReadCapIsReadThroughTheFile) {
  const fs::path archive = tree.write(
      "grand.zip",
      zip_of({{"bruit.bin", noise(256 * 1024)}, {"eicar.com", eicar_text()}}, {.store = true}));
  const ScanSummary summary = scan_path_silent(archive.native(), 4096);
  EXPECT_EQ(summary.bytes_scanned, 4096u);
  ASSERT_EQ(summary.threats_found, 1u);
  EXPECT_EQ(summary.results[0].detections[0].member, "eicar.com");
}

TEST_F(ScanOfContainers, UnscannedMembersAreCountedAndAnsweredLast) {
  tree.write("chiffre.zip", zip_of({{"eicar.com", eicar_text()}}, {.passphrase = "secret"}));
  const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_EQ(summary.unscanned_members, 1u);
  const Json answer = scan_summary_to_json(summary);
  EXPECT_EQ(answer.back(), 1);
  EXPECT_EQ(std::prev(answer.end()).key(), "unscanned_members");
}

TEST_F(ScanOfContainers, TheWholeArchiveGoesToTheQuarantineUnderItsName) {
  const fs::path archive = tree.write("archive.zip", zip_of({{"eicar.com", eicar_text()}}));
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
