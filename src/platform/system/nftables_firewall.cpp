#include "platform/system/nftables_firewall.h"

#include <nftables/libnftables.h>

#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/base/unicode.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

struct NftContextFree {
  void operator()(nft_ctx* context) const { nft_ctx_free(context); }
};
using NftContext = std::unique_ptr<nft_ctx, NftContextFree>;

constexpr std::string_view kOwnTableRemoval =
    "add table inet talvo\n"
    "delete table inet talvo\n";

// What nftables printed, or why it could not run.
struct Run {
  bool ok = false;
  std::string output;
  std::string error;
};

Run run_commands(std::string_view commands, bool json) {
  const NftContext context(nft_ctx_new(NFT_CTX_DEFAULT));
  if (!context) return {.ok = false, .output = {}, .error = "nftables indisponible"};
  if (json) nft_ctx_output_set_flags(context.get(), NFT_CTX_OUTPUT_JSON);
  if (nft_ctx_buffer_output(context.get()) != 0 || nft_ctx_buffer_error(context.get()) != 0) {
    return {.ok = false, .output = {}, .error = "nftables indisponible"};
  }
  const std::string text(commands);
  const int status = nft_run_cmd_from_buffer(context.get(), text.c_str());
  const char* output = nft_ctx_get_output_buffer(context.get());
  const char* error = nft_ctx_get_error_buffer(context.get());
  return {.ok = status == 0,
          .output = output != nullptr ? output : "",
          .error = replace_invalid_utf8(trim_blanks(error != nullptr ? error : ""))};
}

// nftables' first error line, which names the cause.
std::string reason_of(const Run& run) {
  const std::vector<std::string_view> lines = text_lines(run.error);
  for (const std::string_view line : lines) {
    const std::size_t at = line.find("Error:");
    if (at != std::string_view::npos) return std::string(trim_blanks(line.substr(at + 6)));
  }
  return run.error.empty() ? std::string("nftables a échoué sans dire pourquoi") : run.error;
}

bool lacks_rights(const Run& run) {
  return run.error.find("Operation not permitted") != std::string::npos;
}

std::string nft_failure(std::string_view what, const Run& run) {
  if (lacks_rights(run)) {
    return fmt::format("{} (droits administrateur requis) : {}", what, reason_of(run));
  }
  return fmt::format("{} : {}", what, reason_of(run));
}

bool is_filtering_family(const std::string& family) {
  return family == "inet" || family == "ip" || family == "ip6";
}

std::string text_field(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool drops_input(const nlohmann::json& item) {
  if (!item.is_object()) return false;
  const auto chain = item.find("chain");
  if (chain == item.end() || !chain->is_object()) return false;
  return text_field(*chain, "hook") == "input" && text_field(*chain, "policy") == "drop" &&
         is_filtering_family(text_field(*chain, "family"));
}

}  // namespace

const std::string_view kOwnFirewallTable =
    "add table inet talvo\n"
    "delete table inet talvo\n"
    "table inet talvo {\n"
    "  chain input {\n"
    "    type filter hook input priority filter; policy drop;\n"
    "    iif \"lo\" accept\n"
    "    ct state established,related accept\n"
    "    icmpv6 type { nd-neighbor-solicit, nd-neighbor-advert, nd-router-advert } accept\n"
    "  }\n"
    "}\n";

std::expected<FirewallProfiles, std::string> read_firewall_profiles() {
  const Run run = run_commands("list chains", true);
  if (!run.ok) return std::unexpected(nft_failure("Lecture du pare-feu impossible", run));
  const nlohmann::json ruleset = nlohmann::json::parse(run.output, nullptr, false);
  if (ruleset.is_discarded() || !ruleset.is_object() || !ruleset.contains("nftables") ||
      !ruleset["nftables"].is_array()) {
    return std::unexpected(
        std::string("Lecture du pare-feu impossible : réponse de nftables illisible"));
  }
  bool on = false;
  for (const nlohmann::json& item : ruleset["nftables"]) on = on || drops_input(item);
  return FirewallProfiles{.domain = on, .private_profile = on, .public_profile = on};
}

std::expected<void, std::string> switch_firewall(bool enable) {
  const Run run = run_commands(enable ? kOwnFirewallTable : kOwnTableRemoval, false);
  if (!run.ok) return std::unexpected(nft_failure("Modification du pare-feu impossible", run));
  return {};
}

}  // namespace talvo::platform
