/*
 * Derives, from compiled YARA rules, a list of plain literals such that no rule can match unless
 * one of them is found. Every string must first be plain ASCII text. Then ConditionReader walks
 * the condition bytecode rule by rule, simulating its stack with Values whose truths carry the
 * strings they need. It refuses any instruction or shape it cannot prove. Each rule's needs are
 * concatenated and turned into RuleLiterals of bytes and nocase, with duplicates dropped. Any
 * refusal returns a French message that names the rule or string.
 */
#include "engine/rule_literals.h"

#include <yara.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace talvo {
namespace {

// What a plain text string may carry besides its text and `nocase`: marks
// libyara sets for its own bookkeeping.
constexpr std::uint32_t kPlainTextFlags =
    STRING_FLAGS_REFERENCED | STRING_FLAGS_NO_CASE | STRING_FLAGS_ASCII | STRING_FLAGS_ANONYMOUS |
    STRING_FLAGS_SINGLE_MATCH | STRING_FLAGS_LITERAL | STRING_FLAGS_FITS_IN_ATOM |
    STRING_FLAGS_LAST_IN_RULE | STRING_FLAGS_PRIVATE;

// A literal ASCII string with only bookkeeping flags, so any other flag, such as wide or regex,
// refuses it. It must also be non-empty and have no fixed offset (YR_UNDEFINED).
bool is_plain_text(const YR_STRING& string) {
  const std::uint32_t flags = string.flags;
  return (flags & STRING_FLAGS_LITERAL) != 0 && (flags & STRING_FLAGS_ASCII) != 0 &&
         (flags & ~kPlainTextFlags) == 0 && string.length > 0 &&
         static_cast<std::uint64_t>(string.fixed_offset) == YR_UNDEFINED;
}

// Strings by their index in the rules' table; a condition is true only when
// one of them was found.
using Needed = std::vector<std::uint32_t>;

// A value of the condition code's stack, as far as the strings go.
struct Value {
  // string is a string pushed by its address, number an integer constant, undefined the
  // YR_UNDEFINED value (the marker below an `of` set), and truth a boolean result.
  enum class Kind { string, number, undefined, truth };
  Kind kind = Kind::truth;
  std::uint32_t string = 0;  // a string's index
  std::int64_t number = 0;
  // A value means the truth can hold only when one of these strings is found.
  std::optional<Needed> needed;  // a truth that may hold with no string found: none

  static Value of_string(std::uint32_t index) { return {Kind::string, index, 0, std::nullopt}; }
  static Value of_number(std::int64_t number) { return {Kind::number, 0, number, std::nullopt}; }
  static Value undefined() { return {Kind::undefined, 0, 0, std::nullopt}; }
  static Value truth(std::optional<Needed> needed) {
    return {Kind::truth, 0, 0, std::move(needed)};
  }
};

// The instruction sizes: the opcode, then its operand.
constexpr std::size_t kOpcode = 1;
// OP_INIT_RULE carries an int32 offset to the rule's end, then the uint32 index of the rule.
constexpr std::size_t kInitRule = kOpcode + sizeof(std::int32_t) + sizeof(std::uint32_t);
// OP_PUSH, OP_OF and OP_MATCH_RULE carry one 64-bit operand.
constexpr std::size_t kWide = kOpcode + sizeof(std::uint64_t);
// A jump's int32 offset is counted from the jump's own opcode.
constexpr std::size_t kJump = kOpcode + sizeof(std::int32_t);

// A jump of `and` or `or` that skips the right side once the left side has
// decided: the skipped side ends with the operator that joins both, right
// before the target, so the value there is what both sides give.
struct ShortCut {
  const std::uint8_t* target;
  std::size_t depth;  // the stack's, with the left side on top
  // OP_AND for OP_JFALSE, OP_OR for OP_JTRUE.
  std::uint8_t joining;
};

class ConditionReader {
 public:
  explicit ConditionReader(const YR_RULES& rules) : rules_(rules), at_(rules.code_start) {}

  // Every rule must start with OP_INIT_RULE, appear once, and end at its recorded end. At OP_HALT
  // every rule must have been read, so no rule escapes the proof.
  std::expected<Needed, std::string> read_all() {
    Needed all;
    std::vector<bool> seen(rules_.num_rules, false);
    while (*at_ != OP_HALT) {
      if (*at_ != OP_INIT_RULE)
        return std::unexpected(std::string("code inattendu entre les règles"));
      // Taken before at_ moves past the instruction, since the offset is counted from its opcode.
      const std::uint8_t* rule_end = at_ + operand<std::int32_t>(kOpcode);
      rule_ = operand<std::uint32_t>(kOpcode + sizeof(std::int32_t));
      if (rule_ >= rules_.num_rules || seen[rule_]) {
        return std::unexpected(std::string("règle inattendue dans le code"));
      }
      seen[rule_] = true;
      at_ += kInitRule;
      std::expected<Needed, std::string> needed = read_rule(rule_end);
      if (!needed) return std::unexpected(std::move(needed.error()));
      all.insert(all.end(), needed->begin(), needed->end());
    }
    if (std::ranges::find(seen, false) != seen.end()) {
      return std::unexpected(std::string("une règle manque au code"));
    }
    return all;
  }

 private:
  template <typename T>
  T operand(std::size_t offset) const {
    T value;
    // memcpy, because operands sit unaligned in the code.
    std::memcpy(&value, at_ + offset, sizeof value);
    return value;
  }

  std::string rule_name() const { return rules_.rules_table[rule_].identifier; }

  std::unexpected<std::string> cannot_prove() const {
    return std::unexpected(
        fmt::format("la règle « {} » peut correspondre sans qu’aucune de ses chaînes soit trouvée",
                    rule_name()));
  }

  std::expected<Needed, std::string> read_rule(const std::uint8_t* rule_end) {
    stack_.clear();
    cuts_.clear();
    // Each instruction is stepped first; the open cuts are then checked at the position after it,
    // with that instruction's opcode.
    while (*at_ != OP_MATCH_RULE) {
      const std::uint8_t opcode = *at_;
      if (!step(opcode)) return cannot_prove();
      if (!check_cuts(opcode)) return cannot_prove();
    }
    // OP_MATCH_RULE must name the rule being read and end exactly at rule_end. It must also leave
    // a single value and no open cut.
    const bool this_rule = operand<std::uint64_t>(kOpcode) == rule_;
    at_ += kWide;
    if (!this_rule || at_ != rule_end || stack_.size() != 1 || !cuts_.empty()) {
      return cannot_prove();
    }
    const Value condition = std::move(stack_.back());
    // A number, an undefined value, or a truth that may hold with no string found refuses the
    // whole rule set.
    if (condition.kind != Value::Kind::truth || !condition.needed) return cannot_prove();
    return *condition.needed;
  }

  // False on an instruction this reading does not take.
  bool step(std::uint8_t opcode) {
    switch (opcode) {
      case OP_NOP:
        at_ += kOpcode;
        return true;
      case OP_PUSH:
        push_wide(operand<std::uint64_t>(kOpcode));
        at_ += kWide;
        return true;
      case OP_PUSH_8:
        push_number(operand<std::uint8_t>(kOpcode));
        at_ += kOpcode + sizeof(std::uint8_t);
        return true;
      case OP_PUSH_16:
        push_number(operand<std::uint16_t>(kOpcode));
        at_ += kOpcode + sizeof(std::uint16_t);
        return true;
      case OP_PUSH_32:
        push_number(operand<std::uint32_t>(kOpcode));
        at_ += kOpcode + sizeof(std::uint32_t);
        return true;
      case OP_PUSH_U:
        stack_.push_back(Value::undefined());
        at_ += kOpcode;
        return true;
      case OP_FOUND:
        at_ += kOpcode;
        return found();
      case OP_OF:
        // Only `of` over a set of strings is taken; any other set is refused.
        if (operand<std::uint64_t>(kOpcode) != OF_STRING_SET) return false;
        at_ += kWide;
        return of();
      case OP_AND:
      case OP_OR:
        at_ += kOpcode;
        return join(opcode);
      case OP_JFALSE:
      case OP_JTRUE:
        // The jump pops nothing: its operand stays on the stack as the left side.
        return short_cut(opcode);
      default:
        return false;
    }
  }

  void push_number(std::int64_t number) { stack_.push_back(Value::of_number(number)); }

  // A string's address, or a number.
  void push_wide(std::uint64_t value) {
    // An operand equal to an entry's address in strings_table is that string. For example, first +
    // 3 * sizeof(YR_STRING) gives index 3.
    const auto first = reinterpret_cast<std::uintptr_t>(rules_.strings_table);
    const std::uint64_t size = sizeof(YR_STRING);
    if (value >= first && (value - first) % size == 0 &&
        (value - first) / size < rules_.num_strings) {
      stack_.push_back(Value::of_string(static_cast<std::uint32_t>((value - first) / size)));
      return;
    }
    // YR_UNDEFINED as a 64-bit operand counts as undefined, as OP_PUSH_U does.
    if (value == YR_UNDEFINED) {
      stack_.push_back(Value::undefined());
      return;
    }
    push_number(static_cast<std::int64_t>(value));
  }

  // Only strings of the rule being read may back its needs.
  bool is_own_string(const Value& value) const {
    return value.kind == Value::Kind::string &&
           rules_.strings_table[value.string].rule_idx == rule_;
  }

  bool found() {
    if (stack_.empty() || !is_own_string(stack_.back())) return false;
    // `$a` alone: the truth needs exactly string a.
    stack_.back() = Value::truth(Needed{stack_.back().string});
    return true;
  }

  std::int32_t length_of(std::uint32_t string) const { return rules_.strings_table[string].length; }

  // `N of (...)`: at least N of the k strings are found, so one of any
  // k - N + 1 of them is; the longest are kept. `all of`: any one of them.
  bool of() {
    Needed strings;
    // Strings are popped down to the undefined marker; below that marker lies the quantifier.
    while (!stack_.empty() && stack_.back().kind != Value::Kind::undefined) {
      if (!is_own_string(stack_.back())) return false;
      strings.push_back(stack_.back().string);
      stack_.pop_back();
    }
    // At least one string, plus the marker and the quantifier, must be there.
    if (stack_.size() < 2 || strings.empty()) return false;
    stack_.pop_back();
    const Value quantifier = std::move(stack_.back());
    stack_.pop_back();
    std::size_t kept = 1;
    if (quantifier.kind == Value::Kind::number) {
      // A count of zero or less could hold with no string found.
      if (quantifier.number <= 0) return false;
      const auto wanted = static_cast<std::uint64_t>(quantifier.number);
      // Example: `2 of ($a,$b,$c)` with lengths 5, 8 and 3 keeps 3 - 2 + 1 = 2 strings, $b and $a.
      // A count above k keeps 1.
      if (wanted <= strings.size()) kept = strings.size() - static_cast<std::size_t>(wanted) + 1;
    } else if (quantifier.kind != Value::Kind::undefined) {
      return false;
    }
    std::ranges::stable_sort(
        strings, [&](std::uint32_t a, std::uint32_t b) { return length_of(a) > length_of(b); });
    strings.resize(kept);
    // Back in index order without repeats, as join's union expects.
    std::ranges::sort(strings);
    strings.erase(std::ranges::unique(strings).begin(), strings.end());
    stack_.push_back(Value::truth(std::move(strings)));
    return true;
  }

  std::int32_t shortest(const Needed& strings) const {
    std::int32_t length = INT32_MAX;
    for (const std::uint32_t string : strings) length = std::min(length, length_of(string));
    return length;
  }

  // The side whose strings plain data holds least often: the longer ones.
  const Needed& rarer(const Needed& left, const Needed& right) const {
    const std::int32_t left_length = shortest(left);
    const std::int32_t right_length = shortest(right);
    if (left_length != right_length) return left_length > right_length ? left : right;
    return right.size() < left.size() ? right : left;
  }

  bool join(std::uint8_t opcode) {
    if (stack_.size() < 2) return false;
    const Value right = std::move(stack_.back());
    stack_.pop_back();
    const Value left = std::move(stack_.back());
    stack_.pop_back();
    // A number side carries no needs.
    const bool truths = left.kind == Value::Kind::truth && right.kind == Value::Kind::truth;
    // A number as a truth may be anything: it needs no string.
    const bool numbers = (left.kind == Value::Kind::truth || left.kind == Value::Kind::number) &&
                         (right.kind == Value::Kind::truth || right.kind == Value::Kind::number);
    if (!truths && !numbers) return false;
    const std::optional<Needed>& a = left.needed;
    const std::optional<Needed>& b = right.needed;
    Value joined = Value::truth(std::nullopt);
    // For `and`, either side's needs suffice. For `or`, a side with none could hold alone, so the
    // result needs nothing unless both sides have needs.
    if (opcode == OP_AND) {
      // Both hold, so the needs of either one do.
      if (a && b)
        joined.needed = rarer(*a, *b);
      else if (a)
        joined.needed = a;
      else if (b)
        joined.needed = b;
    } else if (a && b) {
      Needed either = *a;
      either.insert(either.end(), b->begin(), b->end());
      std::ranges::sort(either);
      either.erase(std::ranges::unique(either).begin(), either.end());
      // Example: {1,4} or {4,7} gives {1,4,7}.
      joined.needed = std::move(either);
    }
    stack_.push_back(std::move(joined));
    return true;
  }

  bool short_cut(std::uint8_t opcode) {
    const std::int32_t offset = operand<std::int32_t>(kOpcode);
    // The target must lie past the jump instruction itself, and a left side must be on the stack.
    if (offset <= static_cast<std::int32_t>(kJump) || stack_.empty()) return false;
    cuts_.push_back({.target = at_ + offset,
                     .depth = stack_.size(),
                     .joining = static_cast<std::uint8_t>(opcode == OP_JFALSE ? OP_AND : OP_OR)});
    at_ += kJump;
    return true;
  }

  // Between a short cut and its target the left side stays on the stack, and
  // the operator that joins it ends right at the target.
  bool check_cuts(std::uint8_t opcode) {
    for (auto cut = cuts_.begin(); cut != cuts_.end();) {
      if (at_ == cut->target) {
        // At the target, the instruction just stepped must be the joining operator, and the stack
        // must be back at the cut's depth with the joined value.
        if (opcode != cut->joining || stack_.size() != cut->depth) return false;
        cut = cuts_.erase(cut);
        continue;
      }
      // Right after its own jump the stack equals the cut's depth; otherwise the stack must stay
      // above it so the left side is untouched.
      const bool just_made = cut + 1 == cuts_.end() &&
                             (opcode == OP_JFALSE || opcode == OP_JTRUE) &&
                             stack_.size() == cut->depth;
      if (at_ > cut->target || (stack_.size() <= cut->depth && !just_made)) return false;
      ++cut;
    }
    return true;
  }

  const YR_RULES& rules_;
  const std::uint8_t* at_;
  std::uint32_t rule_ = 0;
  std::vector<Value> stack_;
  std::vector<ShortCut> cuts_;
};

// The first string that is not plain text refuses every rule, and the message names it and its
// rule.
std::optional<std::string> string_refused(const YR_RULES& rules) {
  for (std::uint32_t index = 0; index < rules.num_strings; ++index) {
    const YR_STRING& string = rules.strings_table[index];
    if (is_plain_text(string)) continue;
    return fmt::format("la chaîne {} de la règle « {} » n’est pas un texte simple",
                       string.identifier, rules.rules_table[string.rule_idx].identifier);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<RuleLiteral>, std::string> literals_every_match_needs(
    const YR_RULES& rules) {
  // Checked before reading, so found and of only ever meet plain text strings.
  if (std::optional<std::string> refused = string_refused(rules)) {
    return std::unexpected(std::move(*refused));
  }
  ConditionReader reader(rules);
  std::expected<Needed, std::string> needed = reader.read_all();
  if (!needed) return std::unexpected(std::move(needed.error()));
  std::vector<RuleLiteral> literals;
  for (const std::uint32_t index : *needed) {
    const YR_STRING& string = rules.strings_table[index];
    RuleLiteral literal{
        .bytes = std::string(reinterpret_cast<const char*>(string.string),
                             static_cast<std::size_t>(string.length)),
        .nocase = (string.flags & STRING_FLAGS_NO_CASE) != 0,
    };
    // Several rules may need the same string, or strings of equal bytes and case, and each literal
    // is kept once.
    if (std::ranges::find(literals, literal) == literals.end())
      literals.push_back(std::move(literal));
  }
  return literals;
}

}  // namespace talvo
