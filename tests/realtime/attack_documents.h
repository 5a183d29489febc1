#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace talvo::test {

// The user's document number `index`: plain French text of `bytes` bytes,
// the same every time, so that a rewritten one is told by its content.
std::string plain_document(std::size_t index, std::size_t bytes);

// The first 64 bytes of a file, or fewer when it is shorter or unreadable.
std::string document_head(const std::filesystem::path& path);

// The writes, the proven writers and the alert of an earlier attack are no
// part of the next one's.
void forget_earlier_attacks();

}  // namespace talvo::test
