/*
 * Backs one scanning thread's reusable memory. ByteBuffer grows by at least doubling, without
 * zeroing. A Lease claims the member buffer of the next nesting level, so a container opened
 * inside another gets a buffer of its own.
 */
#include "engine/member_room.h"

#include <algorithm>

namespace talvo {
namespace {

// A member buffer keeps this much room from one container to the next.
constexpr std::size_t kKeptMemberBytes = 4 * 1024 * 1024;

}  // namespace

std::span<unsigned char> ByteBuffer::room(std::size_t count) {
  if (capacity_ - size_ < count) {
    // Growth is at least twice the old capacity: with capacity 100, size 90 and 50 more bytes, the
    // new capacity is max(140, 200) = 200.
    const std::size_t capacity = std::max(size_ + count, capacity_ * 2);
    auto larger = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    std::copy_n(data_.get(), size_, larger.get());
    data_ = std::move(larger);
    capacity_ = capacity;
  }
  return {data_.get() + size_, count};
}

void ByteBuffer::append(std::span<const unsigned char> more) {
  std::ranges::copy(more, room(more.size()).begin());
  commit(more.size());
}

void ByteBuffer::release() {
  data_.reset();
  size_ = 0;
  capacity_ = 0;
}

std::span<unsigned char> MemberRoom::file_block(std::size_t size) {
  block_.clear();
  return block_.room(size);
}

// Leases must end in the reverse order they were taken, since leased_ only counts them and is the
// next lease's level.
MemberRoom::Lease::Lease(MemberRoom& room) : room_(room), level_(room.leased_) {
  // A level's buffer is made on first use and kept for every later container at that level.
  if (room_.levels_.size() == level_) room_.levels_.push_back(std::make_unique<ByteBuffer>());
  ++room_.leased_;
  bytes().clear();
}

MemberRoom::Lease::~Lease() {
  // Only buffers that grew past 4 MiB give their memory back; smaller ones keep their room for the
  // next container.
  if (bytes().capacity() > kKeptMemberBytes) bytes().release();
  --room_.leased_;
}

}  // namespace talvo
