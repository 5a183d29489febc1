#include "engine/detections.h"

#include <yara.h>

#include <fmt/format.h>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

// The first meta entry named `key` whose value is a text; empty text when
// there is none (entries with a number or a bool are passed over).
std::string rule_meta_text(const YR_RULE& rule, std::string_view key) {
  const YR_RULE* const owner = &rule;  // the macro wants a plain name
  const YR_META* meta = nullptr;
  yr_rule_metas_foreach(owner, meta) {
    // A value that is no valid UTF-8 is a byte string, not a text.
    if (meta->type == META_TYPE_STRING && meta->identifier == key && meta->string != nullptr &&
        platform::is_valid_utf8(meta->string)) {
      return meta->string;
    }
  }
  return {};
}

}  // namespace

std::optional<Detection> next_detection(MatchedRules& matches) {
  if (matches.next >= matches.rules.size()) return std::nullopt;
  const YR_RULE& rule = *matches.rules[matches.next++];
  return Detection{rule.identifier, rule_meta_text(rule, "family"),
                   rule_meta_text(rule, "severity"), rule_meta_text(rule, "description")};
}

std::vector<Detection> collect_detections(MatchedRules matches) {
  std::vector<Detection> detections;
  while (std::optional<Detection> detection = next_detection(matches)) {
    detections.push_back(std::move(*detection));
  }
  return detections;
}

std::vector<Detection> collect_member_detections(MatchedRules matches, std::string_view member) {
  std::vector<Detection> detections = collect_detections(matches);
  for (Detection& detection : detections) {
    detection.member = std::string(member);
    detection.description =
        detection.description.empty()
            ? fmt::format("Trouvé dans « {} »", member)
            : fmt::format("{} (trouvé dans « {} »)", detection.description, member);
  }
  return detections;
}

std::string threat_name(const Detection& detection) {
  const std::string& name = detection.family.empty() ? detection.rule : detection.family;
  if (detection.member.empty()) return name;
  return fmt::format("{} dans « {} »", name, detection.member);
}

}  // namespace talvo
