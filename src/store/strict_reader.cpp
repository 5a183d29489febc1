#include "store/strict_reader.h"

#include <array>
#include <cerrno>
#include <istream>
#include <streambuf>
#include <vector>

#include "platform/base/os_error.h"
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

// A store file's text as the parser reads it, one piece at a time. It refuses
// what read_store_file refuses before anything reaches the parser: a
// byte-order mark, a NUL byte (the parser would end its input there), a file
// grown past the cap since it was opened. Bytes that are not UTF-8 fail the
// parse itself, in a string or out of one.
class StoreFileBuffer final : public std::streambuf {
 public:
  explicit StoreFileBuffer(const platform::OpenFile& file) : file_(file) {}

  // Why the text ended early; empty when it did not.
  const std::string& failure() const { return failure_; }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;

  int_type underflow() override {
    if (!failure_.empty()) return traits_type::eof();
    const std::expected<std::size_t, platform::ReadFailure> count =
        platform::read_open_file_into(file_, piece_);
    if (!count) return ended(count.error().text);
    if (*count == 0) return traits_type::eof();
    std::string_view text(piece_.data(), *count);
    if (read_ == 0 && text.starts_with(kByteOrderMark)) {
      return ended("expected value at line 1 column 1");
    }
    if (*count > kStoreSizeLimit - read_) return ended(platform::os_error_text(EFBIG));
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
      failure_ = "NUL byte at offset " + std::to_string(read_ + nul);
      text = text.substr(0, nul);
      if (text.empty()) return traits_type::eof();
    }
    read_ += *count;
    setg(piece_.data(), piece_.data(), piece_.data() + text.size());
    return traits_type::to_int_type(piece_[0]);
  }

  int_type ended(std::string why) {
    failure_ = std::move(why);
    return traits_type::eof();
  }

  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const platform::OpenFile& file_;
  std::array<char, kPiece> piece_{};
  std::size_t read_ = 0;
  std::string failure_;
};

}  // namespace

std::expected<std::optional<platform::OpenFile>, std::string> open_store_file(
    const std::filesystem::path& path) {
  if (std::optional<std::string> refused = refused_store_path(path)) {
    return std::unexpected(std::move(*refused));
  }
  std::expected<platform::OpenFile, platform::ReadFailure> file =
      platform::open_regular_file(path, {.cap = kStoreSizeLimit});
  if (!file && file.error().missing()) return std::optional<platform::OpenFile>();
  if (!file) return std::unexpected(std::move(file.error().text));
  return std::optional<platform::OpenFile>(std::move(*file));
}

std::expected<void, std::string> parse_store_file(const platform::OpenFile& file,
                                                  StrictSax& builder) {
  StoreFileBuffer text(file);
  std::istream input(&text);
  const std::expected<void, std::string> parsed = run_strict_parse(input, builder);
  if (builder.stopped()) return {};
  if (!text.failure().empty()) return std::unexpected(text.failure());
  return parsed;
}

bool store_file_holds(const std::filesystem::path& path, std::string_view text) {
  const std::expected<std::optional<platform::OpenFile>, std::string> file = open_store_file(path);
  if (!file || !*file || (*file)->size != text.size()) return false;
  const std::expected<std::string, platform::ReadFailure> bytes =
      platform::read_open_file(**file, text.size());
  return bytes && *bytes == text;
}

std::expected<std::optional<std::string>, std::string> read_store_file(
    const std::filesystem::path& path) {
  std::expected<std::optional<platform::OpenFile>, std::string> file = open_store_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file) return std::optional<std::string>();
  return store_text(platform::read_open_file(**file, kStoreSizeLimit));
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
