/*
 * Turns the settings of one call into the option values for parsing, analysis, transformation and
 * printing. The functions keep no state and run no stage themselves. Two build on others here: the
 * semantic builder takes its table sizes from the length estimate, and the printer options take
 * their dialect from the source type.
 */
#include "nuv_pipeline/stage_options/stage_options.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace nuv::pipeline {

parser::ParseOptions parse_options() {
  return parser::ParseOptions{
      .parse_regular_expression = false,
      .allow_return_outside_function = false,
      .preserve_parens = true,
      .allow_v8_intrinsics = false,
      .hash_identifiers = true,
  };
}

semantic::Stats expected_semantic_stats(size_t source_length) {
  // The Program and its root scope, at least.
  const auto per = [&](size_t bytes, uint32_t at_least) {
    // The minimum is taken in size_t before the cast, so a huge length saturates at UINT32_MAX
    // instead of wrapping to a small count.
    return uint32_t(std::min<size_t>(source_length / bytes + at_least, UINT32_MAX));
  };
  // Positional: nodes, scopes, symbols, references. A text of 1000 bytes gives 251, 8, 12 and 31.
  return semantic::Stats{per(4, 1), per(128, 1), per(80, 0), per(32, 0)};
}

semantic::SemanticBuilder semantic_builder(bool node_tables, size_t source_length) {
  // A new builder has no node tables; only the compiler reads them, and
  // they cost a row per node, so they are switched on only when it runs.
  semantic::SemanticBuilder builder = semantic::SemanticBuilder::new_with_checks();
  if (node_tables) builder = std::move(builder).with_node_tables(true);
  builder.stats = expected_semantic_stats(source_length);
  builder.evaluate_enum_members = true;
  return builder;
}

transformer::TransformerOptions transformer_options(transformer::TransformerJsxOptions jsx) {
  transformer::TransformerOptions options;
  options.typescript.drop_uninitialized_fields = false;
  options.jsx = std::move(jsx);
  return options;
}

codegen::OutputDialect output_dialect(SourceType source_type) {
  codegen::OutputDialect dialect;
  dialect.typescript = source_type.is_typescript();
  dialect.jsx = source_type.is_jsx();
  // This reads the recorded extension, not the file name, so an .mts file read with the language
  // "ts" gets false.
  dialect.module_extension =
      source_type.extension == FileExtension::Mts || source_type.extension == FileExtension::Cts;
  return dialect;
}

codegen::CodegenOptions codegen_options(std::string_view file_name, SourceType source_type,
                                        bool sourcemap) {
  codegen::CodegenOptions options;
  // The view is copied, so the options do not depend on the caller's buffer; without a map the
  // path stays absent.
  if (sourcemap) options.source_map_path = std::string(file_name);
  options.dialect = output_dialect(source_type);
  options.comments.legal_comments = codegen::LegalComment::inline_();
  options.comments.normal = true;
  options.comments.jsdoc = true;
  options.comments.annotation = true;
  options.indent_width = 1;
  options.initial_indent = 0;
  options.single_quote = false;
  options.minify = false;
  options.ascii_only = false;
  options.indent_char = '\t';
  return options;
}

}  // namespace nuv::pipeline
