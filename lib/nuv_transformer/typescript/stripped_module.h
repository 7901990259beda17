// The module syntax a stripped TypeScript file keeps, judged as JavaScript.
//
// A type checker reads a file with `import` or `export` as a module, merges
// declarations and overloads under one exported name, and leaves a plain
// repetition to its own checks. Once the types are gone none of that holds:
// an engine rejects module syntax in a script or CommonJS file, a name
// exported twice and a second default export. These are reported here, with
// the JavaScript errors, instead of being printed.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"

namespace nuv::transformer {

// After the elision of type-only imports and exports: reports each kept
// module statement of a script or CommonJS file, and the repeated and
// default exports of a module.
void check_stripped_module_syntax(const ast::Program& program, TraverseCtx& ctx);

}  // namespace nuv::transformer
