#pragma once

#include <gmime/gmime.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/gmime_owner.h"
#include "engine/member_limits.h"

namespace talvo::mail {

// Undoes one part's transfer encoding through GMime's decoder as the body
// comes, keeping up to the member cap and counting into the file's budget.
// The bytes go to `out` (emptied first) where one is given, so that the parts
// of a file reuse one buffer.
class PartDecoder {
 public:
  PartDecoder(GMimeContentEncoding encoding, MemberBudget& budget, ByteBuffer* out = nullptr);
  PartDecoder(const PartDecoder&) = delete;
  PartDecoder& operator=(const PartDecoder&) = delete;

  void feed(std::string_view raw);
  void finish();

  std::span<const unsigned char> bytes() const { return bytes_.bytes(); }
  bool over_cap() const { return over_cap_; }
  bool over_budget() const { return over_budget_; }

  // Why the content could not be decoded; none when it could.
  std::optional<std::string> undecodable() const;

 private:
  void check(std::string_view raw);
  void keep(std::string_view out);

  GMimeContentEncoding encoding_;
  MemberBudget& budget_;
  Owned<GMimeFilter> decoder_;
  ByteBuffer own_bytes_;
  ByteBuffer& bytes_;
  std::uint64_t decoded_ = 0;
  bool blank_only_ = true;
  bool invalid_base64_ = false;
  bool over_cap_ = false;
  bool over_budget_ = false;
};

}  // namespace talvo::mail
