/*
 * Decides whether a file that matched a rule stays where it is. It reaches the held descriptor of
 * the found file, asks the dpkg database for the record of its path, and computes the MD5 of what
 * the descriptor reads. Only a digest equal to the recorded one yields the text naming the
 * package. A failed lookup is written to the startup log, and that file, a file no package owns,
 * and a failed or different digest all give none.
 */
#include "engine/package_files.h"

#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "logs/startup_log.h"
#include "platform/base/hex_text.h"
#include "platform/files/file_chunks.h"
#include "platform/system/dpkg_package_files.h"
#include "platform/walk/found_file_access.h"

namespace talvo {
namespace {

// 1 << 20 is 1 MiB per read, so memory stays the same whatever the size of the file.
constexpr std::size_t kDigestChunk = 1 << 20;

// Lets the unique_ptr free the OpenSSL context on every return path, the early failures included.
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The MD5 of the held file, from its descriptor: the file the scan read.
std::optional<std::string> held_file_md5(const platform::HeldFile& held) {
  const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
  bool failed = false;
  const auto read = platform::read_open_file_chunks(
      held.file, kDigestChunk, [&](std::span<const unsigned char> chunk) {
        // A failed update cannot stop the chunk reader, so it is recorded here and checked once
        // the read is over.
        if (EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()) != 1) failed = true;
      });
  // EVP_MAX_MD_SIZE bounds any digest; `length` receives the 16 bytes of an MD5.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!read || failed || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return std::nullopt;
  }
  return platform::to_hex_lower(std::span<const std::uint8_t>(digest, length));
}

}  // namespace

std::optional<std::string> package_file_left_in_place(const platform::FoundFile& found) {
  const auto held = platform::reach_found_file(found);
  if (!held) return std::nullopt;
  // The outer expected fails when dpkg cannot be asked; its value is empty when no package owns
  // the path.
  const auto record = platform::package_file_record(held->path, platform::package_database());
  if (!record) {
    log_startup("paquets : " + record.error() + " ; " + held->path +
                " est traité comme tout autre fichier");
    return std::nullopt;
  }
  if (!*record) return std::nullopt;
  const std::optional<std::string> md5 = held_file_md5(*held);
  // The digest is compared as lowercase hex text with the record's md5.
  if (!md5 || *md5 != (*record)->md5) return std::nullopt;
  return left_in_place_text((*record)->package);
}

std::string left_in_place_text(std::string_view package) {
  return fmt::format("Laissé en place : fichier du paquet « {} », identique à sa version installée",
                     package);
}

}  // namespace talvo
