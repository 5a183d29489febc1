#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace talvo {

// Bytes that grow without being zeroed first and keep their room when
// emptied.
class ByteBuffer {
 public:
  std::span<const unsigned char> bytes() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void clear() { size_ = 0; }

  // Room for `count` more bytes past the end, not cleared; `commit` then adds
  // the ones written there. Throws std::bad_alloc.
  std::span<unsigned char> room(std::size_t count);
  void commit(std::size_t count) { size_ += count; }
  void append(std::span<const unsigned char> more);

  // Gives the memory back.
  void release();

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// What one scanning thread reads containers and their members into, kept from
// file to file so that the heap neither grows nor shrinks around each one:
// the one block that reads from the scanned file go through, and the bytes
// of the members at each level of nesting.
class MemberRoom {
 public:
  // Every block read from the file itself: only the file's own container
  // reads it, one reader after the other.
  std::span<unsigned char> file_block(std::size_t size);

  // The member buffer of one container, emptied; a container opened inside
  // it leases the next one. A buffer that grew past the usual sizes gives its
  // memory back when the container ends.
  class Lease {
   public:
    explicit Lease(MemberRoom& room);
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    ByteBuffer& bytes() { return *room_.levels_[level_]; }

   private:
    MemberRoom& room_;
    std::size_t level_;
  };

 private:
  ByteBuffer block_;
  std::vector<std::unique_ptr<ByteBuffer>> levels_;
  std::size_t leased_ = 0;
};

}  // namespace talvo
