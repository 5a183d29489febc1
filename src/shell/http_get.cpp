/*
 * Performs one bounded HTTP GET through libcurl. http_get sets up an easy handle with the protocol
 * list, time limit and error buffer, and take_body, as the write callback, collects the body into
 * a Transfer up to the byte limit. The answer is then sorted by status: no status at all is a
 * failure, a 404 keeps an empty body, and any other status keeps what was read, with a reason when
 * reading stopped early.
 */
#include "shell/http_get.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace talvo {
namespace {

// Shared with take_body through CURLOPT_WRITEDATA; failure is set only when the size limit stops
// the body.
struct Transfer {
  CURL* handle = nullptr;
  std::size_t limit = 0;
  std::string body{};
  std::string failure{};
};

// The body is taken up to the limit; a 404 is not read at all.
std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status == 404) return 0;
  const std::size_t bytes = size * count;
  // The body never grows past the limit, so the subtraction cannot wrap. For example, with a limit
  // of 1024 and 1000 bytes held, a chunk of 30 is refused; returning 0 makes curl abort the
  // transfer.
  if (bytes > transfer->limit - transfer->body.size()) {
    transfer->failure = fmt::format("réponse de plus de {} octets", transfer->limit);
    return 0;
  }
  transfer->body.append(data, bytes);
  return bytes;
}

void initialise_client() {
  static std::once_flag once;
  // curl_global_init is not thread-safe, so it runs once for the whole process.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<HttpAnswer, HttpFailure> http_get(const std::string& address,
                                                const HttpLimits& limits) {
  initialise_client();
  char error_text[CURL_ERROR_SIZE] = {};
  Transfer transfer{.limit = limits.body_limit};
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                   curl_easy_cleanup);
  if (!handle) return std::unexpected(HttpFailure{true, "client HTTP indisponible"});
  transfer.handle = handle.get();
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its time-outs, since this can run on worker threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.time_limit.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(curl);

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const std::string description = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
  // A status of 0 means no status line arrived, so there is no answer to give.
  if (status == 0) return std::unexpected(HttpFailure{false, description});
  HttpAnswer answer{.status = status};
  if (status == 404) return answer;
  answer.body = std::move(transfer.body);
  // A refused chunk surfaces as a curl error; the size message is preferred over curl's generic
  // text.
  if (code != CURLE_OK)
    answer.body_failure = transfer.failure.empty() ? description : transfer.failure;
  return answer;
}

}  // namespace talvo
