#include "nuv_pipeline/testing/broken_pipeline.h"

#include <utility>

#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_sourcemap/sourcemap/source_map.h"
#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace nuv::pipeline::testing {
namespace {

constexpr std::string_view kFaultPrefix = "compiler-fault/";

// Parses, analyses and compiles with the fault; the compiler's diagnostics
// are the result's errors.
TransformResult run_compiler_with_fault(std::string_view file_name, std::string_view source_text) {
  Allocator arena;
  SourceType type;
  type.variant = LanguageVariant::Jsx;
  parser::ParserReturn parsed = parser::parse_source(arena, source_text, type, parse_options());
  semantic::SemanticBuilderReturn built = semantic_builder(true).build(*parsed.program);
  vavuv::PipelineProbe probe;
  const std::string_view rest = file_name.substr(kFaultPrefix.size());
  if (rest.substr(0, 4) == "pass") {
    probe.fault_row = "enter_ssa";
    probe.fault_text = kCompilerFault;
  } else {
    probe.program_fault_text = kCompilerFault;
  }
  vavuv::CompileProgramResult compiled = vavuv::compile_program(
      *parsed.program, built.semantic, arena, vavuv::default_compiler_options(), &probe);
  TransformResult result;
  result.fatal = compiled.fatal;
  result.errors = to_transform_errors(file_name, source_text, std::move(compiled.diagnostics));
  return result;
}

}  // namespace

TransformResult run_transform_with_broken_map(std::string_view file_name,
                                              std::string_view source_text,
                                              std::optional<TransformOptions> options) {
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

}  // namespace nuv::pipeline::testing
