#include "engine/sandbox.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "engine/sandbox_folder.h"
#include "engine/scan_engine.h"
#include "logs/startup_log.h"
#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/file_chunks.h"

namespace talvo {
namespace {

constexpr std::size_t kChunkSize = 1024 * 1024;
constexpr double kPackedEntropy = 7.2;
constexpr std::size_t kSuspectIndicators = 4;
constexpr std::size_t kHeadBytes = 4;  // the longest magic told apart

// A host name is at most 253 characters; a longer run is cut there.
constexpr std::size_t kLongestHost = 253;

std::size_t longest_indicator() {
  std::size_t longest = 0;
  for (std::string_view indicator : kSandboxIndicators)
    longest = std::max(longest, indicator.size());
  return longest;
}

bool is_web_scheme(std::string_view indicator) {
  return indicator == "http://" || indicator == "https://";
}

// Characters of a host name as the lowered text holds it.
bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

struct HostRun {
  std::string_view host;  // without trailing dots or hyphens; empty: none
  bool open = false;      // it runs to the end of a piece that is not the last one
};

HostRun host_after(std::string_view text, std::size_t start, bool last_piece) {
  std::size_t end = start;
  while (end < text.size() && end - start < kLongestHost && is_host_character(text[end])) ++end;
  if (end == text.size() && end - start < kLongestHost && !last_piece) return {{}, true};
  std::string_view host = text.substr(start, end - start);
  while (!host.empty() && (host.back() == '.' || host.back() == '-')) host.remove_suffix(1);
  const bool named = std::ranges::any_of(
      host, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
  return {named ? host : std::string_view(), false};
}

// The scheme and the first host written after it; empty when there is none
// yet, or when the text ends in a host the next piece may go on with.
std::string first_address(std::string_view text, std::string_view scheme, bool last_piece) {
  for (std::size_t at = text.find(scheme); at != std::string_view::npos;
       at = text.find(scheme, at + 1)) {
    const HostRun run = host_after(text, at + scheme.size(), last_piece);
    if (run.open) return {};
    if (!run.host.empty()) return std::string(scheme) + std::string(run.host);
  }
  return {};
}

// The last component of the path as text; empty when it has none.
std::string final_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == ".." || name == "/") return {};
  return platform::replace_invalid_utf8(name);
}

// Bytes at the end that begin a UTF-8 sequence still missing its last bytes.
std::size_t unfinished_sequence(std::string_view bytes) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    if (byte < 0xC0) return 0;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return length > back ? back : 0;
  }
  return 0;
}

SandboxReport read_failure(std::string file_name, const std::string& error) {
  SandboxReport report;
  report.file_name = std::move(file_name);
  report.verdict = "Erreur";
  report.error = "Lecture impossible : " + error;
  return report;
}

// A fresh name in the work folder per analysis, created by this call only: an
// analysis never writes over, or later deletes, a file it did not create.
struct SandboxCopy {
  std::filesystem::path path;
  std::optional<platform::NewFileWriter> writer;
};

// None without a work folder: the analysis then goes on without a copy.
SandboxCopy create_copy() {
  const std::expected<std::filesystem::path, std::string> folder = sandbox_folder();
  if (!folder) return {};
  static std::atomic<std::uint64_t> counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::uint64_t tag =
        (static_cast<std::uint64_t>(random()) << 32) ^ random() ^ (counter.fetch_add(1) << 48);
    std::filesystem::path path = *folder / fmt::format("{:016x}.copy", tag);
    if (auto writer = platform::NewFileWriter::create(path)) {
      return {std::move(path), std::move(*writer)};
    }
  }
  return {};
}

}  // namespace

void ByteCounts::add(std::span<const unsigned char> bytes) {
  for (unsigned char byte : bytes) ++counts[byte];
  total += bytes.size();
}

double byte_entropy(const ByteCounts& counts) {
  if (counts.total == 0) return 0.0;
  const double n = static_cast<double>(counts.total);
  double sum = 0.0;
  for (std::uint64_t count : counts.counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / n;
    sum += p * std::log2(p);
  }
  return sum == 0.0 ? 0.0 : -sum;
}

bool has_executable_header(std::span<const unsigned char> head, std::uint64_t size) {
  return size >= 3 && head.size() >= 2 && head[0] == 'M' && head[1] == 'Z';
}

std::string executable_kind(std::span<const unsigned char> head, std::uint64_t size) {
  constexpr std::array<unsigned char, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};
  if (size > kElfMagic.size() && head.size() >= kElfMagic.size() &&
      std::equal(kElfMagic.begin(), kElfMagic.end(), head.begin())) {
    return "ELF";
  }
  if (size >= 3 && head.size() >= 2 && head[0] == '#' && head[1] == '!') return "script";
  if (has_executable_header(head, size)) return "PE";
  return {};
}

void IndicatorSearch::add(std::span<const unsigned char> bytes) {
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t keep = unfinished_sequence(pending_);
  const std::string_view complete(pending_.data(), pending_.size() - keep);
  search(platform::to_lower_unicode(platform::replace_invalid_utf8(complete)), false);
  pending_.erase(0, pending_.size() - keep);
}

void IndicatorSearch::search(std::string_view lowered, bool last_piece) {
  const std::string text = overlap_ + std::string(lowered);
  for (std::size_t i = 0; i < kSandboxIndicators.size(); ++i) {
    if (!seen_[i].empty()) continue;
    const std::string needle = platform::to_lower_unicode(kSandboxIndicators[i]);
    if (is_web_scheme(needle)) {
      seen_[i] = first_address(text, needle, last_piece);
    } else if (text.find(needle) != std::string::npos) {
      seen_[i] = kSandboxIndicators[i];
    }
  }
  // Room for an indicator split between pieces, and for an address whose
  // host the next piece goes on with.
  const std::size_t tail =
      std::max(longest_indicator() - 1, std::string_view("https://").size() + kLongestHost);
  overlap_ = text.size() > tail ? text.substr(text.size() - tail) : text;
}

std::vector<std::string> IndicatorSearch::found() {
  search(platform::to_lower_unicode(platform::replace_invalid_utf8(pending_)), true);
  pending_.clear();
  std::vector<std::string> iocs;
  for (const std::string& reported : seen_) {
    if (!reported.empty()) iocs.push_back(reported);
  }
  std::ranges::sort(iocs);
  iocs.erase(std::unique(iocs.begin(), iocs.end()), iocs.end());
  return iocs;
}

std::vector<std::string> sandbox_detection_texts(const std::vector<FileResult>& results) {
  std::vector<std::string> texts;
  for (const FileResult& result : results) {
    for (const Detection& detection : result.detections) {
      texts.push_back(detection.family.empty()
                          ? detection.rule
                          : fmt::format("{} ({})", detection.rule, detection.family));
    }
  }
  return texts;
}

std::string sandbox_verdict(const SandboxReport& report) {
  if (!report.detections.empty()) return "Malveillant";
  if (report.is_pe && report.entropy > kPackedEntropy) return "Suspect";
  if (report.iocs.size() >= kSuspectIndicators) return "Suspect";
  return "Propre";
}

SandboxReport sandbox_analyze_file(std::string_view path, std::uint64_t rule_read_cap) {
  std::string file_name = final_component(path);
  ByteCounts counts;
  IndicatorSearch indicators;
  std::string head;
  std::optional<SandboxCopy> copy;
  std::uint64_t copied = 0;

  // The copy holds only what the rule match reads; the other tests see it all.
  auto on_chunk = [&](std::span<const unsigned char> bytes) {
    if (!copy) copy = create_copy();
    if (head.size() < kHeadBytes) {
      head.append(reinterpret_cast<const char*>(bytes.data()),
                  std::min<std::size_t>(kHeadBytes - head.size(), bytes.size()));
    }
    counts.add(bytes);
    indicators.add(bytes);
    if (copy->writer && copied < rule_read_cap) {
      const std::size_t room =
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), rule_read_cap - copied));
      copy->writer->write(bytes.first(room));
      copied += room;
    }
  };
  auto read =
      platform::read_file_chunks(std::filesystem::path(std::string(path)), kChunkSize, on_chunk);
  if (!copy && read) copy = create_copy();  // an empty file gets its empty copy

  SandboxReport report;
  if (copy && copy->writer) copy->writer->close();
  if (read) {
    report.file_name = file_name;
    report.size_bytes = counts.total;
    report.entropy = byte_entropy(counts);
    report.executable_kind = executable_kind(
        std::span(reinterpret_cast<const unsigned char*>(head.data()), head.size()), counts.total);
    // A program of this host counts as the executable a packer may hide in.
    report.is_pe = !report.executable_kind.empty();
    report.iocs = indicators.found();
    if (copy && !copy->path.empty()) {
      report.detections =
          sandbox_detection_texts(scan_path_silent(copy->path.native(), rule_read_cap).results);
    }
    report.verdict = sandbox_verdict(report);
  } else {
    report = read_failure(std::move(file_name), read.error());
  }
  if (copy && !copy->path.empty()) {
    std::error_code error;
    // The analysis is answered either way; a copy left in the work folder is told.
    if (!std::filesystem::remove(copy->path, error) && error) {
      log_startup(fmt::format("La copie d’analyse {} n’a pas pu être supprimée : {}",
                              copy->path.native(), platform::os_error_text(error.value())));
    }
  }
  return report;
}

}  // namespace talvo
