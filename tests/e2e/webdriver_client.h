#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvo::test {

// A small W3C WebDriver client over plain HTTP to a driver on 127.0.0.1.
class WebDriver {
 public:
  explicit WebDriver(std::uint16_t port) : base_("http://127.0.0.1:" + std::to_string(port)) {}

  // True once the driver answers its status request.
  bool ready();

  // Starts a session whose browser is `binary` with `arguments`; the session
  // id, or the driver's error.
  std::expected<void, std::string> start_session(const std::string& binary,
                                                 const std::vector<std::string>& arguments);
  void end_session();

  // The command's "value", or the driver's error text.
  std::expected<nlohmann::json, std::string> get(std::string_view path);
  std::expected<nlohmann::json, std::string> post(std::string_view path,
                                                  const nlohmann::json& body);

  std::expected<nlohmann::json, std::string> execute(std::string_view script);
  // The script ends by calling its last argument with the result.
  std::expected<nlohmann::json, std::string> execute_async(std::string_view script);

  std::string current_url();
  std::string current_window();
  std::vector<std::string> window_handles();
  void switch_to(const std::string& handle);
  // The page of the current window as a PNG file.
  bool save_screenshot(const std::string& file);

 private:
  std::expected<nlohmann::json, std::string> request(std::string_view method, std::string_view path,
                                                     const std::string& body);
  std::string session_path(std::string_view tail) const;

  std::string base_;
  std::string session_;
};

}  // namespace talvo::test
