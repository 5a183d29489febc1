/*
 * Switches the web block in the hosts file on and off and reports its state. Switching on reads
 * the whole file through change_system_file and appends the block. Switching off and the state
 * read go through WebBlockFinder piece by piece, up to the larger searched size, so a file another
 * program grew past the whole-file cap can still be cleaned. Each public entry point runs its work
 * inside without_exceptions, which turns any exception into a French message. File failures become
 * French texts through hosts_failure_text.
 */
#include "network/web_protection.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "logs/startup_log.h"
#include "network/hosts_file.h"
#include "network/web_block_finder.h"
#include "platform/base/unicode.h"
#include "platform/files/file_chunks.h"
#include "platform/files/file_read.h"
#include "platform/files/system_file.h"
#include "store/history.h"

namespace talvo {
namespace {

using platform::SystemFileFailure;

constexpr std::string_view kReadFailure = "Lecture du fichier hosts impossible : ";
constexpr std::string_view kWriteFailure = "Écriture du fichier hosts impossible : ";
constexpr std::string_view kRightsFailure =
    "Écriture du fichier hosts impossible (droits administrateur requis) : ";
constexpr std::string_view kNotText = "Le fichier hosts n’est pas un texte UTF-8 valide.";
// A copy this old belongs to no change still running.
constexpr std::chrono::hours kStaleCopyAge{1};
// What the state's search reads at a time.
constexpr std::size_t kSearchPiece = 1024 * 1024;

// "64 Mio", "1 Gio": the caps as the hosts texts name them.
std::string cap_text(std::uint64_t bytes) {
  // Units are tried largest first and used only when they divide exactly. 64 << 20 gives "64 Mio"
  // and 1 << 30 gives "1 Gio". 1536 matches no unit, since 1536 % 1024 is 512, so it gives "1536
  // octets".
  constexpr std::pair<std::uint64_t, std::string_view> kUnits[] = {
      {std::uint64_t{1} << 30, "Gio"}, {std::uint64_t{1} << 20, "Mio"}, {1024, "Kio"}};
  for (const auto& [unit, name] : kUnits) {
    if (bytes >= unit && bytes % unit == 0) return fmt::format("{} {}", bytes / unit, name);
  }
  return fmt::format("{} octets", bytes);
}

}  // namespace

std::string hosts_failure_text(const SystemFileFailure& failure, std::uint64_t cap) {
  // read prefixes the platform's text and refused passes it through unchanged. too_large and
  // would_pass_cap name only the cap. read_only shows the file's mode in octal, for example
  // "0444".
  switch (failure.kind) {
    case SystemFileFailure::Kind::read:
      return std::string(kReadFailure) + failure.text;
    case SystemFileFailure::Kind::refused:
      return failure.text;
    case SystemFileFailure::Kind::too_large:
      return fmt::format("Le fichier hosts dépasse {} : il n’a été ni lu ni modifié.",
                         cap_text(cap));
    case SystemFileFailure::Kind::would_pass_cap:
      return fmt::format(
          "Le fichier hosts dépasserait {} avec la liste de blocage : il n’a pas été modifié.",
          cap_text(cap));
    case SystemFileFailure::Kind::read_only:
      return fmt::format("{}le fichier est en lecture seule (droits {:04o}).", kRightsFailure,
                         failure.mode);
    case SystemFileFailure::Kind::write:
      // Only a refusal of rights calls for an administrator; a full disk or a
      // read-only file system does not.
      if (failure.error_code == EACCES || failure.error_code == EPERM) {
        return std::string(kRightsFailure) + failure.text;
      }
      return std::string(kWriteFailure) + failure.text;
    case SystemFileFailure::Kind::kept_changing:
      return "Le fichier hosts a été modifié par un autre programme pendant chaque tentative : "
             "rien n’a été écrit, réessayez.";
  }
  // A kind outside the listed cases falls back to the platform's own text.
  return failure.text;
}

namespace {

// Reads, changes and writes the file under its lock; nothing is written when
// `change` gives no new text, nor a file, read or new, larger than `cap`.
std::expected<void, std::string> change_hosts(
    std::optional<std::string> (*change)(std::string_view hosts), std::size_t cap) {
  // The UTF-8 check runs inside the locked change on the text actually read, so a non-text file is
  // refused before change sees it. When change gives none, nothing is written.
  const auto changed = platform::change_system_file(
      hosts_file_path(), cap,
      [change](std::string_view text) -> std::expected<std::optional<std::string>, std::string> {
        if (!platform::is_valid_utf8(text)) return std::unexpected(std::string(kNotText));
        return change(text);
      });
  if (!changed) return std::unexpected(hosts_failure_text(changed.error(), cap));
  return {};
}

// The file's pieces through the finder; a text that is not UTF-8 refuses.
std::expected<WebBlockFinder, std::string> find_web_block(const platform::FilePieces& pieces) {
  WebBlockFinder finder;
  if (!pieces([&](std::span<const unsigned char> piece) { finder.take(piece); })) return finder;
  // Validity is judged only after every piece is in, because a character cut at a piece's end is
  // checked once the next piece completes it.
  if (!finder.valid_text()) return std::unexpected(std::string(kNotText));
  return finder;
}

// Our block is cut out however far another program grew the file, up to the
// searched size: what stays is copied piece by piece, never held whole.
std::expected<void, std::string> cut_web_block(const HostsLimits& limits) {
  // The cap here is the searched size, not the whole size. The callback gives the block's byte
  // range, or none when there is no complete block to cut.
  const auto cut = platform::cut_system_file(
      hosts_file_path(), limits.searched_bytes,
      [](const platform::FilePieces& pieces)
          -> std::expected<std::optional<platform::ByteRange>, std::string> {
        const auto found = find_web_block(pieces);
        if (!found) return std::unexpected(found.error());
        return found->block();
      });
  // Only a file past the searched size gets this text, which also says the block could not be
  // looked for. Every other failure is worded against whole_bytes.
  if (!cut && cut.error().kind == SystemFileFailure::Kind::too_large) {
    return std::unexpected(fmt::format(
        "Le fichier hosts dépasse {} : il n’a été ni lu ni modifié, et la liste de blocage n’a "
        "pas pu y être cherchée.",
        cap_text(limits.searched_bytes)));
  }
  if (!cut) return std::unexpected(hosts_failure_text(cut.error(), limits.whole_bytes));
  return {};
}

// The start marker anywhere in the file, read piece by piece.
std::expected<bool, std::string> hosts_hold_start_marker(const HostsLimits& limits) {
  auto file = platform::open_regular_file(hosts_file_path(),
                                          {.cap = static_cast<std::size_t>(limits.searched_bytes)});
  // Only too_large is told apart. Every other open failure is reported as a read failure carrying
  // the platform's text.
  if (!file && file.error().too_large()) {
    return std::unexpected(
        hosts_failure_text({SystemFileFailure::Kind::too_large, {}, 0, 0}, limits.searched_bytes));
  }
  if (!file) return std::unexpected(std::string(kReadFailure) + file.error().text);
  WebBlockFinder finder;
  // The file is read in pieces of 1 MiB, so memory stays bounded whatever the file's size.
  const auto read = platform::read_open_file_chunks(
      file->fd, kSearchPiece, [&](std::span<const unsigned char> piece) { finder.take(piece); });
  if (!read) return std::unexpected(std::string(kReadFailure) + read.error());
  if (!finder.valid_text()) return std::unexpected(std::string(kNotText));
  // A start marker alone counts as on, even with no end marker after it, matching
  // text_with_web_block, which then refuses to add a second block.
  return finder.holds_start();
}

// The page gets a French text, never what a library threw.
template <typename Work>
auto without_exceptions(Work work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    // Allocation failure gets its own text. Any other exception becomes a generic one, so no
    // library message reaches the page.
    return std::unexpected(std::string("Mémoire insuffisante pour traiter le fichier hosts."));
  } catch (...) {
    return std::unexpected(std::string("Le fichier hosts n’a pas pu être traité."));
  }
}

}  // namespace

std::string web_block_text() {
  // The leading LF means a file ending "localhost\n" becomes "localhost\n\n# >>> ...".
  // text_without_web_block then removes that extra LF with the block and gives back "localhost\n".
  std::string block = "\n";
  block += kWebBlockStart;
  block += '\n';
  for (const std::string_view domain : kBlockedDomains) {
    block += "0.0.0.0 ";
    block += domain;
    block += '\n';
  }
  block += kWebBlockEnd;
  block += '\n';
  return block;
}

std::optional<std::string> text_with_web_block(std::string_view hosts) {
  // A start marker anywhere, even without its end marker, leaves the file unwritten.
  if (hosts.find(kWebBlockStart) != std::string_view::npos) return std::nullopt;
  std::string text(hosts);
  text += web_block_text();
  return text;
}

std::optional<std::string> text_without_web_block(std::string_view hosts) {
  WebBlockFinder finder;
  // The whole text goes in as one piece, so the finder sees every marker within it at once.
  finder.take({reinterpret_cast<const unsigned char*>(hosts.data()), hosts.size()});
  const std::optional<platform::ByteRange> block = finder.block();
  if (!block) return std::nullopt;
  // Bytes before from and from to onward are kept. The line breaks that the range covers leave
  // with the block.
  std::string text(hosts.substr(0, static_cast<std::size_t>(block->from)));
  text += hosts.substr(static_cast<std::size_t>(block->to));
  return text;
}

std::expected<void, std::string> enable_web_protection(const HostsLimits& limits) {
  // Switching on is bounded by whole_bytes, both for the file as read and for the file with the
  // block added.
  return without_exceptions([&] { return change_hosts(text_with_web_block, limits.whole_bytes); });
}

std::expected<void, std::string> disable_web_protection(const HostsLimits& limits) {
  return without_exceptions([&] { return cut_web_block(limits); });
}

void remove_stale_hosts_copies() {
  try {
    platform::remove_stale_copies(hosts_file_path(), kStaleCopyAge);
  } catch (...) {
    // Left for the next start.
  }
}

std::expected<WebStatus, std::string> web_status_within(const HostsLimits& limits) {
  // A file that cannot be read is a failure with the read error's text,
  // never "off".
  const auto enabled = without_exceptions([&] { return hosts_hold_start_marker(limits); });
  if (!enabled) return std::unexpected(enabled.error());
  // The count is that of kBlockedDomains, six, whether the block is on or off.
  return WebStatus{*enabled, kBlockedDomains.size()};
}

std::expected<WebStatus, std::string> web_status() {
  return web_status_within({});
}

std::expected<WebStatus, std::string> web_set_job_within(bool enable, const HostsLimits& limits) {
  // History and the read-back run only after the change succeeded. A failed history write is only
  // logged and never turns the result into a failure.
  const auto changed = enable ? enable_web_protection(limits) : disable_web_protection(limits);
  if (!changed) return std::unexpected(changed.error());
  return without_exceptions([&]() -> std::expected<WebStatus, std::string> {
    if (enable) {
      log_if_failed(history_log_action("Protection Web activée",
                                       "Blocage des domaines malveillants via le fichier hosts."));
    } else {
      log_if_failed(history_log_action("Protection Web désactivée",
                                       "Liste de blocage retirée du fichier hosts."));
    }
    // The state comes from reading the file again rather than from enable, so it shows what the
    // file now holds.
    return web_status_within(limits);
  });
}

std::expected<WebStatus, std::string> web_set_job(bool enable) {
  return web_set_job_within(enable, {});
}

}  // namespace talvo
