#include "store/store_reader.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "store/strict_reader.h"
#include "store/strict_sax.h"

namespace talvo {
namespace {

enum class Frame {
  records,  // the list of records
  record,   // a record, as an object or as an array of field values
  texts,    // the array of a list of texts
  skipped,  // inside the value of a key that is no field name
};

struct OpenFrame {
  Frame frame;
  Json* target = nullptr;  // record or list being built
  std::size_t next = 0;    // next field of a record in array form
  std::uint64_t seen = 0;  // fields of a record object given so far
};

constexpr std::size_t kSkip = static_cast<std::size_t>(-1);

class ShapedBuilder final : public StrictSax {
 public:
  ShapedBuilder(RecordShape shape, const RecordSink* sink,
                std::size_t most = std::numeric_limits<std::size_t>::max())
      : shape_(shape), sink_(sink), records_left_(most) {}

  Json result;

 private:
  RecordShape shape_;
  const RecordSink* sink_;    // null: the whole value is one record
  std::size_t records_left_;  // to hand to the sink before the parse stops
  std::vector<OpenFrame> frames_;
  std::optional<std::size_t> pending_;  // field of the key just read, or kSkip
  Json record_;                         // the record of the list being built

  // The field that the next value of the innermost record fills, or kSkip.
  std::expected<std::size_t, std::string> next_field(OpenFrame& frame) {
    if (frame.target->is_object()) return std::exchange(pending_, std::nullopt).value_or(kSkip);
    if (frame.next >= shape_.size()) return std::unexpected("more values than fields");
    return frame.next++;
  }

  // Adds a value to the record and returns where it went.
  Json* add_field(OpenFrame& frame, std::size_t field, Json value) {
    Json& record = *frame.target;
    if (record.is_array()) {
      record.get_ref<Json::array_t&>().push_back(std::move(value));
      return &record.get_ref<Json::array_t&>().back();
    }
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
        record.get_ref<Json::object_t&>());
    members.emplace_back(std::string(shape_[field].name), std::move(value));
    return &members.back().second;
  }

  bool value(Json scalar) override {
    if (frames_.empty()) return fail("a store holds records");
    OpenFrame& top = frames_.back();
    switch (top.frame) {
      case Frame::skipped:
        return true;
      case Frame::records:
        return fail("a list element is not a record");
      case Frame::texts:
        if (!scalar.is_string()) return fail("a list of texts holds something else");
        top.target->push_back(std::move(scalar));
        return true;
      case Frame::record:
        break;
    }
    auto field = next_field(top);
    if (!field) return fail(std::move(field.error()));
    if (*field == kSkip) return true;
    if (shape_[*field].kind != FieldKind::scalar) return fail("a list of texts holds a scalar");
    add_field(top, *field, std::move(scalar));
    return true;
  }

  bool open(bool object) override {
    if (frames_.empty()) return open_top(object);
    OpenFrame& top = frames_.back();
    switch (top.frame) {
      case Frame::skipped:
        frames_.push_back({Frame::skipped});
        return true;
      case Frame::records:
        record_ = object ? Json::object() : Json::array();
        frames_.push_back({Frame::record, &record_});
        return true;
      case Frame::texts:
        return fail("a list of texts holds a container");
      case Frame::record:
        break;
    }
    auto field = next_field(top);
    if (!field) return fail(std::move(field.error()));
    if (*field == kSkip) {
      frames_.push_back({Frame::skipped});
      return true;
    }
    if (shape_[*field].kind != FieldKind::texts || object) {
      return fail("a field holds a container it cannot take");
    }
    frames_.push_back({Frame::texts, add_field(top, *field, Json::array())});
    return true;
  }

  bool open_top(bool object) {
    if (sink_ != nullptr) {
      if (object) return fail("a list store holds an array");
      frames_.push_back({Frame::records});
      return true;
    }
    result = object ? Json::object() : Json::array();
    frames_.push_back({Frame::record, &result});
    return true;
  }

  bool member(std::string& name) override {
    OpenFrame& top = frames_.back();
    if (top.frame == Frame::skipped) return true;
    pending_ = kSkip;
    for (std::size_t i = 0; i < shape_.size(); ++i) {
      if (shape_[i].name != name) continue;
      const std::uint64_t bit = std::uint64_t{1} << i;
      if ((top.seen & bit) != 0) return fail("duplicate field `" + name + "`");
      top.seen |= bit;
      pending_ = i;
      break;
    }
    return true;
  }

  bool close() override {
    const Frame closed = frames_.back().frame;
    frames_.pop_back();
    if (closed != Frame::record || frames_.empty() || sink_ == nullptr) return true;
    auto accepted = (*sink_)(record_);
    record_ = Json();
    if (!accepted) return fail(std::move(accepted.error()));
    return --records_left_ > 0 || stop();
  }
};

}  // namespace

std::expected<Json, std::string> parse_store_record(std::string_view text, RecordShape shape) {
  ShapedBuilder builder(shape, nullptr);
  if (auto parsed = run_strict_parse(text, builder); !parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  return std::move(builder.result);
}

std::expected<void, std::string> parse_store_list(std::string_view text, RecordShape shape,
                                                  const RecordSink& sink) {
  ShapedBuilder builder(shape, &sink);
  return run_strict_parse(text, builder);
}

std::expected<void, std::string> parse_store_list_file(const platform::OpenFile& file,
                                                       RecordShape shape, const RecordSink& sink,
                                                       std::size_t most) {
  if (most == 0) return {};
  ShapedBuilder builder(shape, &sink, most);
  return parse_store_file(file, builder);
}

}  // namespace talvo
