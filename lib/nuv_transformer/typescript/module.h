// TypeScript's CommonJS-flavoured module forms: `import x = require("m")`,
// `import x = A.B`, `export = e`; import aliases left unused; and module
// specifiers naming TypeScript files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nuv_ast/ast/ast.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/typescript/typescript.h"

namespace nuv::transformer {

// Program entry: from the last statement to the first, an unused
// `import x = A.B` makes its reference to `A` type-only, so chains of unused
// aliases all go.
void demote_unused_import_aliases(const TypeScript& ts, ArenaVec<ast::Statement>& statements,
                                  TraverseCtx& ctx);

// `import x = A.B` becomes `var x = A.B`, `import x = require("m")` becomes
// `const x = require("m")`.
void transform_import_equals(const TypeScript& ts, ast::Declaration& declaration,
                             TraverseCtx& ctx);

// `export = e` becomes `module.exports = e`.
void transform_export_assignment(const TypeScript& ts, ast::Statement& statement,
                                 TraverseCtx& ctx);

// "./a.ts" gives "./a.js" (Rewrite) or "./a" (Remove); bare package names and
// other extensions give nothing. Not called with Off.
std::optional<std::string> rewrite_import_extension(std::string_view specifier,
                                                    ImportExtensionMode mode);

// A string source takes the new text as its value (the printer quotes it
// anew); a template of one part as its raw and cooked text.
void rewrite_import_source(ast::StringLiteral& source, ImportExtensionMode mode,
                           Allocator& allocator);
void rewrite_import_source(ast::Expression& source, ImportExtensionMode mode,
                           Allocator& allocator);

NuvDiagnostic err_import_assignment_in_esm(Span span);
NuvDiagnostic err_export_assignment_in_esm(Span span);

}  // namespace nuv::transformer
