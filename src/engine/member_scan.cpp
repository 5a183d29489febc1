#include "engine/member_scan.h"

#include <optional>
#include <string>

#include "engine/archive_members.h"
#include "engine/detections.h"
#include "engine/mail_parts.h"
#include "platform/files/file_head.h"

namespace talvo {
namespace {

std::string joined(std::string_view outer, std::string_view name) {
  if (outer.empty()) return std::string(name);
  std::string path(outer);
  path += " → ";
  path += name;
  return path;
}

class MemberScan {
 public:
  MemberScan(RuleScanner& scanner, const ContainerScope& scope, MemberBudget& budget)
      : scanner_(scanner), scope_(scope), budget_(budget) {}

  // Members of the container at `depth` lie at depth + 1.
  void open(ContainerKind kind, std::span<const unsigned char> head, const ContainerSource& source,
            std::size_t depth, const std::string& path) {
    const MemberVisitor visit = [&](std::string_view name, std::span<const unsigned char> bytes) {
      return member(depth + 1, joined(path, name), name, bytes);
    };
    if (kind == ContainerKind::mail) {
      read_mail_parts(source, starts_as_mailbox(head), budget_, visit);
    } else {
      read_archive_members(kind, source, budget_, visit);
    }
  }

  std::vector<Detection>& detections() { return detections_; }

 private:
  // True once a threat is found. An empty member holds nothing to match: the
  // built-in rules all look for content, and archives of thousands of empty
  // entries cost nothing then.
  bool member(std::size_t depth, const std::string& path, std::string_view name,
              std::span<const unsigned char> bytes) {
    if (bytes.empty()) return false;
    const std::optional<MatchedRules> matches = scanner_.match(bytes);
    if (!matches) {
      ++budget_.unscanned;
      return false;
    }
    if (!matches->rules.empty()) {
      detections_ = collect_member_detections(*matches, path);
      return true;
    }
    const ContainerKind inner = container_kind(name, bytes, scope_);
    if (inner == ContainerKind::none) return false;
    if (depth >= budget_.limits.depth) {
      ++budget_.unscanned;
      return false;
    }
    open(inner, bytes, ContainerSource::in_memory(bytes), depth, path);
    return !detections_.empty();
  }

  RuleScanner& scanner_;
  const ContainerScope& scope_;
  MemberBudget& budget_;
  std::vector<Detection> detections_;
};

}  // namespace

MemberFindings scan_file_members(std::string_view path, std::span<const unsigned char> head,
                                 const platform::Descriptor& file, RuleScanner& scanner,
                                 const ContainerScope& scope) {
  const ContainerKind kind = container_kind(path, head, scope);
  if (kind == ContainerKind::none) return {};
  const std::optional<std::uint64_t> size = platform::regular_file_size(file);
  // What the scan read may be the whole file already.
  const ContainerSource source = size && *size == head.size()
                                     ? ContainerSource::in_memory(head)
                                     : ContainerSource{{}, &file, size.value_or(0)};
  return scan_members(kind, head, source, scanner, scope);
}

MemberFindings scan_members(ContainerKind kind, std::span<const unsigned char> head,
                            const ContainerSource& source, RuleScanner& scanner,
                            const ContainerScope& scope, const MemberLimits& limits) {
  MemberBudget budget{.limits = limits};
  MemberScan scan(scanner, scope, budget);
  scan.open(kind, head, source, 0, {});
  return {std::move(scan.detections()), budget.unscanned};
}

}  // namespace talvo
