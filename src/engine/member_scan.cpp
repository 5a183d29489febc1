/*
 * Scans the members of a file's containers depth-first. scan_members sets up one MemberBudget and
 * opens the outer container at depth 0. Each member the reader yields is matched by the rule
 * scanner, and a member with no match that is itself a container is opened in turn against the
 * same budget. A match makes the visitor return true, which ends that reader, and the nested
 * open's result carries the find up through every level. While a container is read,
 * budget.container holds its path, so unscanned reasons name where they lie.
 */
#include "engine/member_scan.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/archive_members.h"
#include "engine/detections.h"
#include "engine/mail_parts.h"
#include "platform/base/unicode.h"
#include "platform/files/file_head.h"

namespace talvo {
namespace {

std::string joined(std::string_view outer, std::string_view name) {
  // Members of the outermost container are named by their own name alone.
  if (outer.empty()) return std::string(name);
  std::string path(outer);
  path += " → ";
  path += name;
  return path;
}

// By the first bytes, else by a ZIP directory at the end.
ContainerKind kind_of(std::string_view name, std::span<const unsigned char> head,
                      const ContainerSource& source, const ContainerScope& scope,
                      MemberRoom& room) {
  const ContainerKind kind = container_kind(name, head, scope);
  // The ZIP directory at the end is only looked for when the first bytes matched nothing and
  // archives are in scope.
  if (kind != ContainerKind::none || !scope.archives) return kind;
  return ends_as_zip(source, room) ? ContainerKind::zip : ContainerKind::none;
}

class MemberScan {
 public:
  MemberScan(RuleScanner& scanner, const ContainerScope& scope, MemberBudget& budget)
      : scanner_(scanner), scope_(scope), budget_(budget) {}

  // Members of the container at `depth` lie at depth + 1.
  void open(ContainerKind kind, std::span<const unsigned char> head, const ContainerSource& source,
            std::size_t depth, const std::string& path) {
    // The visitor holds depth and path by reference, so it is only used while this open runs.
    const MemberVisitor visit = [&](std::string_view name, std::span<const unsigned char> bytes) {
      return member(depth + 1, joined(path, name), name, bytes);
    };
    // A nested open replaces the container path, and the outer one is put back once the reader
    // returns.
    std::string outer = std::exchange(budget_.container, path);
    if (kind == ContainerKind::mail) {
      read_mail_parts(source, starts_as_mailbox(head), budget_, visit);
    } else {
      read_archive_members(kind, source, budget_, visit);
    }
    budget_.container = std::move(outer);
  }

  std::vector<Detection>& detections() { return detections_; }

 private:
  // True once a threat is found. An empty member holds nothing to match: the
  // built-in rules all look for content, and archives of thousands of empty
  // entries cost nothing then.
  bool member(std::size_t depth, const std::string& path, std::string_view name,
              std::span<const unsigned char> bytes) {
    // Empty members are not matched, counted as unscanned, or opened.
    if (bytes.empty()) return false;
    const std::optional<MatchedRules> matches = scanner_.match(bytes);
    if (!matches) {
      // A failed match counts only this member as unscanned; the reader goes on to the next.
      leave_unscanned(budget_, name, "l’analyse de son contenu a échoué");
      return false;
    }
    if (!matches->rules.empty()) {
      detections_ = collect_member_detections(*matches, path);
      return true;
    }
    const ContainerSource source = ContainerSource::in_memory(bytes);
    const ContainerKind inner = kind_of(name, bytes, source, scope_, budget_.room);
    if (inner == ContainerKind::none) return false;
    // With the default depth of 3, a container found among members at depth 3 is counted as
    // unscanned rather than opened.
    if (depth >= budget_.limits.depth) {
      leave_unscanned(budget_, name, past_depth(budget_.limits));
      return false;
    }
    open(inner, bytes, source, depth, path);
    // A detection found inside the nested container ends this reader too.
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
                                 MemberRoom& room, const ContainerScope& scope) {
  if (!scope.archives && !scope.mail) return {};
  const std::optional<std::uint64_t> size = platform::regular_file_size(file);
  // What the scan read may be the whole file already.
  const ContainerSource source = size && *size == head.size()
                                     ? ContainerSource::in_memory(head)
                                     : ContainerSource{head, &file, size.value_or(0)};
  const ContainerKind kind = kind_of(path, head, source, scope, room);
  if (kind == ContainerKind::none) return {};
  return scan_members(kind, head, source, scanner, room, scope);
}

std::string unscanned_reason(std::string_view path, const MemberFindings& findings) {
  if (!findings.first_unscanned) return {};
  const UnscannedMember& member = *findings.first_unscanned;
  // For example, path "a.zip" with where "b.eml → partie 2" and why "chiffré" gives "a.zip → b.eml
  // → partie 2 : chiffré".
  std::string reason = platform::replace_invalid_utf8(path);
  if (!member.where.empty()) reason += " → " + member.where;
  return reason + " : " + member.why;
}

MemberFindings scan_members(ContainerKind kind, std::span<const unsigned char> head,
                            const ContainerSource& source, RuleScanner& scanner, MemberRoom& room,
                            const ContainerScope& scope, const MemberLimits& limits) {
  // Every level of nesting in the file shares this one budget.
  MemberBudget budget{.limits = limits, .room = room};
  MemberScan scan(scanner, scope, budget);
  scan.open(kind, head, source, 0, {});
  return {std::move(scan.detections()), budget.unscanned, std::move(budget.first_unscanned)};
}

}  // namespace talvo
