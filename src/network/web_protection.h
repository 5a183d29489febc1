#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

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
// end marker that follows it), trailing white space removed and one LF added;
// none when there is no such block.
std::optional<std::string> text_without_web_block(std::string_view hosts);

// The hosts file holds the start marker; false when it cannot be read.
bool web_protection_enabled();

// Change the hosts file. Changes made at the same time by this process run
// one after the other.
std::expected<void, std::string> enable_web_protection();
std::expected<void, std::string> disable_web_protection();

// The answer of web_status.
WebStatus web_status();

// The body of web_set: the change, its history action, then the state read
// back.
std::expected<WebStatus, std::string> web_set_job(bool enable);

}  // namespace talvo
