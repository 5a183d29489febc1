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
  EXPECT_EQ(container_kind("notes.txt", bytes_of("Subject: x\nMIME-Version: 1.0\n\ncorps"), kBoth),
            ContainerKind::mail);
}

// A message is told by its header fields, up to the blank line that ends them.
struct MimeStartCase {
  std::string name;
  std::string head;
  bool mail;
};

void PrintTo(const MimeStartCase& c, std::ostream* out) {
  *out << c.name;
}

class MimeStarts : public testing::TestWithParam<MimeStartCase> {};

TEST_P(MimeStarts, HeaderFieldsWithAMimeFieldUpToABlankLine) {
  EXPECT_EQ(starts_as_mime_message(bytes_of(GetParam().head)), GetParam().mail);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MimeStarts,
    testing::Values(
        MimeStartCase{"ContentType", "Content-Type: text/plain\n\ncorps", true},
        MimeStartCase{"MimeVersionLast", "From: a@b\nTo: c@d\nMIME-Version: 1.0\n\n", true},
        MimeStartCase{"CrLf", "Subject: x\r\ncontent-type: text/plain\r\n\r\ncorps", true},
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
  std::string name;
  std::function<std::string()> bytes;
  bool zip;
};

void PrintTo(const ZipEndCase& c, std::ostream* out) {
  *out << c.name;
}

class ZipEnds : public testing::TestWithParam<ZipEndCase> {};

TEST_P(ZipEnds, ACentralDirectoryRightBeforeTheEndRecordCloses) {
  const std::string bytes = GetParam().bytes();
  EXPECT_EQ(ends_as_zip(ContainerSource::in_memory(bytes_of(bytes))), GetParam().zip);
}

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
                                 zip[zip.size() - 2] = 5;  // the comment's length
                                 return stub() + zip + "notes";
                               },
                               true},
                    ZipEndCase{"BytesAfterTheEnd",
                               [] {
                                 return stub() + zip_of({{"a.txt", "a"}}) + "x";
                               },
                               false},
                    ZipEndCase{"EndRecordAlone",
                               [] {
                                 return stub() + std::string("PK\x05\x06", 4) +
                                        std::string("\0\0\0\0\1\0\1\0\x2e\0\0\0\0\0\0\0\0\0", 18);
                               },
                               false},
                    ZipEndCase{"EmptyZip", [] { return zip_of({}); }, false},
                    ZipEndCase{"Noise", [] { return noise(100 * 1024); }, false},
                    ZipEndCase{"Short", [] { return std::string("PK"); }, false}),
    test::CaseName());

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

// Incompressible bytes with the test text at their end.
std::string noise_then_eicar(std::size_t size) {
  return noise(size - eicar_text().size()) + eicar_text();
}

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

constexpr MemberLimits kSmallMemberCap{.member_bytes = 64 * 1024};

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
        // Past the member cap (small here), the rest of the member is unread.
        HostileCase{"MemberPastTheCap",
                    [] {
                      return zip_of({{"grand.bin", noise_then_eicar(70 * 1024)}}, {.store = true});
                    },
                    "", 1, kSmallMemberCap},
        HostileCase{"GzipContentPastTheCap",
                    [] {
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
        HostileCase{"Rar5SignatureAndGarbage", [] { return rar5_signature() + rar5_garbage(); }, "",
                    1},
        HostileCase{"Rar5SignatureAndNoise", [] { return rar5_signature() + noise(50); }, "", 1},
        HostileCase{"Rar5SignatureAndZeros",
                    [] { return rar5_signature() + std::string(5000, '\0'); }, "", 1},
        HostileCase{"Rar5SignatureAlone", [] { return rar5_signature(); }, "", 1},
        HostileCase{"EmptySevenZip", [] { return make_archive(ArchiveFormat::seven_zip, {}); }, "",
                    0},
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
  MemberLimits limits = {};
};

void PrintTo(const MailCase& c, std::ostream* out) {
  *out << c.name;
}

class MailParts : public testing::TestWithParam<MailCase> {};

TEST_P(MailParts, EachDecodedPartIsMatched) {
  const MailCase& c = GetParam();
  const std::string mail = c.mail();
  ASSERT_EQ(mail.find(eicar_text()), std::string::npos) << "the file itself would match";
  const MemberFindings findings = scan_container(c.file_name, mail, c.limits);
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
        MailCase{"ForwardedMessage", "transfert.eml",
                 [] {
                   return "From: c@exemple.test\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/mixed; boundary=\"dehors\"\n\n"
                          "--dehors\nContent-Type: text/plain\n\nVoir ci-joint.\n"
                          "--dehors\nContent-Type: message/rfc822\n\n" +
                          message("eicar.com", "base64", base64(eicar_text())) + "--dehors--\n";
                 },
                 "eicar.com"},
        MailCase{"CrLfLines", "facture.eml",
                 [] {
                   std::string mail = message("eicar.com", "base64", base64(eicar_text()));
                   std::string crlf;
                   for (const char c : mail)
                     crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                   return crlf;
                 },
                 "eicar.com"},
        MailCase{"UnnamedPartsAreNumbered", "facture.eml",
                 [] {
                   return std::string(
                              "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                              "--b\nContent-Type: text/plain\n\nrien\n"
                              "--b\nContent-Transfer-Encoding: base64\n\n") +
                          base64(eicar_text()) + "\n--b--\n";
                 },
                 "partie 2"},
        MailCase{"BrokenBase64Part", "facture.eml",
                 [] { return message("eicar.com", "base64", "**** pas du base64 ****"); }, "", 1},
        MailCase{
            "UuencodedPartWithoutBegin", "facture.eml",
            [] { return message("x.bin", "x-uuencode", "M86)C9&5F9VAI:FML;6YO<'%R<W1U=G=X>7H*"); },
            "", 1},
        MailCase{"PartPastTheBudget",
                 "facture.eml",
                 [] { return message("gros.bin", "base64", base64(noise(700 * 1024))); },
                 "",
                 1,
                 {.decoded_bytes = 512 * 1024}},
        MailCase{"PartPastTheCap", "facture.eml",
                 [] { return message("grand.bin", "base64", base64(noise_then_eicar(70 * 1024))); },
                 "", 1, kSmallMemberCap},
        // Ten thousand parts are read, the other ninety thousand only counted.
        MailCase{"HundredThousandParts", "liste.eml",
                 [] {
                   std::string mail =
                       "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n";
                   for (int part = 1; part < 100'000; ++part)
                     mail += "--b\nContent-Type: text/plain\n\nx\n";
                   return mail + "--b\nContent-Transfer-Encoding: base64\n\n" +
                          base64(eicar_text()) + "\n--b--\n";
                 },
                 "", 90'000},
        MailCase{"ThreeLevelsAreOpened", "profond.eml",
                 [] {
                   std::string mail = "MIME-Version: 1.0\n";
                   for (int level = 0; level < 3; ++level) {
                     mail +=
                         fmt::format("Content-Type: multipart/mixed; boundary=\"b{}\"\n\n--b{}\n",
                                     level, level);
                   }
                   return mail + "Content-Transfer-Encoding: base64\n\n" + base64(eicar_text()) +
                          "\n";
                 },
                 "partie 1"},
        MailCase{"FourLevelsAreNot", "profond.eml",
                 [] {
                   std::string mail = "MIME-Version: 1.0\n";
                   for (int level = 0; level < 4; ++level) {
                     mail +=
                         fmt::format("Content-Type: multipart/mixed; boundary=\"b{}\"\n\n--b{}\n",
                                     level, level);
                   }
                   return mail + "Content-Transfer-Encoding: base64\n\n" + base64(eicar_text()) +
                          "\n";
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

TEST_F(ScanOfContainers, ASelfExtractingZipAndAMailNamedTxtAreOpenedByTheirContent) {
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

// 70 MiB with the test text past the first 64 MiB: never read as clean.
TEST_F(ScanOfContainers, AMemberPastTheCapLeavesTheScanPartial) {
  std::string member(70u << 20, '\0');
  member.replace(65u << 20, eicar_text().size(), eicar_text());
  const fs::path archive =
      tree.write("grand.zip", zip_of({{"grand.bin", member}}, {.store = true}));
  member.clear();
  const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_EQ(summary.unscanned_members, 1u);
  EXPECT_EQ(
      summary.unscanned_reason,
      archive.string() + " → grand.bin : lu en partie : seuls les 64 Mo du début sont analysés");
}

// The first member left unscanned is named, with libarchive's own words
// where it has them.
struct ReasonCase {
  std::string name;
  std::string file_name;
  std::function<std::string()> bytes;
  std::string reason;  // after the file's path
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
  *out << c.name;
}

class UnscannedReasons : public testing::TestWithParam<ReasonCase> {
 protected:
  void TearDown() override { quarantine_clear_all(); }
  test::TempFolder tree;
};

TEST_P(UnscannedReasons, TheResultNamesWhereAndWhy) {
  const ReasonCase& c = GetParam();
  const fs::path file = tree.write(c.file_name, c.bytes());
  const ScanSummary summary = scan_path_silent(file.native(), kUserScanReadCap);
  EXPECT_EQ(summary.unscanned_members, 1u);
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
                   " → a.bin : endommagé : Truncated ZIP file data"},
        ReasonCase{"Rar5SignatureAndGarbage", "faux.rar",
                   [] { return rar5_signature() + rar5_garbage(); },
                   " : illisible : aucun élément n’a pu être lu"},
        ReasonCase{"Rar5SignatureAndNoise", "bruit.rar",
                   [] { return rar5_signature() + noise(50); },
                   " : endommagé : Base block header is too large"},
        ReasonCase{"NestedTooDeep", "profond.zip", [] { return nested(4); },
                   " → b.zip → c.zip → d.zip : au-delà de 3 niveaux d’imbrication"},
        ReasonCase{"BrokenMailPart", "lettre.eml",
                   [] { return message("eicar.com", "base64", "**** pas du base64 ****"); },
                   " → eicar.com : illisible : contenu base64 invalide"},
        ReasonCase{"EncryptedMail", "secret.eml",
                   [] {
                     return std::string(
                         "MIME-Version: 1.0\nContent-Type: application/pkcs7-mime; "
                         "smime-type=enveloped-data\nContent-Transfer-Encoding: base64\n\nMIAG\n");
                   },
                   " → partie 1 : chiffré"}),
    test::CaseName());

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
