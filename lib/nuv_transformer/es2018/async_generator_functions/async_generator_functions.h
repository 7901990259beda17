// Async generators and `for await`: an async generator function becomes a
// generator wrapped by `wrapAsyncGenerator` (the rewriting is the async
// lowering's), its `await x` becomes `yield awaitAsyncGenerator(x)` and its
// `yield* x` becomes `yield* asyncGeneratorDelegate(asyncIterator(x))`. A
// `for await` loop becomes a plain `for` loop that drives the async iterator
// by hand, inside a `try`/`catch`/`finally` that closes the iterator on an
// early exit and rethrows a caught error after closing.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/es2017/async_to_generator/async_to_generator.h"

namespace nuv::transformer {

class AsyncGeneratorFunctions {
 public:
  AsyncGeneratorFunctions() : functions_(Helper::WrapAsyncGenerator, true) {}

  // The function rewriting, with `wrapAsyncGenerator`.
  const AsyncToGenerator& functions() const { return functions_; }

  // Expression exit: `yield*` and `await` inside async generators, and async
  // generator function expressions; `enclosing` holds the expression.
  void transform_expression(ast::Expression& slot, EnclosingFunction enclosing,
                            TraverseCtx& ctx) const;

  // Statement entry: a `for await` loop, or one behind labels, replaced in
  // place. Every label of a chain moves onto the new loop.
  static void transform_for_await_statement(ast::Statement& slot, TraverseCtx& ctx);

 private:
  AsyncToGenerator functions_;
};

}  // namespace nuv::transformer
