/*
 * Builds the text of a log export from the start-up log and the history, and writes it to a new
 * file. exported_logs_text puts three sections under headings: the log itself, its panic lines
 * picked out by panic_lines, and one line per history event. export_logs checks the target, reads
 * the log under a size cap, builds the text and refuses when anything already stands at the
 * target. It then writes with keep and mode 0600.
 */
#include "shell/log_export.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "logs/startup_log.h"
#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

// The log is started afresh past 256 KiB; this leaves room for one that grew
// since.
constexpr std::size_t kLogReadLimit = 4 * 1024 * 1024;
// A line counts as a panic when it holds this mark anywhere.
constexpr std::string_view kPanicMark = "] PANIC: ";

std::string heading(std::string_view title) {
  return fmt::format("===== {} =====\n", title);
}

// Works line by line. A last line without a final newline is still checked, and the loop stops
// after it.
std::string panic_lines(std::string_view log) {
  std::string lines;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    const std::string_view line = log.substr(0, end);
    if (line.find(kPanicMark) != std::string_view::npos) {
      lines += line;
      lines += '\n';
    }
    if (end == std::string_view::npos) break;
    log.remove_prefix(end + 1);
  }
  return lines;
}

std::string event_date(std::uint64_t epoch) {
  const std::chrono::sys_seconds when{std::chrono::seconds(static_cast<std::int64_t>(epoch))};
  return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", when);
}

// One event per line; the lines of a long detail are indented below it.
std::string event_line(const HistoryEvent& event) {
  std::string detail = event.detail;
  for (std::size_t at = detail.find('\n'); at != std::string::npos;
       at = detail.find('\n', at + 3)) {
    detail.replace(at, 1, "\n  ");
  }
  return fmt::format("[{}] {} — {} : {} ({})\n", event_date(event.date_epoch), event.etype,
                     event.title, detail, event.status);
}

std::string with_final_newline(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

std::string exported_logs_text(std::string_view startup_log,
                               const std::vector<HistoryEvent>& history) {
  const std::string log = platform::replace_invalid_utf8(startup_log);
  const std::string panics = panic_lines(log);
  std::string text = heading("Journal de démarrage (startup.log)");
  // An empty log gets a placeholder. Otherwise a final newline is added so that the next heading
  // starts on its own line.
  text += log.empty() ? "(vide)\n" : with_final_newline(log);
  text += '\n' + heading("Journal des incidents");
  text += panics.empty() ? "Aucun incident enregistré.\n" : panics;
  text += '\n' + heading("Historique");
  if (history.empty()) text += "(vide)\n";
  for (const HistoryEvent& event : history) {
    // The line is cleaned after formatting, so type, title, detail and status are all covered at
    // once.
    text += platform::replace_invalid_utf8(event_line(event));
  }
  return text;
}

std::expected<std::string, std::string> export_logs(const std::string& target) {
  const std::filesystem::path path(target);
  if (target.empty() || !path.is_absolute()) {
    return std::unexpected(fmt::format("Export impossible : chemin invalide « {} »",
                                       platform::replace_invalid_utf8(target)));
  }
  // A reason from refused_store_path stops the export before the log is read.
  if (const std::optional<std::string> refused = refused_store_path(startup_log_path())) {
    return std::unexpected("Lecture du journal impossible : " + *refused);
  }
  const auto log = platform::read_file_if_present(startup_log_path(), {.cap = kLogReadLimit});
  if (!log) return std::unexpected("Lecture du journal impossible : " + log.error().text);
  // A missing log reads as empty and is shown as the placeholder.
  const std::string text = exported_logs_text(log->value_or(""), history_load());
  std::error_code error;
  // symlink_status looks at a link itself, so even a dangling link stops the export. Any error
  // other than a missing file also does, since the type is then not not_found.
  if (std::filesystem::symlink_status(path, error).type() !=
      std::filesystem::file_type::not_found) {
    return std::unexpected(
        fmt::format("Export impossible : {} existe déjà (rien n’a été remplacé).",
                    platform::replace_invalid_utf8(target)));
  }
  // keep is passed as well, so a file that appears between the check and the write is still not
  // replaced.
  if (auto written = platform::write_file(path, text,
                                          {.existing = platform::ExistingName::keep, .mode = 0600});
      !written) {
    return std::unexpected("Export impossible : " + written.error().text);
  }
  return target;
}

}  // namespace talvo
