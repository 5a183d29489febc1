/*
 * Builds an archive in memory with libarchive. The writer is given a format and its filters, and
 * its output callback appends every block to a string. Each member is then written as a regular
 * 0644 file, and closing the writer flushes the rest. Writer failures are reported with EXPECT, so
 * they fail the calling test while the bytes written so far are still returned.
 */
#include "kit/archive_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

// Deleters for `unique_ptr`, so the writer handle and each entry are freed on every way out of
// `make_archive`.
struct WriteFree {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// libarchive's write callback. `data` is the client pointer given to `archive_write_open2`, here
// the output string, and returning `length` reports every byte as written.
la_ssize_t append(archive*, void* data, const void* bytes, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), length);
  return static_cast<la_ssize_t>(length);
}

// Zip honours both options; every other format ignores them. The tar formats use restricted pax,
// with a compression filter on top for the compressed kinds.
void choose_format(archive* handle, ArchiveFormat format, const ArchiveOptions& options) {
  switch (format) {
    case ArchiveFormat::zip:
      archive_write_set_format_zip(handle);
      if (options.store) archive_write_set_options(handle, "zip:compression=store");
      if (!options.passphrase.empty()) {
        archive_write_set_options(handle, "zip:encryption=zipcrypt");
        archive_write_set_passphrase(handle, options.passphrase.c_str());
      }
      return;
    case ArchiveFormat::seven_zip:
      archive_write_set_format_7zip(handle);
      return;
    case ArchiveFormat::tar:
      archive_write_set_format_pax_restricted(handle);
      return;
    case ArchiveFormat::tar_gz:
      archive_write_set_format_pax_restricted(handle);
      archive_write_add_filter_gzip(handle);
      return;
    case ArchiveFormat::tar_bz2:
      archive_write_set_format_pax_restricted(handle);
      archive_write_add_filter_bzip2(handle);
      return;
    case ArchiveFormat::tar_xz:
      archive_write_set_format_pax_restricted(handle);
      archive_write_add_filter_xz(handle);
      return;
    case ArchiveFormat::gzip:
      // The raw format wraps no archive structure around the data: the output is just the member's
      // bytes run through the filter.
      archive_write_set_format_raw(handle);
      archive_write_add_filter_gzip(handle);
      return;
    case ArchiveFormat::bzip2:
      archive_write_set_format_raw(handle);
      archive_write_add_filter_bzip2(handle);
      return;
    case ArchiveFormat::xz:
      archive_write_set_format_raw(handle);
      archive_write_add_filter_xz(handle);
      return;
  }
}

}  // namespace

std::string make_archive(ArchiveFormat format, const std::vector<ArchiveMember>& members,
                         const ArchiveOptions& options) {
  std::string bytes;
  // The handle is freed by `WriteFree` only when the function returns, which is after the close
  // below.
  const std::unique_ptr<archive, WriteFree> handle(archive_write_new());
  choose_format(handle.get(), format, options);
  // Small archives are not padded to a whole block.
  archive_write_set_bytes_in_last_block(handle.get(), 1);
  // No open or close callbacks are given: only `append` receives the output, with `bytes` as its
  // target.
  EXPECT_EQ(archive_write_open2(handle.get(), &bytes, nullptr, append, nullptr, nullptr),
            ARCHIVE_OK)
      << archive_error_string(handle.get());
  for (const ArchiveMember& member : members) {
    const std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), member.name.c_str());
    // Each member is a regular file with mode 0644, and its size is set before the header is
    // written because the header records it.
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.bytes.size()));
    EXPECT_EQ(archive_write_header(handle.get(), entry.get()), ARCHIVE_OK)
        << archive_error_string(handle.get());
    EXPECT_EQ(archive_write_data(handle.get(), member.bytes.data(), member.bytes.size()),
              static_cast<la_ssize_t>(member.bytes.size()))
        << archive_error_string(handle.get());
  }
  // Closing flushes the filters and the archive's trailer into `bytes`, so the string is complete
  // only after this call.
  EXPECT_EQ(archive_write_close(handle.get()), ARCHIVE_OK) << archive_error_string(handle.get());
  return bytes;
}

}  // namespace talvo::test
