// The compiler's entry for one parsed program: whether it needs compiling at
// all, the candidates, their compilation one after the other, the outlined
// functions, the gating, and the result the driver applies.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_semantic/builder/builder.h"
#include "vuz_ovozi_vivevozu/codegen/codegen_function.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/entrypoint/options.h"
#include "vuz_ovozi_vivevozu/entrypoint/program_context.h"

namespace nuv::vavuv {

struct CompiledFunction {
  CodegenFunction code;
  std::optional<ExternalFunction> gating{};
  uint32_t original_scope = 0;  // the stored scope id of the uncompiled node
  OriginalFunctionKind original_kind = OriginalFunctionKind::Declaration;
};

struct CompiledProgram {
  std::vector<CompiledFunction> functions;
  ProgramContext context;
};

struct CompileProgramResult {
  // The call ends as fatal with `diagnostics`.
  bool fatal = false;
  std::vector<NuvDiagnostic> diagnostics;
  // Present only when some function compiled.
  std::unique_ptr<CompiledProgram> compiled;
};

struct PipelineProbe;

// `probe` is for tests only.
CompileProgramResult compile_program(const ast::Program& program,
                                     const semantic::Semantic& semantic, Allocator& allocator,
                                     PluginOptions options, const PipelineProbe* probe = nullptr);

// The context of a run: suppression ranges, module opt-out, the program's
// names and globals, the external functions and the memo-cache name.
ProgramContext make_program_context(const ast::Program& program,
                                    const semantic::Semantic& semantic, Allocator& allocator,
                                    PluginOptions options);

// Gives each compiled function its gating: its own dynamic-gating directive,
// else the `gating` option. A gated declaration read before it in source
// order is dropped with a Todo instead. True when that makes the run fatal.
bool decide_gating(std::vector<CompiledFunction>& compiled,
                   std::vector<const FunctionCandidate*>& candidates,
                   const semantic::Semantic& semantic, ProgramContext& context);

// The first reference to a declared function that comes before it.
std::optional<Span> read_before_declaration(const FunctionCandidate& candidate,
                                            const semantic::Semantic& semantic);

// One diagnostic per import of a listed module, or none.
std::optional<std::vector<NuvDiagnostic>> validate_blocklisted_imports(
    const ast::Program& program, const std::vector<std::string>& blocklist);

// A quick test that something in the program may be compiled.
bool program_has_compilable_code(const semantic::Semantic& semantic,
                                 const PluginOptions& options);

}  // namespace nuv::vavuv
