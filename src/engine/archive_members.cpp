/*
 * Reads the members of an archive or compressed stream with libarchive, which pulls its bytes
 * through the read, seek and skip callbacks below, either from memory the source already holds or
 * from its file in fixed blocks. read_archive_members builds a reader that accepts only the
 * formats of the detected kind and opens it. It then walks the headers, and each regular,
 * unencrypted member is decoded by MemberReader into one leased buffer and handed to the visitor.
 * Failures and exceeded limits go to leave_unscanned instead. Member and decoded-byte counts
 * accumulate in the MemberBudget the caller passes, so a caller reusing one budget bounds several
 * archives together.
 */
#include "engine/archive_members.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "platform/files/file_head.h"

namespace talvo {
namespace {

// Both the size of each file read and the largest chunk asked of archive_read_data, so one call
// decodes at most 64 KiB.
constexpr std::size_t kArchiveBlockBytes = 64 * 1024;
// The name reported for the single member of a raw-format stream, which stores no path of its own.
constexpr std::string_view kRawMemberName = "contenu décompressé";

// Frees the handle with archive_read_free on every return path, including the early ones in
// read_archive_members.
struct ArchiveFree {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

// What libarchive reads: memory handed over whole, or the file block by block
// through the thread's one file block.
struct Input {
  // Held by reference: the caller's source and room must outlive the reader, whose callbacks keep
  // a pointer to this Input.
  const ContainerSource& source;
  MemberRoom& room;
  // The next byte position libarchive will get; seek sets it and read and skip move it forward.
  std::uint64_t offset = 0;
  // Empty until the first file read, then reused for every later read of this archive.
  std::span<unsigned char> block = {};

  // Clamped so that an offset at or past the size gives 0 instead of wrapping around.
  std::uint64_t left() const { return source.size - std::min(offset, source.size); }
};

// An in-memory source is handed over in one piece and the offset jumps to the end, so the next
// call returns 0, which libarchive takes as end of input. A file source is read at the offset into
// the same block each time, and the offset moves by the count actually read. A short count only
// moves the offset less, while a failed read is fatal.
la_ssize_t read_input(archive*, void* data, const void** buffer) {
  Input& input = *static_cast<Input*>(data);
  const std::uint64_t left = input.left();
  if (left == 0) return 0;
  if (input.source.file == nullptr) {
    *buffer = input.source.bytes.data() + input.offset;
    input.offset += left;
    return static_cast<la_ssize_t>(left);
  }
  if (input.block.empty()) input.block = input.room.file_block(kArchiveBlockBytes);
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(left, kArchiveBlockBytes));
  const std::optional<std::size_t> count =
      platform::read_at(*input.source.file, input.offset, {input.block.data(), wanted});
  if (!count) return ARCHIVE_FATAL;
  *buffer = input.block.data();
  input.offset += *count;
  return static_cast<la_ssize_t>(*count);
}

// SEEK_SET keeps base 0. The target is clamped to the size and a negative one is refused. For
// example, SEEK_END with offset -22 on a 100-byte source gives 78.
la_int64_t seek_input(archive*, void* data, la_int64_t offset, int whence) {
  Input& input = *static_cast<Input*>(data);
  const auto size = static_cast<la_int64_t>(input.source.size);
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(input.offset);
  if (whence == SEEK_END) base = size;
  const la_int64_t wanted = base + offset;
  if (wanted < 0) return ARCHIVE_FATAL;
  input.offset = static_cast<std::uint64_t>(std::min(wanted, size));
  return static_cast<la_int64_t>(input.offset);
}

// A non-positive request skips nothing. A larger one is cut to what remains, and the count
// actually skipped is returned.
la_int64_t skip_input(archive*, void* data, la_int64_t request) {
  Input& input = *static_cast<Input*>(data);
  if (request <= 0) return 0;
  const std::uint64_t skipped = std::min(static_cast<std::uint64_t>(request), input.left());
  input.offset += skipped;
  return static_cast<la_int64_t>(skipped);
}

using Enable = int (*)(archive*);

// A decompressor that libarchive would run as an outside program is not used.
bool built_in(Enable enable) {
  // A throwaway reader tests the filter. Only ARCHIVE_OK keeps it, so a filter that comes back
  // with a warning or a failure is left out.
  const ArchiveHandle probe(archive_read_new());
  return probe && enable(probe.get()) == ARCHIVE_OK;
}

const std::vector<Enable>& built_in_stream_filters() {
  // A function-local static, so the probing runs once per process, on the first compressed source,
  // and later calls only read the list.
  static const std::vector<Enable> filters = [] {
    std::vector<Enable> found;
    for (Enable filter : {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                          archive_read_support_filter_xz}) {
      if (built_in(filter)) found.push_back(filter);
    }
    return found;
  }();
  return filters;
}

// Only the readers of the kind the first bytes named: no format that could
// reach other files (mtree) or guess at any content.
void enable_readers(archive* handle, ContainerKind kind) {
  // None and mail enable no format, leaving the reader with nothing to read.
  switch (kind) {
    case ContainerKind::zip:
      archive_read_support_format_zip(handle);
      return;
    case ContainerKind::seven_zip:
      archive_read_support_format_7zip(handle);
      return;
    case ContainerKind::rar:
      archive_read_support_format_rar(handle);
      archive_read_support_format_rar5(handle);
      return;
    case ContainerKind::tar:
      archive_read_support_format_tar(handle);
      return;
    // Tar for a compressed tarball and raw for any other single stream, each behind whichever
    // decompressors the probe kept.
    case ContainerKind::compressed:
      for (Enable filter : built_in_stream_filters()) filter(handle);
      archive_read_support_format_tar(handle);
      archive_read_support_format_raw(handle);
      return;
    case ContainerKind::none:
    case ContainerKind::mail:
      return;
  }
}

// Every call of the reader set up; the caller opens it.
ArchiveHandle new_reader(ContainerKind kind, Input& input) {
  // A null handle means allocation failed. Otherwise the reader comes back configured but
  // unopened.
  ArchiveHandle handle(archive_read_new());
  if (!handle) return nullptr;
  enable_readers(handle.get(), kind);
  archive_read_set_read_callback(handle.get(), read_input);
  archive_read_set_seek_callback(handle.get(), seek_input);
  archive_read_set_skip_callback(handle.get(), skip_input);
  archive_read_set_callback_data(handle.get(), &input);
  return handle;
}

// libarchive's own words, after the French sentence that says what failed.
std::string library_failure(archive* handle, std::string_view what_failed) {
  // Invalid UTF-8 in libarchive's text is replaced so that the message stays valid text.
  const char* text = archive_error_string(handle);
  if (text == nullptr) return fmt::format("{}, sans cause donnée", what_failed);
  return fmt::format("{} (libarchive : « {} »)", what_failed, platform::replace_invalid_utf8(text));
}

std::string broken(archive* handle) {
  return "endommagé : " + library_failure(handle, "la lecture s’est arrêtée");
}

// An archive made without any member: 7-Zip's is its signature header alone.
bool may_hold_nothing(ContainerKind kind, std::uint64_t size) {
  constexpr std::uint64_t kEmptySevenZipBytes = 32;
  return kind == ContainerKind::seven_zip && size == kEmptySevenZipBytes;
}

std::string member_name(archive* handle, archive_entry* entry) {
  // A raw stream has no stored pathname, so the fixed name stands in for its content.
  if ((archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW) {
    return std::string(kRawMemberName);
  }
  const char* utf8 = archive_entry_pathname_utf8(entry);
  // Prefers the UTF-8 pathname and falls back to the native one. When neither exists, the member
  // is named "?".
  const char* name = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
  return name != nullptr ? platform::replace_invalid_utf8(name) : std::string("?");
}

enum class DataRead { read, over_cap, broken, fatal, over_budget, over_ratio };

// The member's data up to the member cap; what lies beyond is left unread,
// and said so.
class MemberReader {
 public:
  MemberReader(archive* handle, MemberBudget& budget, std::uint64_t archive_size)
      : handle_(handle), budget_(budget), archive_size_(archive_size) {}

  // The buffer is cleared, then filled in chunks of at most 64 KiB until end of data, an error or
  // the cap. For example, with a 100 KiB cap and a 150 KiB member, it reads 64 KiB and then 36
  // KiB, and more_than_cap then reports over_cap, keeping the first 100 KiB.
  DataRead read(archive_entry* entry, ByteBuffer& bytes) {
    const MemberLimits& limits = budget_.limits;
    bytes.clear();
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      // Space is reserved for the declared size only up to the cap, so a header claiming a huge
      // size cannot reserve more.
      bytes.room(static_cast<std::size_t>(std::min<std::uint64_t>(
          static_cast<std::uint64_t>(archive_entry_size(entry)), limits.member_bytes)));
    }
    for (;;) {
      if (bytes.size() >= limits.member_bytes) return more_than_cap();
      const std::size_t wanted = static_cast<std::size_t>(
          std::min<std::uint64_t>(kArchiveBlockBytes, limits.member_bytes - bytes.size()));
      const la_ssize_t count = archive_read_data(handle_, bytes.room(wanted).data(), wanted);
      if (count < 0) return count == ARCHIVE_FATAL ? DataRead::fatal : DataRead::broken;
      bytes.commit(static_cast<std::size_t>(count));
      if (count == 0) return DataRead::read;
      // Limits are checked after every chunk, so a limit is seen at most one chunk after it is
      // passed.
      if (const std::optional<DataRead> over = count_decoded(static_cast<std::uint64_t>(count))) {
        return *over;
      }
    }
  }

 private:
  // A member that holds exactly the cap is read whole.
  DataRead more_than_cap() {
    // The probed byte is thrown away and not counted against the decoded budget.
    unsigned char next = 0;
    const la_ssize_t count = archive_read_data(handle_, &next, 1);
    if (count < 0) return count == ARCHIVE_FATAL ? DataRead::fatal : DataRead::broken;
    return count == 0 ? DataRead::read : DataRead::over_cap;
  }

  std::optional<DataRead> count_decoded(std::uint64_t count) {
    const MemberLimits& limits = budget_.limits;
    budget_.decoded += count;
    decoded_here_ += count;
    if (budget_.decoded > limits.decoded_bytes) return DataRead::over_budget;
    // Below the floor no ratio is judged, so small but highly compressed content passes. With
    // ratio 100 and a 1 KiB archive, it stops only once the decoded bytes exceed both the floor
    // and 100 KiB.
    if (decoded_here_ > limits.ratio_floor && past_ratio()) return DataRead::over_ratio;
    return std::nullopt;
  }

  bool past_ratio() const {
    const std::uint64_t ratio = budget_.limits.ratio;
    // Ratio 0 turns the check off. When archive_size_ times ratio would overflow 64 bits, the
    // check is skipped instead of wrapping.
    if (ratio == 0 || archive_size_ > std::numeric_limits<std::uint64_t>::max() / ratio) {
      return false;
    }
    return decoded_here_ > archive_size_ * ratio;
  }

  archive* handle_;
  MemberBudget& budget_;
  std::uint64_t archive_size_;
  std::uint64_t decoded_here_ = 0;
};

}  // namespace

void read_archive_members(ContainerKind kind, const ContainerSource& source, MemberBudget& budget,
                          const MemberVisitor& visit) {
  // Declared before the handle so that it is destroyed after it, and the callbacks never see a
  // dead Input.
  Input input{.source = source, .room = budget.room};
  const ArchiveHandle handle = new_reader(kind, input);
  if (!handle) {
    leave_unscanned(budget, {}, "illisible : mémoire insuffisante");
    return;
  }
  if (archive_read_open1(handle.get()) != ARCHIVE_OK) {
    leave_unscanned(budget, {},
                    "illisible : " + library_failure(handle.get(), "l’archive ne s’ouvre pas"));
    return;
  }
  const MemberLimits& limits = budget.limits;
  MemberReader reader(handle.get(), budget, source.size);
  MemberRoom::Lease member(budget.room);
  ByteBuffer& bytes = member.bytes();
  std::uint64_t entries = 0;
  // A budget already spent, here or by an earlier archive sharing it, stops the walk before the
  // next header.
  while (!budget.spent) {
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(handle.get(), &entry);
    if (header == ARCHIVE_EOF) {
      // First bytes that named a container libarchive then found nothing in.
      if (entries == 0 && !may_hold_nothing(kind, source.size)) {
        leave_unscanned(budget, {}, "illisible : aucun élément n’a pu être lu");
      }
      return;
    }
    if (header == ARCHIVE_FATAL) {
      leave_unscanned(budget, {}, broken(handle.get()));
      return;
    }
    ++entries;
    // Checked before the name is read, so the member past the limit is reported without one.
    // Directories and links count toward the limit too.
    if (++budget.members > limits.members) {
      leave_unscanned(budget, {}, past_member_count(limits));
      budget.spent = true;
      return;
    }
    const std::string name = member_name(handle.get(), entry);
    // Any other non-fatal header result is reported under the member's name, and the walk goes on
    // to the next header.
    if (header != ARCHIVE_OK && header != ARCHIVE_WARN) {
      leave_unscanned(budget, name, broken(handle.get()));
      continue;
    }
    // Directories, links and other non-regular entries are passed over without a report.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    if (archive_entry_is_encrypted(entry) != 0) {
      leave_unscanned(budget, name, std::string(kEncryptedMember));
      continue;
    }
    const DataRead read = reader.read(entry, bytes);
    switch (read) {
      case DataRead::read:
        break;
      // The truncated bytes still reach the visitor below.
      case DataRead::over_cap:
        // Its head is matched all the same.
        leave_unscanned(budget, name, past_member_cap(limits));
        break;
      case DataRead::broken:
        // A broken member leaves the next ones readable.
        leave_unscanned(budget, name, broken(handle.get()));
        continue;
      case DataRead::fatal:
        leave_unscanned(budget, name, broken(handle.get()));
        return;
      case DataRead::over_budget:
        leave_unscanned(budget, name, past_decoded_budget(limits));
        // Marked spent so that any later archive drawing on the same budget stops at once.
        budget.spent = true;
        return;
      case DataRead::over_ratio:
        leave_unscanned(budget, name,
                        fmt::format("compressé plus de {} fois : bombe de décompression probable",
                                    limits.ratio));
        // Ends this archive only; the budget is not marked spent, so other archives sharing it are
        // still read.
        return;
    }
    // A visitor returning true ends the walk with the members still unread.
    if (visit(name, bytes.bytes())) return;
  }
}

}  // namespace talvo
