#include "nuv_pipeline/driver/vavuv_stage.h"

#include <utility>

#include "vuz_ovozi_vivevozu/entrypoint/apply.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace nuv::pipeline {
namespace {

bool identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// Whether the "use" at `at` could start a hook name or a directive other
// than "use strict".
bool hook_or_directive_at(std::string_view text, size_t at) {
  const char before = at == 0 ? ' ' : text[at - 1];
  if (identifier_byte(before)) return false;
  if (at + 3 >= text.size()) return false;
  const char next = text[at + 3];
  // A capital or a digit starts a hook name; an escape may spell one.
  if ((next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') || next == '\\') return true;
  if (next != ' ' || (before != '"' && before != '\'')) return false;
  return text.substr(at + 4, 6) != "strict";
}

}  // namespace

bool vavuv_may_compile(const vavuv::PluginOptions& options, SourceType source_type,
                       std::string_view source_text) {
  if (source_type.variant == LanguageVariant::Jsx) return true;
  if (options.compilation_mode == vavuv::CompilationMode::All) return true;
  // Blocklisted imports are reported before any function is looked for.
  if (options.environment.validate_blocklisted_imports &&
      !options.environment.validate_blocklisted_imports->empty()) {
    return true;
  }
  if (source_text.find("\\u") != std::string_view::npos) return true;
  for (size_t at = source_text.find("use"); at != std::string_view::npos;
       at = source_text.find("use", at + 1)) {
    if (hook_or_directive_at(source_text, at)) return true;
  }
  return false;
}

bool run_vavuv_stage(ast::Program& program, const semantic::Semantic& semantic,
                     std::optional<semantic::Scoping>& rebuilt, Allocator& arena, VavuvCompilerDecision decision,
                     std::vector<NuvDiagnostic>& diagnostics) {
  vavuv::CompileProgramResult result = vavuv::compile_program(
      program, semantic, arena, std::move(decision.options));
  if (result.fatal || decision.report_diagnostics) {
    for (NuvDiagnostic& d : result.diagnostics) diagnostics.push_back(std::move(d));
  }
  if (result.fatal) return true;
  if (result.compiled) {
    vavuv::apply_compiled_functions(std::move(result.compiled), program);
    semantic::SemanticBuilder rebuild = semantic::SemanticBuilder::new_();
    rebuild.evaluate_enum_members = true;
    // Its diagnostics are dropped: the first build already checked the input.
    rebuilt = std::move(std::move(rebuild).build(program).semantic).into_scoping();
  }
  return false;
}

}  // namespace nuv::pipeline
