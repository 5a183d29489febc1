#include "network/web_protection.h"

#include <cerrno>
#include <chrono>
#include <new>

#include <fmt/format.h>

#include "network/hosts_file.h"
#include "platform/base/unicode.h"
#include "platform/files/system_file.h"
#include "store/history.h"

namespace talvo {
namespace {

using platform::SystemFileFailure;

constexpr std::string_view kReadFailure = "Lecture du fichier hosts impossible : ";
constexpr std::string_view kWriteFailure = "Écriture du fichier hosts impossible : ";
constexpr std::string_view kRightsFailure =
    "Écriture du fichier hosts impossible (droits administrateur requis) : ";
// Far above any real hosts file; a larger one is neither read nor held in
// memory, and switching on never makes one.
constexpr std::size_t kHostsCap = std::size_t{64} << 20;
// A copy this old belongs to no change still running.
constexpr std::chrono::hours kStaleCopyAge{1};

}  // namespace

std::string hosts_failure_text(const SystemFileFailure& failure) {
  switch (failure.kind) {
    case SystemFileFailure::Kind::read:
      return std::string(kReadFailure) + failure.text;
    case SystemFileFailure::Kind::refused:
      return failure.text;
    case SystemFileFailure::Kind::too_large:
      return "Le fichier hosts dépasse 64 Mio : il n’a été ni lu ni modifié.";
    case SystemFileFailure::Kind::would_pass_cap:
      return "Le fichier hosts dépasserait 64 Mio avec la liste de blocage : il n’a pas été "
             "modifié.";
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
  return failure.text;
}

namespace {

// Our own block may stand past the cap, where a switch on of an earlier
// version put it: the state is read, and the block removed, all the same.
std::size_t cap_with_own_block() {
  return kHostsCap + web_block_text().size();
}

std::expected<std::string, std::string> read_hosts_text() {
  auto text = platform::read_system_file(hosts_file_path(), cap_with_own_block());
  if (!text) return std::unexpected(hosts_failure_text(text.error()));
  if (!platform::is_valid_utf8(*text)) {
    return std::unexpected(std::string("Le fichier hosts n’est pas un texte UTF-8 valide."));
  }
  return std::move(*text);
}

// Reads, changes and writes the file under its lock; nothing is written when
// `change` gives no new text, nor a file, read or new, larger than `cap`.
std::expected<void, std::string> change_hosts(
    std::optional<std::string> (*change)(std::string_view hosts), std::size_t cap) {
  const auto changed = platform::change_system_file(
      hosts_file_path(), cap,
      [change](std::string_view text) -> std::expected<std::optional<std::string>, std::string> {
        if (!platform::is_valid_utf8(text)) {
          return std::unexpected(std::string("Le fichier hosts n’est pas un texte UTF-8 valide."));
        }
        return change(text);
      });
  if (!changed) return std::unexpected(hosts_failure_text(changed.error()));
  return {};
}

// The page gets a French text, never what a library threw.
template <typename Work>
auto without_exceptions(Work work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("Mémoire insuffisante pour traiter le fichier hosts."));
  } catch (...) {
    return std::unexpected(std::string("Le fichier hosts n’a pas pu être traité."));
  }
}

}  // namespace

std::string web_block_text() {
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
  if (hosts.find(kWebBlockStart) != std::string_view::npos) return std::nullopt;
  std::string text(hosts);
  text += web_block_text();
  return text;
}

std::optional<std::string> text_without_web_block(std::string_view hosts) {
  const std::size_t start = hosts.find(kWebBlockStart);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = hosts.find(kWebBlockEnd, start + kWebBlockStart.size());
  if (end == std::string_view::npos) return std::nullopt;
  // The block goes with the line break that the switch on put before it and
  // its last line's own, so that the user's bytes come back as they were.
  std::size_t cut_from = start;
  if (cut_from > 0 && hosts[cut_from - 1] == '\n') --cut_from;
  std::size_t cut_to = end + kWebBlockEnd.size();
  if (cut_to < hosts.size() && hosts[cut_to] == '\n') ++cut_to;
  std::string text(hosts.substr(0, cut_from));
  text += hosts.substr(cut_to);
  return text;
}

std::expected<void, std::string> enable_web_protection() {
  return without_exceptions([] { return change_hosts(text_with_web_block, kHostsCap); });
}

// Removing the block only makes the file smaller: it is never refused for
// the block's own bytes.
std::expected<void, std::string> disable_web_protection() {
  return without_exceptions(
      [] { return change_hosts(text_without_web_block, cap_with_own_block()); });
}

void remove_stale_hosts_copies() {
  try {
    platform::remove_stale_copies(hosts_file_path(), kStaleCopyAge);
  } catch (...) {
    // Left for the next start.
  }
}

namespace {

// The hosts file holds the start marker; a file that cannot be read is a
// failure with the read error's text, never "off".
std::expected<bool, std::string> web_protection_enabled() {
  return without_exceptions([]() -> std::expected<bool, std::string> {
    const auto text = read_hosts_text();
    if (!text) return std::unexpected(text.error());
    return text->find(kWebBlockStart) != std::string::npos;
  });
}

}  // namespace

std::expected<WebStatus, std::string> web_status() {
  const auto enabled = web_protection_enabled();
  if (!enabled) return std::unexpected(enabled.error());
  return WebStatus{*enabled, kBlockedDomains.size()};
}

std::expected<WebStatus, std::string> web_set_job(bool enable) {
  const auto changed = enable ? enable_web_protection() : disable_web_protection();
  if (!changed) return std::unexpected(changed.error());
  return without_exceptions([enable]() -> std::expected<WebStatus, std::string> {
    if (enable) {
      history_log_action("Protection Web activée",
                         "Blocage des domaines malveillants via le fichier hosts.");
    } else {
      history_log_action("Protection Web désactivée", "Liste de blocage retirée du fichier hosts.");
    }
    return web_status();
  });
}

}  // namespace talvo
