/*
 * Builds the services optimiser's listing. query_services turns each unit into a Raw row;
 * count_process_services counts rows per process over all of them; annotate filters each row and
 * converts it to a ServiceInfo, using the saved stops and the counts; sort_services orders the
 * result. find_service looks one row up by name, and service_info_to_value turns a row into its
 * JSON form.
 */
#include "system/services_listing.h"

#include <algorithm>

#include "platform/base/unicode.h"
#include "platform/system/systemd_units.h"
#include "system/services_catalog.h"
#include "system/services_filters.h"

namespace talvo {
namespace {

// 1 << 20 is 1,048,576. The division below truncates, so 3,000,000 bytes gives 2.
constexpr std::uint64_t kBytesPerMegabyte = 1u << 20;

bool is_running(const Raw& row) {
  // The test matches exactly the "Running" text that raw_service_of writes.
  return row.state == "Running";
}

// The row's description collapsed to single blanks, and its kind; none when
// the row is not listed.
struct Listing {
  std::string kind;
  std::string description;
};

// A row in the catalog is listed whatever its path or state, as "windows". Any other row must be
// third-party and be running, have a start mode of exactly "Auto" (case-sensitive) or have been
// stopped by the program.
std::optional<Listing> listing_of(const Raw& row, bool stopped_by_talvo) {
  if (const OptimizerService* known = find_optimizer_service(row.name)) {
    return Listing{"windows", platform::collapse_white_space(known->text)};
  }
  // A missing path reads as empty, which counts as the system's, so the row is dropped.
  if (!is_third_party_service(row.path_name.value_or(""))) return std::nullopt;
  if (!is_running(row) && row.start_mode != "Auto" && !stopped_by_talvo) return std::nullopt;
  return Listing{"tiers", platform::collapse_white_space(row.description.value_or(""))};
}

bool is_shared(const Raw& row, const ProcessServiceCounts& counts) {
  // An absent process id or id 0 is never shared; count_process_services skips those ids as well.
  if (!row.process_id || *row.process_id == 0) return false;
  const auto found = counts.find(*row.process_id);
  // Shared means two or more rows run in the same process.
  return found != counts.end() && found->second >= 2;
}

std::optional<ServiceInfo> annotate(const Raw& row, const StoppedServices& saved,
                                    const ProcessServiceCounts& counts) {
  // The "talvo" test uses the lower-cased name and path. The critical test uses the name as the
  // service manager spells it.
  if (is_own_service_name(platform::to_lower_ascii(row.name)) ||
      is_own_service_name(platform::to_lower_ascii(row.path_name.value_or(""))) ||
      is_critical_service(row.name)) {
    return std::nullopt;
  }
  // Invalid names are dropped, so every listed row passes the same check that change_service
  // applies.
  if (!is_valid_service_name(row.name)) return std::nullopt;
  const bool running = is_running(row);
  const bool stopped_by_talvo = saved.contains(row.name);
  std::optional<Listing> listing = listing_of(row, stopped_by_talvo);
  if (!listing) return std::nullopt;

  // A missing or blank display name falls back to the key name.
  const bool has_display = row.display_name && !platform::is_blank(*row.display_name);
  return ServiceInfo{
      .name = row.name,
      .display = has_display ? *row.display_name : row.name,
      .description = std::move(listing->description),
      .running = running,
      .start_mode = row.start_mode.value_or(""),
      .mem_mb = running && row.mem ? *row.mem / kBytesPerMegabyte : 0,
      .shared = is_shared(row, counts),
      .kind = std::move(listing->kind),
      .stopped_by_talvo = stopped_by_talvo,
  };
}

// An empty text becomes absent, which the value_or("") calls in annotate turn back into "".
std::optional<std::string> present(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// One service manager row in the listing's terms: running is "Running" or
// "Stopped", and a missing text stays absent.
Raw raw_service_of(const platform::ServiceUnit& unit) {
  return Raw{
      .name = unit.name,
      .display_name = present(unit.display),
      .state = unit.running ? "Running" : "Stopped",
      .start_mode = present(unit.start_mode),
      .process_id = unit.process_id,
      .path_name = present(unit.path),
      .description = present(unit.description),
      .mem = unit.memory_bytes,
  };
}

std::expected<std::vector<Raw>, std::string> query_services() {
  std::expected<std::vector<platform::ServiceUnit>, std::string> units =
      platform::read_service_units();
  if (!units) return std::unexpected("Lecture des services impossible : " + units.error());
  std::vector<Raw> rows;
  rows.reserve(units->size());
  for (const platform::ServiceUnit& unit : *units) rows.push_back(raw_service_of(unit));
  return rows;
}

}  // namespace

Json service_info_to_value(const ServiceInfo& info) {
  return Json{{"name", info.name},
              {"display", info.display},
              {"description", info.description},
              {"running", info.running},
              {"start_mode", info.start_mode},
              {"mem_mb", info.mem_mb},
              {"shared", info.shared},
              {"kind", info.kind},
              {"stopped_by_talvo", info.stopped_by_talvo}};
}

// The counts cover every row before filtering. A process hosting one listed and one hidden service
// still makes the listed row shared.
ProcessServiceCounts count_process_services(std::span<const Raw> rows) {
  ProcessServiceCounts counts;
  for (const Raw& row : rows) {
    if (row.process_id && *row.process_id != 0) ++counts[*row.process_id];
  }
  return counts;
}

std::vector<ServiceInfo> annotate_services(std::span<const Raw> rows, const StoppedServices& saved,
                                           const ProcessServiceCounts& counts) {
  std::vector<ServiceInfo> services;
  for (const Raw& row : rows) {
    if (std::optional<ServiceInfo> info = annotate(row, saved, counts)) {
      services.push_back(std::move(*info));
    }
  }
  return services;
}

void sort_services(std::vector<ServiceInfo>& services) {
  // std::string compares its bytes as unsigned char, so this is UTF-8 byte order.
  std::stable_sort(services.begin(), services.end(),
                   [](const ServiceInfo& left, const ServiceInfo& right) {
                     // Running rows come first. Stopped rows all have mem_mb 0, so among them only
                     // display decides. Example: running 50, running 10, then stopped rows in name
                     // order.
                     if (left.running != right.running) return left.running;
                     if (left.mem_mb != right.mem_mb) return left.mem_mb > right.mem_mb;
                     return left.display < right.display;
                   });
}

std::expected<std::vector<ServiceInfo>, std::string> list_windows_services() {
  const std::expected<std::vector<Raw>, std::string> rows = query_services();
  if (!rows) return std::unexpected(rows.error());
  // This read takes no lock, and a file that cannot be read lists as no saved stops.
  const StoppedServices saved = load_stopped_services();
  std::vector<ServiceInfo> services =
      annotate_services(*rows, saved, count_process_services(*rows));
  sort_services(services);
  return services;
}

std::optional<ServiceInfo> find_service(std::span<const ServiceInfo> services,
                                        std::string_view name) {
  // The first match wins if two rows differ only in ASCII case.
  const auto found = std::find_if(services.begin(), services.end(), [&](const ServiceInfo& row) {
    return platform::equals_ignore_ascii_case(row.name, name);
  });
  if (found == services.end()) return std::nullopt;
  return *found;
}

}  // namespace talvo
