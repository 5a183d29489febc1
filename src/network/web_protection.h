#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/system_file.h"
#include "store/command_records.h"

namespace talvo {

inline constexpr std::string_view kWebBlockStart = "# >>> TALVO-WEB-PROTECTION >>>";
inline constexpr std::string_view kWebBlockEnd = "# <<< TALVO-WEB-PROTECTION <<<";

// Two public test domains for checking that malware blocking works, then
// stand-ins for a phishing, a malware, a tracking and an advertising site.
inline constexpr std::array<std::string_view, 6> kBlockedDomains = {
    "malware.testcategory.com", "www.wicar.org",        "phishing.example.com",
    "malware.example.com",      "tracking.example.com", "ads.example.com",
};

// The lines added to the hosts file, each ending with LF, after a first LF
// that starts a new line whatever the file's last line ends with.
std::string web_block_text();

// The hosts text with the block appended; none when it already holds the
// start marker.
std::optional<std::string> text_with_web_block(std::string_view hosts);

// The hosts text without its first block (from the first start marker to the
// end marker that follows it) together with the line break before the block
// and the one that ends it, so that switching on and off gives back the
// user's bytes; none when there is no such block.
std::optional<std::string> text_without_web_block(std::string_view hosts);

// How large a hosts file may be: read whole, and made by switching on, up to
// `whole_bytes`; read piece by piece, for its state and for switching off, up
// to `searched_bytes`, so that our block stays removable from a file that
// another program grew.
struct HostsLimits {
  std::size_t whole_bytes = std::size_t{64} << 20;
  std::uint64_t searched_bytes = std::uint64_t{1} << 30;
};

// The French text of a failed read or change of the hosts file. Only a
// refusal of rights says administrator rights are needed; a file past
// `cap` says so.
std::string hosts_failure_text(const platform::SystemFileFailure& failure,
                               std::uint64_t cap = HostsLimits{}.whole_bytes);

// Change the hosts file. Changes made at the same time, by this process or by
// other running copies, run one after the other; a file its owner may not
// write is refused and left untouched. Switching on refuses a file past the
// limits' whole size, or one it would take past it; switching off finds and
// removes our block in a file of up to the searched size, read and copied
// piece by piece.
std::expected<void, std::string> enable_web_protection(const HostsLimits& limits = {});
std::expected<void, std::string> disable_web_protection(const HostsLimits& limits = {});

// At start: the temporary copies that a change killed half-way left beside
// the hosts file more than an hour ago are removed.
void remove_stale_hosts_copies();

// The answer of web_status: the start marker anywhere in a file of up to the
// searched size.
std::expected<WebStatus, std::string> web_status();
std::expected<WebStatus, std::string> web_status_within(const HostsLimits& limits);

// The body of web_set: the change, its history action, then the state read
// back.
std::expected<WebStatus, std::string> web_set_job(bool enable);
std::expected<WebStatus, std::string> web_set_job_within(bool enable, const HostsLimits& limits);

}  // namespace talvo
