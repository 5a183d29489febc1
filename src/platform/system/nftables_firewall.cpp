#include "platform/system/nftables_firewall.h"

#include <nftables/libnftables.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The comment that marks the table this program made; another program's
// table of the same name is never changed.
constexpr std::string_view kOwnTableMark = "TALVO Antivirus : pare-feu";

constexpr std::string_view kSwitchFailed = "Modification du pare-feu impossible";

// Loaded in one transaction, which fails whole when a table of that name is
// there already.
std::string own_table_rules() {
  return fmt::format(
      "create table inet talvo {{ comment \"{}\"; }}\n"
      "table inet talvo {{\n"
      "  chain input {{\n"
      "    type filter hook input priority filter; policy drop;\n"
      "    iif \"lo\" accept\n"
      "    ct state established,related accept\n"
      "    icmpv6 type {{ nd-neighbor-solicit, nd-neighbor-advert, nd-router-advert }} accept\n"
      "  }}\n"
      "}}\n",
      kOwnTableMark);
}

// What nftables printed, or why it could not run.
struct Run {
  bool ok = false;
  std::string output;
  std::string error;
};

// `output_flags`: NFT_CTX_OUTPUT_JSON, NFT_CTX_OUTPUT_HANDLE or none.
Run run_commands(std::string_view commands, unsigned output_flags) {
  const NftContext context(nft_ctx_new(NFT_CTX_DEFAULT));
  if (!context) return {.ok = false, .output = {}, .error = "nftables indisponible"};
  nft_ctx_output_set_flags(context.get(), output_flags);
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
  return run.error.empty() ? std::string("aucun message") : run.error;
}

bool lacks_rights(const Run& run) {
  return run.error.find("Operation not permitted") != std::string::npos;
}

// nftables' own English words come after ours, inside the French sentence.
std::string nft_failure(std::string_view what, const Run& run) {
  const std::string cause =
      lacks_rights(run) ? "droits administrateur requis" : "nftables a refusé la commande";
  return fmt::format("{} : {} (nftables : {})", what, cause, reason_of(run));
}

// The ruleset's objects of a JSON listing; none when nftables' answer cannot be read.
std::optional<nlohmann::json> listed_objects(const Run& run) {
  nlohmann::json listing = nlohmann::json::parse(run.output, nullptr, false);
  if (listing.is_discarded() || !listing.is_object() || !listing.contains("nftables") ||
      !listing["nftables"].is_array()) {
    return std::nullopt;
  }
  return std::move(listing["nftables"]);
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

std::string unreadable_answer(std::string_view what) {
  return fmt::format("{} : réponse de nftables illisible", what);
}

// The handle of the table inet talvo among the listed tables; none when there
// is none.
std::optional<std::uint64_t> handle_of_our_name(const nlohmann::json& tables) {
  for (const nlohmann::json& item : tables) {
    if (!item.is_object() || !item.contains("table") || !item["table"].is_object()) continue;
    const nlohmann::json& table = item["table"];
    const auto handle = table.find("handle");
    if (text_field(table, "family") == "inet" && text_field(table, "name") == "talvo" &&
        handle != table.end() && handle->is_number_unsigned()) {
      return handle->get<std::uint64_t>();
    }
  }
  return std::nullopt;
}

// nftables lists a table as its declaration line with its handle, then its
// own properties one a line, its comment among them, before its first chain
// or set.
bool carries_our_mark(std::string_view listing, std::uint64_t handle) {
  const std::vector<std::string_view> lines = text_lines(listing);
  if (lines.empty() || lines[0] != fmt::format("table inet talvo {{ # handle {}", handle)) {
    return false;
  }
  const std::string mark = fmt::format("\tcomment \"{}\"", kOwnTableMark);
  for (std::size_t i = 1; i < lines.size() && !lines[i].ends_with('{') && lines[i] != "}"; ++i) {
    if (lines[i] == mark) return true;
  }
  return false;
}

// The table that bears our name now.
struct NamedTable {
  std::uint64_t handle = 0;
  bool ours = false;
};

std::expected<std::optional<NamedTable>, std::string> table_of_our_name() {
  const Run tables = run_commands("list tables", NFT_CTX_OUTPUT_JSON);
  if (!tables.ok) return std::unexpected(nft_failure(kSwitchFailed, tables));
  const std::optional<nlohmann::json> listed = listed_objects(tables);
  if (!listed) return std::unexpected(unreadable_answer(kSwitchFailed));
  const std::optional<std::uint64_t> handle = handle_of_our_name(*listed);
  if (!handle) return std::nullopt;
  // The JSON form of this nftables leaves a table's comment out.
  const Run table = run_commands("list table inet talvo", NFT_CTX_OUTPUT_HANDLE);
  if (!table.ok) return std::unexpected(nft_failure(kSwitchFailed, table));
  return NamedTable{*handle, carries_our_mark(table.output, *handle)};
}

}  // namespace

std::expected<FirewallProfiles, std::string> read_firewall_profiles() {
  constexpr std::string_view what = "Lecture du pare-feu impossible";
  const Run run = run_commands("list chains", NFT_CTX_OUTPUT_JSON);
  if (!run.ok) return std::unexpected(nft_failure(what, run));
  const std::optional<nlohmann::json> listed = listed_objects(run);
  if (!listed) return std::unexpected(unreadable_answer(what));
  bool on = false;
  for (const nlohmann::json& item : *listed) on = on || drops_input(item);
  return FirewallProfiles{.domain = on, .private_profile = on, .public_profile = on};
}

// Ours is taken away by its handle, so that a table put in its place
// meanwhile is not; loading ours afresh fails should one of our name be there.
std::expected<void, std::string> switch_firewall(bool enable) {
  const std::expected<std::optional<NamedTable>, std::string> named = table_of_our_name();
  if (!named) return std::unexpected(named.error());
  if (*named && !(*named)->ours) {
    return std::unexpected(fmt::format(
        "{} : la table nftables inet talvo a été créée par un autre programme ; TALVO la laisse "
        "telle quelle.",
        kSwitchFailed));
  }
  std::string commands;
  if (*named) commands = fmt::format("delete table inet handle {}\n", (*named)->handle);
  if (enable) commands += own_table_rules();
  if (commands.empty()) return {};
  const Run run = run_commands(commands, 0);
  if (!run.ok) return std::unexpected(nft_failure(kSwitchFailed, run));
  return {};
}

}  // namespace talvo::platform
