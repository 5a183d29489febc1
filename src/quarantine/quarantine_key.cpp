#include "quarantine/quarantine_key.h"

#include <algorithm>
#include <expected>
#include <string>
#include <system_error>

#include <openssl/crypto.h>

#include "platform/private_file.h"
#include "quarantine/random_bytes.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

// Printable ASCII without the blank, so that no editor or trim changes a key.
constexpr char kFirstCharacter = '!';
constexpr int kCharacterCount = '~' - '!' + 1;  // 94
constexpr std::size_t kKeyLength = 32;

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

bool any_blob_exists() {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(quarantine_dir(), error)) {
    if (item.path().extension() == ".qbin") return true;
  }
  return false;
}

enum class KeyFileProblem { missing, unusable };

std::expected<QuarantineKey, KeyFileProblem> load_key_file() {
  auto text = platform::read_private_file(quarantine_key_path());
  if (!text) return std::unexpected(KeyFileProblem::unusable);
  if (!*text) return std::unexpected(KeyFileProblem::missing);
  std::optional<QuarantineKey> key = key_from_text(**text);
  OPENSSL_cleanse((*text)->data(), (*text)->size());
  if (!key) return std::unexpected(KeyFileProblem::unusable);
  return *key;
}

bool create_key_file() {
  std::optional<std::string> text = random_key_text();
  if (!text) return false;
  const auto published = platform::publish_private_file(quarantine_key_path(), *text);
  OPENSSL_cleanse(text->data(), text->size());
  // false from a published file means another process was first: its key counts.
  return published.has_value();
}

}  // namespace

QuarantineKey::~QuarantineKey() {
  OPENSSL_cleanse(bytes.data(), bytes.size());
}

std::filesystem::path quarantine_key_path() {
  return data_folder() / "quarantine.key";
}

std::optional<QuarantineKey> read_quarantine_key() {
  auto key = load_key_file();
  if (!key) return std::nullopt;
  return *key;
}

std::optional<QuarantineKey> quarantine_key_for_writing() {
  auto key = load_key_file();
  if (key) return *key;
  // A file that is there but holds no usable key is never replaced.
  if (key.error() == KeyFileProblem::unusable || any_blob_exists()) return std::nullopt;
  if (!create_key_file()) return std::nullopt;
  return read_quarantine_key();
}

}  // namespace talvo
