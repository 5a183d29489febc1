// Hostile mail for the scan engine: a mail of a million parts whose test
// signature sits in the first one, one of 300,000 parts whose signature sits
// in the last one, past the real limit of 10,000 parts (none found, 290,000
// unscanned), one nested 100,000 levels deep and a mailbox of nearly 256 MiB,
// each scanned as a user scan reads a file (64 MiB head, members opened). One
// file per run, so that the peak memory is that file's own. The signature is
// put together at run time.
//
//   talvo-mail-bench make DIR    writes the four mails into DIR
//   talvo-mail-bench scan FILE   scans one and prints its seconds on the
//                                wall and of processor time, its counts and
//                                the memory it added to the peak
//   bench/mail_bench.sh          does both for the four, in a data folder of its own

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "bench_arguments.h"
#include "engine/compiled_rules.h"
#include "engine/scan_engine.h"
#include "kit/sample_text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMebibyte = 1024 * 1024;

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t column = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < left ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i)
      text += i <= left ? kDigits[(group >> (18 - 6 * i)) & 0x3f] : '=';
    column += 4;
    if (column == 76) {
      text += '\n';
      column = 0;
    }
  }
  return text + '\n';
}

std::string noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    byte = static_cast<char>(seed & 0xff);
  }
  return bytes;
}

constexpr std::string_view kHeaders =
    "From: a@exemple.test\nTo: b@exemple.test\nSubject: Liste\nMIME-Version: 1.0\n";

enum class Signature { none, first, last };

std::string signature_part() {
  return "--frontiere\nContent-Type: application/octet-stream\n"
         "Content-Transfer-Encoding: base64\n\n" +
         base64(talvo::test::eicar_text());
}

// `parts` plain parts, and one base64 part holding the signature before or
// after them.
std::string many_parts(std::size_t parts, Signature signature) {
  std::string mail(kHeaders);
  mail += "Content-Type: multipart/mixed; boundary=\"frontiere\"\n\n";
  if (signature == Signature::first) mail += signature_part();
  for (std::size_t part = 0; part < parts; ++part) {
    mail += "--frontiere\nContent-Type: text/plain\n\nx\n";
  }
  if (signature == Signature::last) mail += signature_part();
  return mail + "--frontiere--\n";
}

std::string deeply_nested(std::size_t levels) {
  std::string mail(kHeaders);
  for (std::size_t level = 0; level < levels; ++level) {
    mail += fmt::format("Content-Type: multipart/mixed; boundary=\"n{}\"\n\n--n{}\n", level, level);
  }
  mail += "Content-Type: text/plain\n\nfond\n";
  for (std::size_t level = levels; level-- > 0;) mail += fmt::format("--n{}--\n", level);
  return mail;
}

// Messages of one text part and one base64 attachment until the mailbox
// nearly reaches 256 MiB; the last attachment holds the signature.
void write_mailbox(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  const std::uint64_t room = 256 * kMebibyte - 2 * kMebibyte;
  std::uint64_t written = 0;
  for (std::uint32_t index = 1; written < room; ++index) {
    const std::string message = fmt::format(
        "From a@exemple.test Mon Jan  1 00:00:00 2024\n{}"
        "Content-Type: multipart/mixed; boundary=\"m{}\"\n\n"
        "--m{}\nContent-Type: text/plain\n\nMessage {}.\n"
        "--m{}\nContent-Type: application/octet-stream\n"
        "Content-Disposition: attachment; filename=\"piece{}.bin\"\n"
        "Content-Transfer-Encoding: base64\n\n{}--m{}--\n\n",
        kHeaders, index, index, index, index, index, base64(noise(700 * 1024, index)), index);
    out << message;
    written += message.size();
  }
  out << "From a@exemple.test Tue Jan  2 00:00:00 2024\n"
      << kHeaders << "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n"
      << base64(talvo::test::eicar_text());
}

int make(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "million_parts.eml", std::ios::binary)
      << many_parts(1'000'000, Signature::first);
  std::ofstream(folder / "parts_300000.eml", std::ios::binary)
      << many_parts(300'000 - 1, Signature::last);
  std::ofstream(folder / "nested_100000.eml", std::ios::binary) << deeply_nested(100'000);
  write_mailbox(folder / "mailbox_256mib.mbox");
  for (const auto& entry : fs::directory_iterator(folder)) {
    fmt::print("{} {:.1f} MiB\n", entry.path().filename().string(),
               static_cast<double>(entry.file_size()) / kMebibyte);
  }
  return 0;
}

int scan(const fs::path& file) {
  // Compiled before the clock starts, as the program does at start-up.
  talvo::warm_up_rules();
  const long peak_before = talvo::bench::peak_resident_kib();
  const auto started = std::chrono::steady_clock::now();
  // The process's user and system time, every thread of the scan included.
  const std::clock_t processor_started = std::clock();
  const talvo::ScanSummary summary =
      talvo::scan_path_silent(file.native(), talvo::kUserScanReadCap);
  const double processor = static_cast<double>(std::clock() - processor_started) / CLOCKS_PER_SEC;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  const long peak_after = talvo::bench::peak_resident_kib();
  fmt::print(
      "{}: {:.2f} s, processor {:.2f} s, threats {}, unscanned members {}, peak memory +{:.0f} "
      "MiB\n",
      file.filename().string(), seconds.count(), processor, summary.threats_found,
      summary.unscanned_members, static_cast<double>(peak_after - peak_before) / 1024);
  if (!summary.unscanned_reason.empty()) fmt::print("  {}\n", summary.unscanned_reason);
  return summary.error ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode == "make") return make(argv[2]);
  if (mode == "scan") return scan(argv[2]);
  std::fputs("usage: talvo-mail-bench make DIR | talvo-mail-bench scan FILE\n", stderr);
  return 2;
}
