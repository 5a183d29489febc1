/*
 * Helpers for the real-time attack tests: fixed document text to write, a read of a file's first
 * bytes, and a reset of the shared real-time state between attacks.
 */
#include "attack_documents.h"

#include <fstream>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "realtime/realtime_state.h"

namespace talvo::test {

std::string plain_document(std::size_t index, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    // The line number is the text's current length, so lines differ; the last one is cut so the
    // size is exactly bytes.
    text += fmt::format("Rapport {} : chiffres du trimestre, ligne {}.\n", index, text.size());
  }
  text.resize(bytes);
  return text;
}

std::string document_head(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string head(64, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head;
}

void forget_earlier_attacks() {
  const std::shared_ptr<RealtimeState> state = realtime_state();
  // All four fields are cleared under one lock, so no other holder of the mutex sees only part of
  // the reset.
  std::lock_guard lock(state->mutex);
  state->entropy_hits.clear();
  state->io_baseline.reset();
  state->proven_writers.clear();
  state->last_alert.reset();
}

}  // namespace talvo::test
