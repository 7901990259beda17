// Test support: runs the whole transformer over a TypeScript snippet (parsed
// and analysed with the enum tables, early errors off) and prints it as the
// driver prints, with the diagnostics the run raised. Header only, not part
// of the library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_transformer/transformer.h"

namespace nuv::transformer::testing {

struct TypeScriptLowered {
  std::string code;
  std::vector<std::string> messages;
};

inline TypeScriptLowered lower_typescript(std::string_view source,
                                          const TransformerOptions& options = {},
                                          SourceType type = kTsModule) {
  auto parsed = semantic::testing::build_source(source, type);
  TransformerReturn result =
      Transformer::new_(*parsed->arena, "input.ts", options)
          .build_with_scoping(std::move(parsed->built.semantic).into_scoping(),
                              *parsed->parsed.program);
  TypeScriptLowered out;
  out.code = print(*parsed->parsed.program);
  for (const NuvDiagnostic& d : result.errors) out.messages.emplace_back(d.message());
  return out;
}

inline std::string lower_line(std::string_view source, const TransformerOptions& options = {}) {
  return one_line(lower_typescript(source, options).code);
}

}  // namespace nuv::transformer::testing
