#include "drives/protect_worker.h"

#include <algorithm>

#include "drives/drive_name.h"
#include "drives/usb_drives.h"
#include "drives/write_protection.h"
#include "platform/run/worker_result_folder.h"
#include "store/worker_records.h"

namespace talvo {
namespace {

// The drives named after the mode and the result path; texts that name no
// drive are skipped, repeats kept.
std::vector<std::string> drive_letters_from_args(const std::vector<std::string>& arguments) {
  std::vector<std::string> drives;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    if (std::optional<std::string> drive = drive_letter_of(arguments[i])) {
      drives.push_back(std::move(*drive));
    }
  }
  return drives;
}

}  // namespace

int usb_protect_worker(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return 2;
  const bool enable = arguments[0] == "on";
  return platform::run_worker_into_result(arguments[1], kUsbProtectResultPrefix, [&] {
    std::vector<std::string> drives = drive_letters_from_args(arguments);
    if (const std::optional<std::string> system = system_drive()) std::erase(drives, *system);
    return protect_items_to_json(protect_drive(drives, enable));
  });
}

}  // namespace talvo
