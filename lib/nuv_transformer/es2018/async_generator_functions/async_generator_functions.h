// Async generators and `for await`: a `for await` loop becomes a plain
// `for` loop that drives the async iterator by hand, inside a
// `try`/`catch`/`finally` that closes the iterator on an early exit and
// rethrows a caught error after closing.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

class AsyncGeneratorFunctions {
 public:
  // Statement entry: a `for await` loop, or one behind labels, replaced in
  // place. Every label of a chain moves onto the new loop.
  static void transform_for_await_statement(ast::Statement& slot, TraverseCtx& ctx);
};

}  // namespace nuv::transformer
