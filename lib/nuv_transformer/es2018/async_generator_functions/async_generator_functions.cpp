/*
 * Rewrites `yield*`, `await` and async generator function expressions in the slot that holds them.
 * The wrapping of whole functions is passed to `functions_`; the other two forms are built by
 * putting the operand through `call_of` and the resulting call under a `yield` from `yield_of`.
 */
#include "nuv_transformer/es2018/async_generator_functions/async_generator_functions.h"

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/helper_loader.h"

namespace nuv::transformer {

using namespace nuv::ast;  // NOLINT: node vocabulary

namespace {

Expression call_of(Helper helper, Expression argument, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  CallExpression node;
  node.callee = HelperLoader::load(helper, ctx);
  node.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  node.arguments.push(Argument::from_expression(argument));
  return Expression::from_call_expression(alloc_node(allocator, node));
}

Expression yield_of(Expression argument, bool delegate, Allocator& allocator) {
  YieldExpression node;
  node.delegate = delegate;
  node.argument = argument;
  return Expression::from_yield_expression(alloc_node(allocator, node));
}

}  // namespace

void AsyncGeneratorFunctions::transform_expression(Expression& slot, EnclosingFunction enclosing,
                                                   TraverseCtx& ctx) const {
  Allocator& allocator = ctx.ast.allocator();
  if (YieldExpression* yield = slot.as_yield_expression()) {
    // A plain `yield x` keeps its form.
    if (!yield->delegate) return;
    // A `yield*` never stands in an arrow; the search passes over them.
    if (enclosing.function == nullptr) enclosing = find_enclosing_function(ctx, true);
    NUV_CHECK(enclosing.function != nullptr, "a yield* stands outside every function body");
    // In a generator that is not async, `yield*` keeps its synchronous meaning and is left alone.
    if (!enclosing.function->async || yield->argument.is_none()) return;
    slot = yield_of(call_of(Helper::AsyncGeneratorDelegate,
                            call_of(Helper::AsyncIterator, yield->argument, ctx), ctx),
                    true, allocator);
    return;
  }
  if (Function* function = slot.as_function_expression()) {
    // Functions that `functions_` does not handle, such as plain ones, stay as they are.
    if (functions_.handles(*function)) slot = functions_.wrap_function_expression(*function, ctx);
    return;
  }
  if (AwaitExpression* await = slot.as_await_expression()) {
    // An `await` directly in a plain async function stays. Testing `generator` is enough, because
    // an `await` in a generator's body already implies that it is async.
    if (enclosing.function == nullptr || !enclosing.function->generator) return;
    slot = yield_of(call_of(Helper::AwaitAsyncGenerator, await->argument, ctx), false, allocator);
  }
}

}  // namespace nuv::transformer
