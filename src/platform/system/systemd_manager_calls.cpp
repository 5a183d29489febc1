/*
 * Opens the bus to the systemd manager and makes blocking method calls on it. sd-bus's negative
 * error codes and bus errors become French failure texts. open_bus gives the connection.
 * call_manager builds a request, lets the caller's append add arguments (append_texts for string
 * arrays) and returns the owned reply.
 */
#include "platform/system/systemd_manager_calls.h"

#include <string_view>

#include <fmt/format.h>

#include "platform/base/os_error.h"

namespace talvo::platform::systemd {
namespace {

constexpr std::string_view kNoSystemd = "systemd ne fonctionne pas sur ce système";

}  // namespace

// sd-bus codes are negative errno values, hence the negation before the error is named.
std::string unreadable(int code) {
  return fmt::format("réponse de systemd illisible : {}", os_error_text(-code));
}

// The two names of an absent manager are checked before is_set, since they are set errors too. An
// unset error means the call itself failed, not that the manager refused it.
std::string call_failure(const BusError& error, int code) {
  if (error.has_name(SD_BUS_ERROR_SERVICE_UNKNOWN) ||
      error.has_name(SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    return fmt::format("{} (aucun gestionnaire de services sur le bus : {})", kNoSystemd,
                       error.message());
  }
  if (error.is_set()) return fmt::format("systemd a refusé : {}", error.message());
  return fmt::format("systemd ne répond pas : {}", os_error_text(-code));
}

std::expected<BusOwner, std::string> open_bus(const SystemdBus& where) {
  sd_bus* raw = nullptr;
  int r = 0;
  // An empty address opens the system bus. Any other address is connected as a bus client, which
  // registers on the bus before any call.
  if (where.address.empty()) {
    r = sd_bus_open_system(&raw);
  } else {
    r = sd_bus_new(&raw);
    if (r >= 0) r = sd_bus_set_address(raw, where.address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(raw, 1);
    if (r >= 0) r = sd_bus_start(raw);
  }
  // Owned before r is checked, so that a half-set-up connection is released on failure too.
  BusOwner bus(raw);
  if (r < 0) {
    return std::unexpected(
        fmt::format("{} (bus système injoignable : {})", kNoSystemd, os_error_text(-r)));
  }
  return bus;
}

int append_texts(sd_bus_message* message, const Texts& texts) {
  // Once r is negative, the remaining appends are skipped and that first error is returned; an
  // empty list gives an empty array.
  int r = sd_bus_message_open_container(message, 'a', "s");
  for (const std::string& text : texts) {
    if (r >= 0) r = sd_bus_message_append(message, "s", text.c_str());
  }
  if (r >= 0) r = sd_bus_message_close_container(message);
  return r;
}

std::expected<MessageOwner, std::string> call_manager(sd_bus* bus, const char* member,
                                                      const Append& append) {
  sd_bus_message* raw_request = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw_request, kManagerName, kManagerPath,
                                         kManagerInterface, member);
  MessageOwner request(raw_request);
  // The manager is never started on demand: a bus whose own files would start
  // one (a session bus) must answer that there is none.
  if (r >= 0) r = sd_bus_message_set_auto_start(request.get(), 0);
  if (r >= 0 && append) r = append(request.get());
  if (r < 0)
    return std::unexpected(fmt::format("appel à systemd impossible : {}", os_error_text(-r)));
  BusError error;
  sd_bus_message* raw_reply = nullptr;
  // A timeout of 0 takes sd-bus's default. The reply is owned before r is checked.
  r = sd_bus_call(bus, request.get(), 0, error.get(), &raw_reply);
  MessageOwner reply(raw_reply);
  if (r < 0) return std::unexpected(call_failure(error, r));
  return reply;
}

}  // namespace talvo::platform::systemd
