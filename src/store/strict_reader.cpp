#include "store/strict_reader.h"

#include <vector>

#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "store/data_folder.h"
#include "store/strict_sax.h"

namespace talvo {
namespace {

// Builds the whole value. Members are appended to the object's underlying
// vector directly so that a repeated key survives.
class TreeBuilder final : public StrictSax {
 public:
  Json result;

 private:
  std::vector<Json*> open_containers_;
  std::string pending_key_;

  // Places a value in the innermost open container and returns where it went.
  Json* place(Json value) {
    if (open_containers_.empty()) {
      result = std::move(value);
      return &result;
    }
    Json& container = *open_containers_.back();
    if (container.is_array()) {
      container.get_ref<Json::array_t&>().push_back(std::move(value));
      return &container.get_ref<Json::array_t&>().back();
    }
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
        container.get_ref<Json::object_t&>());
    members.emplace_back(std::move(pending_key_), std::move(value));
    return &members.back().second;
  }

  bool value(Json scalar) override {
    place(std::move(scalar));
    return true;
  }

  bool open(bool object) override {
    open_containers_.push_back(place(object ? Json::object() : Json::array()));
    return true;
  }

  bool member(std::string& name) override {
    pending_key_ = std::move(name);
    return true;
  }

  bool close() override {
    open_containers_.pop_back();
    return true;
  }
};

}  // namespace

std::expected<Json, std::string> parse_strict_json(std::string_view text) {
  TreeBuilder builder;
  if (auto parsed = run_strict_parse(text, builder); !parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  return std::move(builder.result);
}

namespace {

// The text of a read, none for a missing file.
std::expected<std::optional<std::string>, std::string> store_text(
    std::expected<std::string, platform::ReadFailure> bytes) {
  if (!bytes && bytes.error().missing()) return std::optional<std::string>();
  if (!bytes) return std::unexpected(std::move(bytes.error().text));
  if (!platform::is_valid_utf8(*bytes)) return std::unexpected("invalid UTF-8");
  return std::move(*bytes);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_store_file(
    const std::filesystem::path& path) {
  if (std::optional<std::string> refused = refused_store_path(path)) {
    return std::unexpected(std::move(*refused));
  }
  return store_text(platform::read_file(path, {.cap = kStoreSizeLimit}));
}

std::expected<std::optional<std::string>, std::string> read_store_file_at(int folder,
                                                                          const char* name) {
  return store_text(
      platform::read_file_at(folder, name, {.cap = kStoreSizeLimit, .follow_links = false}));
}

std::optional<std::string> read_store_text(const std::filesystem::path& path) {
  auto bytes = read_store_file(path);
  if (!bytes || !*bytes) return std::nullopt;
  return std::move(**bytes);
}

}  // namespace talvo
