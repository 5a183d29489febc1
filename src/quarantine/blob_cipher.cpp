/*
 * Seals and opens quarantine blobs with OpenSSL AES-256-GCM. The public seal_blob and open_blob
 * check sizes and turn a std::bad_alloc into an error text, then call seal or open. Both of those
 * get a context from start and pass the content through transform in chunks. seal then reads the
 * tag out into the blob's last 16 bytes. open sets the expected tag before finalising, so the
 * final call is the check.
 */
#include "quarantine/blob_cipher.h"

#include <cerrno>
#include <limits>
#include <memory>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/base/os_error.h"

namespace talvo {
namespace {

// Every open failure that is not a short blob gives this one text: a wrong key, no key, or altered
// bytes all look the same to the caller.
constexpr std::string_view kOpenFailed = "Échec du déchiffrement";
constexpr std::string_view kCorrupt = "Blob corrompu";

// EVP takes lengths as int.
constexpr std::size_t kChunk = std::size_t{1} << 30;

// Frees the context on every return, including early failures and a thrown std::bad_alloc.
struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytes_of(std::string& text, std::size_t offset) {
  return reinterpret_cast<unsigned char*>(text.data()) + offset;
}

// Gives null when allocation or any setup step fails. The cipher is chosen first so that the nonce
// length can be set to 12 before the key and nonce are loaded. The -1 keeps the direction set by
// the first call.
Context start(bool encrypt, const QuarantineKey& key, const unsigned char* nonce) {
  Context context(EVP_CIPHER_CTX_new());
  if (!context) return nullptr;
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.bytes.data(), nonce, -1) != 1) {
    return nullptr;
  }
  return context;
}

// Runs the cipher over `input` into `output` (same length: GCM is a stream mode).
bool transform(EVP_CIPHER_CTX* context, std::string_view input, unsigned char* output) {
  // A 3 GiB input runs as three 1 GiB updates; if any update writes a count other than its input
  // length, the whole transform fails.
  for (std::size_t done = 0; done < input.size();) {
    const std::size_t length = std::min(kChunk, input.size() - done);
    int written = 0;
    if (EVP_CipherUpdate(context, output + done, &written, bytes_of(input) + done,
                         static_cast<int>(length)) != 1 ||
        static_cast<std::size_t>(written) != length) {
      return false;
    }
    done += length;
  }
  return true;
}

std::expected<std::string, std::string> seal(const QuarantineKey& key, const BlobNonce& nonce,
                                             std::string_view content) {
  // The bound is checked before the blob string is allocated.
  if (content.size() > kMaxBlobContent) return std::unexpected(std::string(kSealFailed));
  // For 100 bytes of content the blob is 128 bytes: nonce at [0,12), ciphertext at [12,112), tag
  // at [112,128).
  std::string blob(kNonceSize + content.size() + kTagSize, '\0');
  std::copy(nonce.begin(), nonce.end(), bytes_of(blob, 0));
  const Context context = start(true, key, nonce.data());
  int final_length = 0;
  // For GCM the final call writes no bytes, so it points at the tag's slot, which GET_TAG then
  // fills.
  if (!context || !transform(context.get(), content, bytes_of(blob, kNonceSize)) ||
      EVP_CipherFinal_ex(context.get(), bytes_of(blob, kNonceSize + content.size()),
                         &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          bytes_of(blob, kNonceSize + content.size())) != 1) {
    return std::unexpected(std::string(kSealFailed));
  }
  return blob;
}

std::expected<std::string, std::string> open(const QuarantineKey& key, std::string_view blob) {
  const std::string_view nonce = blob.substr(0, kNonceSize);
  // open_blob has already ensured at least 28 bytes, so size minus 28 cannot wrap; a 128-byte blob
  // gives [12,112).
  const std::string_view ciphertext = blob.substr(kNonceSize, blob.size() - kBlobOverhead);
  // The tag is copied into its own string because the control call takes a non-const pointer.
  std::string tag(blob.substr(blob.size() - kTagSize));
  std::string content(ciphertext.size(), '\0');
  const Context context = start(false, key, bytes_of(nonce));
  int final_length = 0;
  // The final call fails when the computed tag differs from the one set, so content is trusted
  // only when every step returns 1.
  const bool verified =
      context && transform(context.get(), ciphertext, bytes_of(content, 0)) &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_CipherFinal_ex(context.get(), bytes_of(content, content.size()), &final_length) == 1;
  if (!verified) {
    // Unverified plaintext never leaves this function.
    OPENSSL_cleanse(content.data(), content.size());
    return std::unexpected(std::string(kOpenFailed));
  }
  return content;
}

}  // namespace

std::expected<std::string, std::string> seal_blob(const QuarantineKey& key, const BlobNonce& nonce,
                                                  std::string_view content) {
  try {
    return seal(key, nonce, content);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kSealFailed));
  }
}

std::expected<std::string, std::string> open_blob(const std::optional<QuarantineKey>& key,
                                                  std::string_view blob) {
  // These checks guarantee the size that open's offsets depend on.
  if (blob.size() < kNonceSize) return std::unexpected(std::string(kCorrupt));
  if (blob.size() < kBlobOverhead || !key) return std::unexpected(std::string(kOpenFailed));
  try {
    return open(*key, blob);
  } catch (const std::bad_alloc&) {
    // An allocation failure is reported with the system's text for ENOMEM, apart from a failure to
    // verify.
    return std::unexpected("Restauration impossible : " + platform::os_error_text(ENOMEM));
  }
}

}  // namespace talvo
