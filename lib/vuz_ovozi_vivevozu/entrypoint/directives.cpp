/*
 * Turns a function's directive texts into an opt-in, an opt-out or diagnostics. The opt-in search
 * tries the plain texts first and falls back to the dynamic-gating search, whose match or errors
 * it passes on in its own result type. The opt-out test is independent of both. Nothing is kept
 * between calls, and results hold views into the directive texts, which must outlive them.
 */
#include "vuz_ovozi_vivevozu/entrypoint/directives.h"

#include "nuv_syntax/member_path/member_path.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {
namespace {

constexpr std::string_view kGatingPrefix = "use memo if(";

}  // namespace

DynamicGatingResult find_dynamic_gating_directive(std::span<const FunctionDirective> directives,
                                                  const PluginOptions& options) {
  if (!options.dynamic_gating) return std::monostate{};
  std::vector<NuvDiagnostic> errors;
  std::vector<std::pair<const FunctionDirective*, std::string_view>> matches;
  for (const FunctionDirective& directive : directives) {
    const std::string_view text = directive.text;
    // The last character must be ')', so the bare 12-character prefix fails and the shortest match
    // is "use memo if()", with an empty condition.
    if (text.size() < 12 || text.substr(0, kGatingPrefix.size()) != kGatingPrefix ||
        text.back() != ')') {
      continue;
    }
    // For "use memo if(isOn)", 17 - 12 - 1 = 4 characters remain: "isOn".
    const std::string_view condition =
        text.substr(kGatingPrefix.size(), text.size() - kGatingPrefix.size() - 1);
    if (condition.find(')') != std::string_view::npos) continue;
    // The condition becomes the local name of an import, so it must be one
    // that strict code can declare.
    if (!is_strict_binding_name(condition)) {
      errors.push_back(err_invalid_dynamic_gating_identifier(condition, directive.span));
      continue;
    }
    matches.emplace_back(&directive, condition);
  }
  // One malformed condition outweighs any well-formed ones, which are dropped here.
  if (!errors.empty()) return errors;
  // Repeating the same condition counts as multiple too.
  if (matches.size() >= 2) {
    std::vector<GatingDirective> all;
    for (const auto& [directive, condition] : matches) {
      all.push_back(GatingDirective{directive->text, directive->span});
    }
    std::vector<NuvDiagnostic> one;
    one.push_back(err_multiple_dynamic_gating_directives(all));
    return one;
  }
  if (matches.size() == 1) {
    return DynamicGatingDirective{options.dynamic_gating->source, std::string(matches[0].second),
                                  matches[0].first->text};
  }
  return std::monostate{};
}

OptInResult find_opt_in_directive(std::span<const FunctionDirective> directives,
                                  const PluginOptions& options) {
  // A plain opt-in wins wherever it stands, so gating directives beside it are neither applied nor
  // diagnosed.
  for (const FunctionDirective& directive : directives) {
    if (directive.text == "use memo" || directive.text == "use vevari") {
      return OptInDirective{directive.text};
    }
  }
  DynamicGatingResult gating = find_dynamic_gating_directive(directives, options);
  if (auto* found = std::get_if<DynamicGatingDirective>(&gating)) {
    const std::string_view text = found->directive;
    return OptInDirective{text, std::move(*found)};
  }
  if (auto* errors = std::get_if<std::vector<NuvDiagnostic>>(&gating)) return std::move(*errors);
  return std::monostate{};
}

bool has_opt_out_directive(std::span<const std::string_view> directive_texts,
                           const PluginOptions& options) {
  for (const std::string_view text : directive_texts) {
    // A configured list replaces the built-in texts; if it is empty, nothing opts out.
    if (!options.custom_opt_out_directives) {
      if (text == "use no memo" || text == "use no vevari") return true;
    } else {
      for (const std::string& custom : *options.custom_opt_out_directives) {
        if (text == custom) return true;
      }
    }
  }
  return false;
}

}  // namespace nuv::vavuv
