#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "desktop/page_call.h"
#include "store/record_decoder.h"
#include "store/settings.h"

namespace talvo {

// The kinds of argument a page command takes. Each JSON kind names the value it
// reads into and how a present, non-null JSON value converts; an optional kind
// reads an absent key or null as none.
namespace arg {

struct Text {
  using Value = std::string;
  static constexpr bool optional = false;
  static std::expected<Value, std::string> convert(const Json& value) { return read_text(value); }
};

struct Flag {
  using Value = bool;
  static constexpr bool optional = false;
  static std::expected<Value, std::string> convert(const Json& value) { return read_bool(value); }
};

struct TextList {
  using Value = std::vector<std::string>;
  static constexpr bool optional = false;
  static std::expected<Value, std::string> convert(const Json& value) {
    return read_text_list(value);
  }
};

struct OptionalTextList {
  using Value = std::optional<std::vector<std::string>>;
  static constexpr bool optional = true;
  static std::expected<Value, std::string> convert(const Json& value) {
    auto list = read_text_list(value);
    if (!list) return std::unexpected(std::move(list.error()));
    return Value(std::move(*list));
  }
};

// A whole number from 0 to 2^64-1; -1, 2.5 and 1.0 are refused.
struct OptionalCount {
  using Value = std::optional<std::uint64_t>;
  static constexpr bool optional = true;
  static std::expected<Value, std::string> convert(const Json& value) {
    auto count = read_u64(value);
    if (!count) return std::unexpected(std::move(count.error()));
    return Value(*count);
  }
};

// What the settings reader accepts; missing fields take their defaults.
struct SettingsRecord {
  using Value = Settings;
  static constexpr bool optional = false;
  static std::expected<Value, std::string> convert(const Json& value) {
    return settings_from_value(value);
  }
};

// Supplied by the framework from the call itself; it has no key.
struct CallingWindow {
  using Value = std::shared_ptr<desktop::Window>;
};

}  // namespace arg

// One argument of a command: its kind and its key.
template <typename Kind>
struct Arg {
  std::string_view key;
};

std::string invalid_argument_text(std::string_view key, std::string_view command,
                                  std::string_view reason);

// The JSON value under `key`, or none when the key is absent or (for an
// optional kind) null; a failure text when no value can be read.
std::expected<const Json*, std::string> find_argument(const desktop::PageCall& call,
                                                      std::string_view key, bool optional);

std::expected<std::shared_ptr<desktop::Window>, std::string> read_calling_window(
    const desktop::PageCall& call);

// Reads one argument: "invalid args `{key}` for command `{command}`: {reason}"
// when it cannot be read.
template <typename Kind>
std::expected<typename Kind::Value, std::string> read_argument(const desktop::PageCall& call,
                                                               std::string_view key) {
  if constexpr (std::is_same_v<Kind, arg::CallingWindow>) {
    return read_calling_window(call);
  } else {
    std::expected<const Json*, std::string> found = find_argument(call, key, Kind::optional);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found == nullptr) return typename Kind::Value{};
    std::expected<typename Kind::Value, std::string> value = Kind::convert(**found);
    if (!value) return std::unexpected(invalid_argument_text(key, call.command(), value.error()));
    return value;
  }
}

// Reads the arguments in order; the first that cannot be read ends the
// reading with its failure, and the later ones are not read.
template <typename... Kinds>
std::expected<std::tuple<typename Kinds::Value...>, std::string> read_arguments(
    const desktop::PageCall& call, Arg<Kinds>... args) {
  std::tuple<std::optional<typename Kinds::Value>...> slots;
  std::string failure;
  auto read_into = [&]<typename Kind>(auto& slot, Arg<Kind> argument) {
    std::expected<typename Kind::Value, std::string> value =
        read_argument<Kind>(call, argument.key);
    if (!value) {
      failure = std::move(value.error());
      return false;
    }
    slot = std::move(*value);
    return true;
  };
  const bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (read_into(std::get<I>(slots), args) && ...);
  }
  (std::index_sequence_for<Kinds...>{});
  if (!complete) return std::unexpected(std::move(failure));
  return std::apply(
      [](auto&... slot) { return std::tuple<typename Kinds::Value...>(std::move(*slot)...); },
      slots);
}

}  // namespace talvo
