#pragma once

#include <string>
#include <vector>

namespace talvo::test {

// Archives made in memory at test time, through libarchive's writers.
enum class ArchiveFormat { zip, seven_zip, tar, tar_gz, tar_bz2, tar_xz, gzip, bzip2, xz };

struct ArchiveMember {
  std::string name;
  std::string bytes;
};

struct ArchiveOptions {
  std::string passphrase{};  // zip only: each member encrypted (traditional PKWARE)
  bool store = false;        // zip only: no compression
};

// The archive's bytes; a failure of the writer fails the calling test.
std::string make_archive(ArchiveFormat format, const std::vector<ArchiveMember>& members,
                         const ArchiveOptions& options = {});

}  // namespace talvo::test
