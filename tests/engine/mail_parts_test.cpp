// The parts of mail and mailboxes, decoded and matched with the built-in
// rules: encodings, nesting, the file's limits and what cannot be decoded.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "container_scan.h"
#include "engine/member_limits.h"
#include "engine/member_scan.h"
#include "kit/case_name.h"
#include "kit/sample_text.h"
#include "sample_mail.h"

namespace talvo {
namespace {

using test::base64;
using test::eicar_text;
using test::found_member;
using test::kSmallMemberCap;
using test::message;
using test::noise;
using test::noise_then_eicar;
using test::quoted_printable;
using test::scan_container;
using test::uuencoded_block;
using test::zip_of;

// `levels` multiparts, each the first part of the one before.
std::string nested_multiparts(int levels) {
  // Each level declares its boundary and opens its first part, whose headers are the next level's;
  // no closing boundary is written. For example, levels=2 gives boundaries b0 then b1, and the
  // next text is the first part of b1.
  std::string mail;
  for (int level = 0; level < levels; ++level) {
    mail += fmt::format("Content-Type: multipart/mixed; boundary=\"b{}\"\n\n--b{}\n", level, level);
  }
  return mail;
}

// The test text, base64, in the innermost of `levels` multiparts.
std::string eicar_nested(int levels) {
  // With levels=3, the base64 part sits inside b2; the cases expect three levels to be opened
  // ("partie 1") and four to leave one part unscanned.
  return "MIME-Version: 1.0\n" + nested_multiparts(levels) +
         "Content-Transfer-Encoding: base64\n\n" + base64(eicar_text()) + "\n";
}

// A message of `parts` parts: plain ones, the last one the test text in
// base64 where `eicar_last`.
std::string plain_parts(int parts, bool eicar_last) {
  // The boundary is b, unquoted. plain_parts(3, true) gives two plain "x" parts, then the test
  // text as a third part with no file name.
  std::string mail = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n";
  for (int part = 1; part < parts; ++part) mail += "--b\nContent-Type: text/plain\n\nx\n";
  // Without the test text, the last part is plain too, so the message still has `parts` parts and
  // is properly closed.
  if (!eicar_last) return mail + "--b\nContent-Type: text/plain\n\nx\n--b--\n";
  return mail + "--b\nContent-Transfer-Encoding: base64\n\n" + base64(eicar_text()) + "\n--b--\n";
}

std::string plain_parts_then_eicar(int parts) {
  return plain_parts(parts, true);
}

// At most 100 parts are read in a file; the rest are only counted as unscanned.
constexpr MemberLimits kHundredParts{.members = 100};

// found is the expected member path (empty when nothing must match); unscanned is the expected
// count of parts left unread.
struct MailCase {
  std::string name;
  std::string file_name;
  std::function<std::string()> mail;
  std::string found;
  std::uint64_t unscanned = 0;
  MemberLimits limits = {};
};

// gtest prints a case by its name, not by the bytes of its mail.
void PrintTo(const MailCase& c, std::ostream* out) {
  *out << c.name;
}

class MailParts : public testing::TestWithParam<MailCase> {};

TEST_P(MailParts, EachDecodedPartIsMatched) {
  const MailCase& c = GetParam();
  const std::string mail = c.mail();
  // The raw file must not contain the test text, so a match can only come from a decoded part.
  ASSERT_EQ(mail.find(eicar_text()), std::string::npos) << "the file itself would match";
  const MemberFindings findings = scan_container(c.file_name, mail, c.limits);
  // found_member gives the first detection's member, or empty when there is none.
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
              // A zip attachment is opened as well; the path joins the attachment and its member
              // with " → ".
              return message("pieces.zip", "base64", base64(zip_of({{"eicar.com", eicar_text()}})));
            },
            "pieces.zip → eicar.com"},
        MailCase{"MailboxSecondMessage", "Inbox",
                 [] {
                   // Each "From " line starts a new mailbox message; a match in the second message
                   // is named "message 2 → eicar.com".
                   return "From a@exemple.test Mon Jan  1 00:00:00 2024\n" +
                          message("propre.txt", "base64", base64("rien")) +
                          "\nFrom a@exemple.test Tue Jan  2 00:00:00 2024\n" +
                          message("eicar.com", "base64", base64(eicar_text()));
                 },
                 "message 2 → eicar.com"},
        // Deeper than any real mail: neither the parser nor the walk runs away.
        MailCase{"DeeplyNestedParts", "profond.eml",
                 [] {
                   // 5000 levels of nesting: nothing is found, and exactly one part is counted as
                   // unscanned.
                   return "From: a@exemple.test\nMIME-Version: 1.0\n" + nested_multiparts(5000) +
                          "Content-Type: text/plain\n\nfond\n";
                 },
                 "", 1},
        MailCase{"ForwardedMessage", "transfert.eml",
                 [] {
                   // A message/rfc822 part holds a whole message; its attachment is reported by
                   // its own name alone.
                   return "From: c@exemple.test\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/mixed; boundary=\"dehors\"\n\n"
                          "--dehors\nContent-Type: text/plain\n\nVoir ci-joint.\n"
                          "--dehors\nContent-Type: message/rfc822\n\n" +
                          message("eicar.com", "base64", base64(eicar_text())) + "--dehors--\n";
                 },
                 "eicar.com"},
        MailCase{"CrLfLines", "facture.eml",
                 [] {
                   // Every \n becomes \r\n, and the attachment must still decode.
                   std::string mail = message("eicar.com", "base64", base64(eicar_text()));
                   std::string crlf;
                   for (const char c : mail)
                     crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                   return crlf;
                 },
                 "eicar.com"},
        MailCase{"UnnamedPartsAreNumbered", "facture.eml",
                 [] {
                   // The base64 part has no file name, so it is named by its place: the second
                   // part, "partie 2".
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
        // A hundred parts are read, the other two hundred only counted (the
        // real limit, ten thousand, is held by bench/mail_bench.sh).
        MailCase{"PartsPastTheLimit", "liste.eml", [] { return plain_parts_then_eicar(300); }, "",
                 200, kHundredParts},
        MailCase{"TheLastPartWithinTheLimit", "liste.eml",
                 [] { return plain_parts_then_eicar(100); }, "partie 100", 0, kHundredParts},
        // The limits are the file's, not each message's.
        MailCase{"MailboxPartsTogetherPastTheLimit", "Inbox",
                 [] {
                   // Three messages of 40 parts each make 120 parts against a limit of 100 for the
                   // file, so 20 go unscanned, including the test text in the last part of message
                   // 3.
                   std::string mailbox;
                   for (int message = 1; message <= 3; ++message) {
                     mailbox +=
                         fmt::format("From a@exemple.test Mon Jan  {} 00:00:00 2024\n", message) +
                         plain_parts(40, message == 3);
                   }
                   return mailbox;
                 },
                 "", 20, kHundredParts},
        MailCase{"TwoPartsTogetherPastTheBudget",
                 "facture.eml",
                 [] {
                   // 300 + 300 KiB of decoded noise passes the 512 KiB budget; the case expects
                   // two parts unscanned and the test text not found. The single-part cases work
                   // the same way: 700 KiB against the budget, and 70 KiB against the 64 KiB
                   // member cap.
                   return std::string(
                              "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                              "--b\nContent-Transfer-Encoding: base64\n\n") +
                          base64(noise(300 * 1024)) +
                          "\n--b\nContent-Transfer-Encoding: base64\n\n" +
                          base64(noise(300 * 1024)) +
                          "\n--b\nContent-Transfer-Encoding: base64\n\n" + base64(eicar_text()) +
                          "\n--b--\n";
                 },
                 "",
                 2,
                 {.decoded_bytes = 512 * 1024}},
        // What mail programs show, however the mail hides it.
        MailCase{
            "UuencodedBlockInTheText", "facture.eml",
            [] {
              // The uuencoded block sits inside the plain body text with no MIME part of its own,
              // and it is found by the name on its begin line.
              return "From: a@exemple.test\nSubject: Facture\n\nBonjour, voici la facture.\n\n" +
                     uuencoded_block("eicar.com", eicar_text()) + "\nCordialement\n";
            },
            "eicar.com"},
        // "begin 0644": the mode as four digits, as some mailers write it.
        MailCase{"UuencodedBlockWithAFourDigitMode", "facture.eml",
                 [] {
                   return "From: a@exemple.test\nSubject: Facture\n\nVoici.\n\n" +
                          uuencoded_block("eicar.com", eicar_text(), "0644");
                 },
                 "eicar.com"},
        // A header folded with a TAB, as many mailers write the boundary.
        MailCase{"HeaderFoldedWithATab", "facture.eml",
                 [] { return message("eicar.com", "base64", base64(eicar_text()), "\n\t"); },
                 "eicar.com"},
        MailCase{"BoundaryThatNeverComes", "facture.eml",
                 [] {
                   // The declared boundary never appears, so the body is read as a single
                   // quoted-printable part, "partie 1".
                   return "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=absente\n"
                          "Content-Transfer-Encoding: quoted-printable\n\n" +
                          quoted_printable(eicar_text()) + "\n";
                 },
                 "partie 1"},
        MailCase{"BareCrLineEnds", "facture",
                 [] {
                   // Line ends are bare CR only, and the name has no .eml, so scan_container still
                   // expects container_kind to recognise the file.
                   std::string mail = message("eicar.com", "base64", base64(eicar_text()));
                   std::ranges::replace(mail, '\n', '\r');
                   return mail;
                 },
                 "eicar.com"},
        MailCase{"ThreeLevelsAreOpened", "profond.eml", [] { return eicar_nested(3); }, "partie 1"},
        MailCase{"FourLevelsAreNot", "profond.eml", [] { return eicar_nested(4); }, "", 1},
        MailCase{
            "EncryptedMessage", "secret.eml",
            [] {
              // The encrypted body cannot be decoded: nothing is found, and one part is counted as
              // unscanned.
              return std::string(
                  "From: a@exemple.test\nMIME-Version: 1.0\nContent-Type: multipart/encrypted; "
                  "protocol=\"application/pgp-encrypted\"; boundary=\"b\"\n\n--b\n"
                  "Content-Type: application/pgp-encrypted\n\nVersion: 1\n--b\n"
                  "Content-Type: application/octet-stream\n\n-----BEGIN PGP MESSAGE-----\n"
                  "hQEMA\n-----END PGP MESSAGE-----\n--b--\n");
            },
            "", 1}),
    test::CaseName());

}  // namespace
}  // namespace talvo
