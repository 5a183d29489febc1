#include "network/web_protection.h"

#include <mutex>

#include "network/hosts_file.h"
#include "platform/system_file.h"
#include "platform/unicode.h"
#include "store/history.h"

namespace talvo {
namespace {

constexpr std::string_view kWriteFailure =
    "Écriture du fichier hosts impossible (droits administrateur requis) : ";

// One read-change-write of the hosts file at a time: two changes must not
// each write over what the other wrote.
std::mutex& hosts_change_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::expected<std::string, std::string> read_hosts_text() {
  auto text = platform::read_system_file(hosts_file_path());
  if (!text) return text;
  if (!platform::is_valid_utf8(*text)) {
    return std::unexpected(std::string("Le fichier hosts n’est pas un texte UTF-8 valide."));
  }
  return text;
}

std::expected<void, std::string> write_hosts_text(std::string_view text) {
  auto written = platform::rewrite_system_file(hosts_file_path(), text);
  if (!written) return std::unexpected(std::string(kWriteFailure) + written.error());
  return {};
}

// Reads, changes and writes the file; nothing is written when `change` gives
// no new text.
template <typename Change>
std::expected<void, std::string> change_hosts(Change change) {
  const std::lock_guard lock(hosts_change_mutex());
  const auto text = read_hosts_text();
  if (!text) return std::unexpected(text.error());
  const std::optional<std::string> changed = change(*text);
  if (!changed) return {};
  return write_hosts_text(*changed);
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
  std::string text(hosts.substr(0, start));
  text += hosts.substr(end + kWebBlockEnd.size());
  text.resize(platform::trim_trailing_white_space(text).size());
  text += '\n';
  return text;
}

bool web_protection_enabled() {
  const auto text = read_hosts_text();
  return text && text->find(kWebBlockStart) != std::string::npos;
}

std::expected<void, std::string> enable_web_protection() {
  return change_hosts(text_with_web_block);
}

std::expected<void, std::string> disable_web_protection() {
  return change_hosts(text_without_web_block);
}

WebStatus web_status() {
  return WebStatus{web_protection_enabled(), kBlockedDomains.size()};
}

std::expected<WebStatus, std::string> web_set_job(bool enable) {
  const auto changed = enable ? enable_web_protection() : disable_web_protection();
  if (!changed) return std::unexpected(changed.error());
  if (enable) {
    history_log_action("Protection Web activée",
                       "Blocage des domaines malveillants via le fichier hosts.");
  } else {
    history_log_action("Protection Web désactivée", "Liste de blocage retirée du fichier hosts.");
  }
  return web_status();
}

}  // namespace talvo
