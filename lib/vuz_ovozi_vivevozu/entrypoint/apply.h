// Writes the compiled functions into the program: replaces or gates each
// uncompiled function, declares the outlined functions, imports the memo
// cache and the gating functions, and drops the comments of the rewritten
// functions.
#pragma once

#include <memory>

#include "nuv_ast/ast/ast.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace nuv::vavuv {

void apply_compiled_functions(std::unique_ptr<CompiledProgram> compiled, ast::Program& program);

// Adds the registry's imports to the program: extends the first plain named
// import of a module, else adds an import (ES modules) or a `require`
// destructuring at the top, modules sorted by their lower-cased names.
void emit_imports(ast::Program& program, const ProgramContext& context, Span insertion,
                  Allocator& allocator);

}  // namespace nuv::vavuv
