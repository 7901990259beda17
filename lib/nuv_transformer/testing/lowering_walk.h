// Test support: a parsed and analysed program run through the transformer
// with given options and printed as the driver prints, with the edited
// tables. Header only, not part of the library.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nuv_semantic/testing/parsed_program.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_transformer/transformer.h"

namespace nuv::transformer::testing {

struct Lowered {
  std::unique_ptr<semantic::testing::ParsedProgram> parsed;
  std::string code;
  semantic::Scoping scoping;
};

inline Lowered lower(std::string_view source, const TransformerOptions& options,
                     SourceType type = kModule) {
  Lowered out;
  out.parsed = semantic::testing::build_source(source, type);
  ast::Program& program = *out.parsed->parsed.program;
  TransformerReturn transformed =
      Transformer::new_(*out.parsed->arena, "a.mjs", options)
          .build_with_scoping(std::move(out.parsed->built.semantic).into_scoping(), program);
  EXPECT_TRUE(transformed.errors.empty()) << source;
  out.scoping = std::move(transformed.scoping);
  out.code = print(program);
  return out;
}

}  // namespace nuv::transformer::testing
