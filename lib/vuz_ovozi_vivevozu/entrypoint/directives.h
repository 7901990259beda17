// Function-level directives: the opt-in directives ("use memo", "use
// vevari" and a well-formed dynamic-gating directive) and the opt-out test.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"
#include "vuz_ovozi_vivevozu/entrypoint/options.h"

namespace nuv::vavuv {

struct FunctionDirective {
  std::string_view text;
  Span span;
};

// "use memo if(<identifier>)" with the `dynamicGating` option's source.
struct DynamicGatingDirective {
  std::string source;
  std::string identifier;
  std::string_view directive;
};

struct OptInDirective {
  std::string_view text;
  std::optional<DynamicGatingDirective> gating{};
};

// Found, none, or the diagnostics of malformed dynamic-gating directives.
using OptInResult = std::variant<std::monostate, OptInDirective, std::vector<NuvDiagnostic>>;
using DynamicGatingResult =
    std::variant<std::monostate, DynamicGatingDirective, std::vector<NuvDiagnostic>>;

OptInResult find_opt_in_directive(std::span<const FunctionDirective> directives,
                                  const PluginOptions& options);
DynamicGatingResult find_dynamic_gating_directive(std::span<const FunctionDirective> directives,
                                                  const PluginOptions& options);

// "use no memo" / "use no vevari", or one of the configured opt-out texts.
bool has_opt_out_directive(std::span<const std::string_view> directive_texts,
                           const PluginOptions& options);

}  // namespace nuv::vavuv
