/*
 * Asks the update service for the newest version and turns every outcome into an UpdateInfo.
 * check_for_update builds the address from update_base_address and program_version, calls http_get
 * at most twice, and hands the answer to from_answer. A failure left after that becomes the
 * "offline" result. A 404, an unreadable or malformed body and the outdated flag each map to their
 * own status and French message.
 */
#include "shell/update_check.h"

#include <cstdlib>
#include <thread>

#include "context/build_settings.h"
#include "platform/base/unicode.h"
#include "store/worker_records.h"

namespace talvo {
namespace {

constexpr std::string_view kUpToDate = "Vous utilisez la dernière version.";
constexpr std::string_view kOffline =
    "Serveur de mise à jour injoignable. Vérifiez votre connexion Internet, puis réessayez.";

// Shared by every result that offers nothing: latest equals current, no notes, not mandatory.
UpdateInfo no_answer(std::string_view version, std::string_view status, std::string message) {
  return {.available = false,
          .current_version = std::string(version),
          .latest_version = std::string(version),
          .mandatory = false,
          .release_notes = {},
          .status = std::string(status),
          .message = std::move(message)};
}

UpdateInfo from_answer(std::string_view version, const HttpAnswer& answer) {
  // A 404 answers "up_to_date" rather than "error", before the body is looked at.
  if (answer.status == 404) return no_answer(version, "up_to_date", std::string(kUpToDate));
  // A body the HTTP layer could not read carries its own failure text, which then takes the same
  // "error" path as a body that does not parse.
  std::expected<BackendUpdate, std::string> update = answer.body_failure.empty()
                                                         ? backend_update_from_bytes(answer.body)
                                                         : std::unexpected(answer.body_failure);
  if (!update) return no_answer(version, "error", "Réponse serveur invalide : " + update.error());
  const bool outdated = update->current_is_outdated;
  return {.available = outdated,
          .current_version = std::string(version),
          .latest_version = update->latest_version,
          .mandatory = update->mandatory,
          .release_notes = update->release_notes,
          .status = outdated ? "update_available" : "up_to_date",
          .message = outdated ? "Version " + update->latest_version + " disponible."
                              : std::string(kUpToDate)};
}

UpdateInfo update_offline_result(std::string_view version) {
  return no_answer(version, "offline", std::string(kOffline));
}

}  // namespace

std::string update_base_address() {
  // Read as it is: an empty value is the user's choice too.
  if (const char* value = std::getenv("TALVO_API_BASE");
      value != nullptr && platform::is_valid_utf8(value)) {
    return value;
  }
  return std::string(default_update_base_address());
}

std::string update_request_address(std::string_view base, std::string_view version) {
  return std::string(base) + "/updates/latest?current=" + std::string(version);
}

UpdateInfo check_for_update(const UpdateCheckOptions& options) {
  const std::string_view version = program_version();
  const std::string address = update_request_address(update_base_address(), version);
  std::expected<HttpAnswer, HttpFailure> answer = http_get(address, options.limits);
  // One retry at most, after retry_pause (1.5 s by default); a failure marked no_client is not
  // retried and goes straight to "offline".
  if (!answer && !answer.error().no_client) {
    std::this_thread::sleep_for(options.retry_pause);
    answer = http_get(address, options.limits);
  }
  if (!answer) return update_offline_result(version);
  return from_answer(version, *answer);
}

}  // namespace talvo
