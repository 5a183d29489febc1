#include "quarantine/quarantine_key.h"

#include <algorithm>
#include <expected>
#include <string>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "platform/files/file_write.h"
#include "platform/files/owner_only_file.h"
#include "quarantine/quarantine_notice.h"
#include "quarantine/random_bytes.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

// Printable ASCII without the blank, so that no editor or trim changes a key.
constexpr char kFirstCharacter = '!';
constexpr int kCharacterCount = '~' - '!' + 1;  // 94
constexpr std::size_t kKeyLength = 32;
// Far above a key; a larger file is no key and is not read whole.
constexpr std::size_t kMaxKeyFile = 4096;

bool is_key_character(char c) {
  return c >= kFirstCharacter && c <= '~';
}

std::optional<QuarantineKey> key_from_text(const std::string& text) {
  QuarantineKey key;
  if (text.size() != key.bytes.size() || !std::ranges::all_of(text, is_key_character)) {
    return std::nullopt;
  }
  std::ranges::copy(text, key.bytes.begin());
  return key;
}

// Uniform over the 94 characters: bytes of 188 and above are drawn again.
std::optional<std::string> random_key_text() {
  std::string text;
  std::uint8_t pool[64];
  while (text.size() < kKeyLength) {
    if (!fill_random(pool)) return std::nullopt;
    for (const std::uint8_t byte : pool) {
      if (text.size() == kKeyLength) break;
      if (byte < 2 * kCharacterCount) {
        text += static_cast<char>(kFirstCharacter + byte % kCharacterCount);
      }
    }
  }
  OPENSSL_cleanse(pool, sizeof pool);
  return text;
}

enum class KeyFileProblem { missing, unusable };

void tell_narrowed_mode(std::uint32_t former_mode) {
  quarantine_notice(fmt::format(
      "quarantaine : la clé quarantine.key avait les droits {:04o}, ramenés à 0600", former_mode));
}

// "quarantine.key" in the data folder.
std::filesystem::path quarantine_key_path() {
  return data_folder() / "quarantine.key";
}

// A key that others could read is narrowed to its owner before it is used.
std::expected<QuarantineKey, KeyFileProblem> load_key_file() {
  auto read = platform::read_owner_only_file(quarantine_key_path(), kMaxKeyFile);
  if (!read) return std::unexpected(KeyFileProblem::unusable);
  if (read->former_mode) tell_narrowed_mode(*read->former_mode);
  std::optional<std::string>& text = read->bytes;
  if (!text) return std::unexpected(KeyFileProblem::missing);
  std::optional<QuarantineKey> key = key_from_text(*text);
  OPENSSL_cleanse(text->data(), text->size());
  if (!key) return std::unexpected(KeyFileProblem::unusable);
  return *key;
}

bool create_key_file() {
  std::optional<std::string> text = random_key_text();
  if (!text) return false;
  const auto published = platform::write_file(
      quarantine_key_path(), *text, {.existing = platform::ExistingName::keep, .mode = 0600});
  OPENSSL_cleanse(text->data(), text->size());
  // A name taken means another process was first: its key counts.
  return published || published.error().kind == platform::WriteFailure::Kind::name_taken;
}

}  // namespace

QuarantineKey::~QuarantineKey() {
  OPENSSL_cleanse(bytes.data(), bytes.size());
}

std::optional<QuarantineKey> read_quarantine_key() {
  auto key = load_key_file();
  if (!key) return std::nullopt;
  return *key;
}

std::optional<QuarantineKey> quarantine_key_for_writing() {
  auto key = load_key_file();
  if (key) return *key;
  // A file that is there but holds no usable key is never replaced. A lost
  // key is: the blobs it sealed then fail their tag check under the new one.
  if (key.error() == KeyFileProblem::unusable) return std::nullopt;
  if (!create_key_file()) return std::nullopt;
  return read_quarantine_key();
}

}  // namespace talvo
