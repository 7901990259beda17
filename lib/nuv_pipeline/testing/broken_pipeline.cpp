/*
 * Chooses a way to fail from the start of the file name. The "hook" prefix is tested first and
 * leads to a separate run of the stages on a damaged tree. Other names go to the broken map
 * function, which itself tests for the compiler prefix, so calling it directly can also end in the
 * compiler run. The runs that call the stages themselves each build their own arena and tree.
 */
#include "nuv_pipeline/testing/broken_pipeline.h"

#include <utility>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_sourcemap/sourcemap/source_map.h"
#include "nuv_transformer/transformer.h"
#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace nuv::pipeline::testing {
namespace {

constexpr std::string_view kFaultPrefix = "compiler-fault/";

// Parses, analyses and compiles with the fault; the compiler's diagnostics
// are the result's errors.
TransformResult run_compiler_with_fault(std::string_view file_name, std::string_view source_text) {
  Allocator arena;
  // The source type is fixed with JSX on; the extension in `file_name` plays no part.
  SourceType type;
  type.variant = LanguageVariant::Jsx;
  parser::ParserReturn parsed = parser::parse_source(arena, source_text, type, parse_options());
  semantic::SemanticBuilderReturn built =
      semantic_builder(true, source_text.size()).build(*parsed.program);
  vavuv::PipelineProbe probe;
  vavuv::PluginOptions options = vavuv::default_compiler_options();
  // The caller has already matched the prefix; on a shorter name `substr` would throw.
  // "compiler-fault/pass1.js" leaves "pass1.js", and whatever does not begin with "pass" takes the
  // program-entry fault.
  const std::string_view rest = file_name.substr(kFaultPrefix.size());
  if (rest.substr(0, 4) == "pass") {
    probe.fault_row = "enter_ssa";
    probe.fault_text = kCompilerFault;
    // Every top-level function, so that one whose lowering is built reaches
    // the pass.
    options.compilation_mode = vavuv::CompilationMode::All;
  } else {
    probe.program_fault_text = kCompilerFault;
  }
  vavuv::CompileProgramResult compiled =
      vavuv::compile_program(*parsed.program, built.semantic, arena, options, &probe);
  TransformResult result;
  result.fatal = compiled.fatal;
  // The records own their data, so they outlive the arena that is released on return.
  result.errors = to_transform_errors(file_name, source_text, std::move(compiled.diagnostics));
  return result;
}

}  // namespace

TransformResult run_transform_with_broken_map(std::string_view file_name,
                                              std::string_view source_text,
                                              std::optional<TransformOptions> options) {
  // `substr` clamps its count, so a name shorter than the prefix simply compares unequal.
  if (file_name.substr(0, kFaultPrefix.size()) == kFaultPrefix) {
    return run_compiler_with_fault(file_name, source_text);
  }
  TransformResult result = run_transform(file_name, source_text, std::move(options));
  sourcemap::SourceMap map;
  map.sources.push_back(file_name);
  sourcemap::SourceMapToken later;
  later.dst_line = 1;
  later.source_id = 0;
  sourcemap::SourceMapToken earlier;
  earlier.source_id = 0;
  map.tokens = {later, earlier};
  result.map = to_source_map_object(std::move(map));
  return result;
}

TransformResult run_transform_with_broken_loop_scope(std::string_view file_name,
                                                     std::string_view source_text,
                                                     std::optional<TransformOptions> options) {
  {
    // The damaged tree lives only in this block. Its arena is gone before the real driver runs,
    // which parses the text afresh.
    Allocator arena;
    const SourceType type = resolve_source_type(file_name, std::nullopt, std::nullopt);
    parser::ParserReturn parsed = parser::parse_source(arena, source_text, type, parse_options());
    // Text with parse errors skips the damage and is left to the real driver, which reports on it.
    if (parsed.errors.empty()) {
      semantic::SemanticBuilderReturn analysed =
          semantic_builder(false, source_text.size()).build(*parsed.program);
      bool broken = false;
      for (ast::Statement& statement : parsed.program->body) {
        if (ast::ForStatement* loop = statement.as_for_statement()) {
          // The scope is cleared after the analysis, which is what assigns it. Only direct
          // children of the program are visited, so a loop nested in a function or block keeps its
          // scope.
          loop->scope_id = ScopeId();
          broken = true;
        }
      }
      if (broken) {
        // The return value is dropped: this call is made for the error it raises, and when it
        // raises one the real driver below is not reached.
        transformer::Transformer::new_(arena, file_name, transformer_options({}))
            .build_with_scoping(std::move(analysed.semantic).into_scoping(), *parsed.program);
      }
    }
  }
  return run_transform(file_name, source_text, std::move(options));
}

TransformResult run_broken_pipeline(std::string_view file_name, std::string_view source_text,
                                    std::optional<TransformOptions> options) {
  if (file_name.starts_with("hook")) {
    return run_transform_with_broken_loop_scope(file_name, source_text, std::move(options));
  }
  return run_transform_with_broken_map(file_name, source_text, std::move(options));
}

}  // namespace nuv::pipeline::testing
