/*
 * Implements the WebDriver client from its header. Every command goes through request, which opens
 * a new curl handle for each call, sends JSON to base_ plus a path, and returns the W3C answer's
 * "value" member. A transport failure, an unparseable body or an error object in the answer
 * becomes an unexpected string instead. Session commands build their path with session_path, so
 * they need start_session to have stored an id first. end_session deletes the session and clears
 * the id, so calling it twice does nothing, and screenshots come back as base64 text that is
 * decoded here before being written.
 */
#include "e2e/webdriver_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "kit/eventually.h"

namespace talvo::test {
namespace {

// curl write callback: appends each chunk to the std::string given as CURLOPT_WRITEDATA and
// reports every byte as taken, since a smaller count would make curl abort the transfer with a
// write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The standard alphabet with padding, as screenshots come.
std::string decode_base64(std::string_view text) {
  // Any character outside the alphabet is skipped, including '=' padding and line breaks, so
  // padding needs no case of its own. For example, "TQ==" gives T=19 and then Q=16, so
  // buffer=19<<6|16=1232 and bits=12; one byte (1232>>4)&0xff=77 is written and the 4 bits left
  // over are dropped.
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Older bits shift out of the top of the unsigned value, which is well defined, and the & 0xff
  // keeps only the byte being read.
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    // Each time 8 bits are pending, one byte is emitted and fewer than 6 bits stay pending.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace

std::expected<nlohmann::json, std::string> WebDriver::request(std::string_view method,
                                                              std::string_view path,
                                                              const std::string& body) {
  // No handle, header list or buffer is shared between calls, so each request starts from a clean
  // handle.
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(std::string("curl unavailable"));
  const std::string url = base_ + std::string(path);
  const std::string verb(method);
  std::string answer;
  // The header list must live until curl_easy_perform returns; it is freed just after.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  // An answer may wait for a whole command of the program: a scan, a start.
  const long limit =
      static_cast<long>(std::max<std::chrono::seconds::rep>(120, test::patience().count()));
  // The timeout is in seconds: at least 120, or the test patience if that is longer (a patience of
  // 300 s gives 300).
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limit);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Only POST sends a body; GET and DELETE send none, and the passed body is ignored for them.
  if (verb == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  const CURLcode code = curl_easy_perform(curl);
  // Both are freed before the result is checked, so the failure return below does not leak them.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(code)));
  // With no callback and exceptions turned off, bad JSON gives a discarded value instead of
  // throwing.
  const nlohmann::json reply = nlohmann::json::parse(answer, nullptr, false);
  // Every W3C answer wraps its result in "value"; without it, the raw body goes into the error.
  if (reply.is_discarded() || !reply.contains("value")) {
    return std::unexpected("unreadable driver answer: " + answer);
  }
  const nlohmann::json& value = reply["value"];
  // A driver error comes as {"error", "message"} inside value and is returned as "error: message"
  // text.
  if (value.is_object() && value.contains("error")) {
    return std::unexpected(value.value("error", "") + ": " + value.value("message", ""));
  }
  // value may be null for commands that have no result; callers check its type themselves.
  return value;
}

// With session_ "abc", the tail "/url" gives "/session/abc/url"; an empty tail names the session
// itself, which end_session deletes.
std::string WebDriver::session_path(std::string_view tail) const {
  return "/session/" + session_ + std::string(tail);
}

bool WebDriver::ready() {
  // False on any transport failure, unreadable answer, or status without a true "ready".
  const auto status = request("GET", "/status", "");
  return status && status->value("ready", false);
}

std::expected<void, std::string> WebDriver::start_session(
    const std::string& binary, const std::vector<std::string>& arguments) {
  // No browserName: the driver takes the program's own name.
  const nlohmann::json body = {
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", arguments}}}}}}}};
  // An error from the driver is passed on as is; a success with no sessionId is still refused
  // below.
  const auto value = request("POST", "/session", body.dump());
  if (!value) return std::unexpected(value.error());
  session_ = value->value("sessionId", "");
  if (session_.empty()) return std::unexpected("no session id in " + value->dump());
  return {};
}

void WebDriver::end_session() {
  // Without a session there is nothing to delete; a DELETE that fails is ignored and the id is
  // cleared anyway.
  if (session_.empty()) return;
  (void)request("DELETE", session_path(""), "");
  session_.clear();
}

std::expected<nlohmann::json, std::string> WebDriver::get(std::string_view path) {
  return request("GET", session_path(path), "");
}

std::expected<nlohmann::json, std::string> WebDriver::post(std::string_view path,
                                                           const nlohmann::json& body) {
  return request("POST", session_path(path), body.dump());
}

std::expected<nlohmann::json, std::string> WebDriver::execute(std::string_view script) {
  // The script's return value becomes the command's value; no arguments are passed.
  return post("/execute/sync", {{"script", script}, {"args", nlohmann::json::array()}});
}

std::expected<nlohmann::json, std::string> WebDriver::execute_async(std::string_view script) {
  return post("/execute/async", {{"script", script}, {"args", nlohmann::json::array()}});
}

std::string WebDriver::current_url() {
  const auto value = get("/url");
  // Empty when the request fails or the value is not a string.
  return value && value->is_string() ? value->get<std::string>() : "";
}

std::string WebDriver::current_window() {
  const auto value = get("/window");
  return value && value->is_string() ? value->get<std::string>() : "";
}

std::vector<std::string> WebDriver::window_handles() {
  const auto value = get("/window/handles");
  // An empty list when the request fails or the value is not an array.
  if (!value || !value->is_array()) return {};
  return value->get<std::vector<std::string>>();
}

// The driver's answer is ignored, so a bad handle fails without any error reaching the caller.
void WebDriver::switch_to(const std::string& handle) {
  (void)post("/window", {{"handle", handle}});
}

bool WebDriver::save_screenshot(const std::string& file) {
  const auto value = get("/screenshot");
  if (!value || !value->is_string()) return false;
  // The result is the stream state after writing, so a file that cannot be opened or written gives
  // false.
  std::ofstream out(file, std::ios::binary);
  out << decode_base64(value->get<std::string>());
  return static_cast<bool>(out);
}

}  // namespace talvo::test
