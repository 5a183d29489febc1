/*
 * Counts the running service units through the platform and puts a French sentence start in front
 * of a failure's reason.
 */
#include "system/running_services.h"

#include "platform/system/systemd_units.h"

namespace talvo {

std::expected<std::uint32_t, std::string> count_running_services() {
  std::expected<std::uint32_t, std::string> count = platform::count_running_service_units();
  if (!count) return std::unexpected("Lecture des services impossible : " + count.error());
  return count;
}

}  // namespace talvo
