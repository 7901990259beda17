// The JSX pragma comments ("@jsx", "@jsxFrag", "@jsxRuntime",
// "@jsxImportSource") of the comments before a JSX file's first statement.
// They take precedence over the options; a later one of a kind wins.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

void update_options_with_comments(const ast::Program& program, TransformerJsxOptions& jsx,
                                  TypeScriptOptions& typescript);

}  // namespace nuv::transformer
