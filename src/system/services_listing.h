#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/system/service_unit.h"
#include "store/json_form.h"
#include "store/worker_records.h"
#include "system/services_store.h"

namespace talvo {

// One row of the services optimiser; fields in their JSON order.
struct ServiceInfo {
  std::string name{};
  std::string display{};
  std::string description{};
  bool running = false;
  std::string start_mode{};
  std::uint64_t mem_mb = 0;
  bool shared = false;
  std::string kind{};  // "windows" (a known service) or "tiers"
  bool stopped_by_talvo = false;

  bool operator==(const ServiceInfo&) const = default;
};

Json service_info_to_value(const ServiceInfo& info);

// Process id to the number of rows it hosts, over every row of the query.
using ProcessServiceCounts = std::unordered_map<std::uint32_t, std::size_t>;

ProcessServiceCounts count_process_services(std::span<const Raw> rows);

// The listed rows, in row order: the program's own, the critical units and
// invalid names left out, the known services always in, other software's
// only when it runs, starts automatically or was stopped by the program.
std::vector<ServiceInfo> annotate_services(std::span<const Raw> rows, const StoppedServices& saved,
                                           const ProcessServiceCounts& counts);

// Stable: running first, then larger mem_mb, then display by its UTF-8 bytes.
void sort_services(std::vector<ServiceInfo>& services);

// The whole listing; fails with the reason when the service manager cannot
// be read.
std::expected<std::vector<ServiceInfo>, std::string> list_windows_services();

// The first row whose name equals `name`, ASCII case ignored.
std::optional<ServiceInfo> find_service(std::span<const ServiceInfo> services,
                                        std::string_view name);

}  // namespace talvo
