// Statement lowering and the hoisting of statement lists. Blocks are
// reserved and filled in the order each construct states: it is the
// numbering of the output.
#include <algorithm>
#include <iterator>
#include <memory>

#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

using SKind = ast::StatementKind;
using Label = std::optional<std::string_view>;

// Only a braced body has a location: `if (a) { b(); }` gives the span of the braces, while `if (a)
// b();` and an `else if` link give none.
OptSpan block_span(const ast::Statement& statement) {
  if (const auto* block = statement.as_block_statement()) return block->span;
  return std::nullopt;
}

Terminal goto_terminal(BlockId target, GotoVariant variant, OptSpan loc) {
  return make_terminal(GotoTerminal{target, variant}, loc);
}

// Tells `lower_labeled` whether the label can be handed to the loop itself. A loop kind missing
// from this list would be lowered without its label, and a `continue` to that label would not find
// the loop.
bool is_loop(const ast::Statement& statement) {
  switch (statement.kind()) {
    case SKind::DoWhileStatement:
    case SKind::ForInStatement:
    case SKind::ForOfStatement:
    case SKind::ForStatement:
    case SKind::WhileStatement:
      return true;
    default:
      return false;
  }
}

// Declared ahead because the two functions recurse into each other: the implementation picks a
// construct, and the construct lowers its nested statements through `lower_statement_at`.
LoweringStatus lower_statement_impl(HIRBuilder& builder, const ast::Statement& statement,
                                    Label label);

// `levels` is 0 for the links of a flat chain (`else if`).
LoweringStatus lower_statement_at(HIRBuilder& builder, const ast::Statement& statement, Label label,
                                  uint32_t levels) {
  NestingBudget& budget = builder.cx.budget;
  NestingLevel level(budget, levels);
  // The diagnostic is returned as the status itself and not passed to `record`, so it travels up
  // through the callers and ends the lowering instead of being noted in passing.
  if (level.refused()) return todo_nesting_too_deep(statement.span());
  if (budget.stack_low()) {
    // The stack is checked before anything is emitted for the statement, so making the same call
    // again with the same arguments cannot lower it twice.
    return level.again([&] { return lower_statement_at(builder, statement, label, levels); });
  }
  return lower_statement_impl(builder, statement, label);
}

LoweringStatus lower_return(HIRBuilder& builder, const ast::ReturnStatement& node) {
  Place value;
  if (node.argument.is_some()) {
    VAVUV_TRY(value, lower_expression_to_temporary(builder, node.argument));
  } else {
    // A bare `return;` gets an explicit undefined value, so that the terminal has a place to
    // return in both cases.
    VAVUV_TRY(value, lower_value_to_temporary(builder, Primitive{PrimitiveUndefined{}, std::nullopt}));
  }
  builder.terminate(
      make_terminal(ReturnTerminal{value, ReturnVariant::Statement, std::nullopt}, node.span),
      BlockKind::Block);
  // Success is reported even though control has left the function here: the caller goes on with
  // the next statement in the list, reachable or not.
  return std::nullopt;
}

LoweringStatus lower_throw(HIRBuilder& builder, const ast::ThrowStatement& node) {
  VAVUV_TRY(Place value, lower_expression_to_temporary(builder, node.argument));
  if (!builder.exception_handlers.empty()) {
    VAVUV_TRY_STATUS(record(builder, todo_lower_throw_in_try(node.span)));
  }
  builder.terminate(make_terminal(ThrowTerminal{value}, node.span), BlockKind::Block);
  return std::nullopt;
}

LoweringStatus lower_jump(HIRBuilder& builder, const std::optional<ast::LabelIdentifier>& name,
                          Span span, bool is_break) {
  Label label;
  // The label stays empty for a plain `break` or `continue`, and the lookup then has no name to
  // match. A lookup that fails ends the lowering before a terminal is made.
  if (name) label = name->name.as_str();
  VAVUV_TRY(BlockId target,
            is_break ? builder.lookup_break(label) : builder.lookup_continue(label));
  builder.terminate(
      goto_terminal(target, is_break ? GotoVariant::Break : GotoVariant::Continue, span),
      BlockKind::Block);
  return std::nullopt;
}

// An `else if` chain is lowered link by link without taking a level each.
LoweringStatus lower_if(HIRBuilder& builder, const ast::IfStatement& node) {
  // The continuation gets its number before either arm, and the arms are lowered before the test.
  // The test still runs first: the arms fill blocks of their own, while the test's instructions go
  // into the block that was open on entry. Moving the test up would change the numbering of the
  // output.
  const BlockId continuation = builder.reserve_block();
  auto branch = [&](const ast::Statement& body, uint32_t levels) {
    return builder.enter_block(BlockKind::Block, [&]() -> Lowered<Terminal> {
      VAVUV_TRY_STATUS(lower_statement_at(builder, body, std::nullopt, levels));
      return goto_terminal(continuation, GotoVariant::Break, block_span(body));
    });
  };
  VAVUV_TRY(BlockId consequent, branch(node.consequent, 1));
  // Without an `else`, a false test goes straight to the continuation, so no empty block is made
  // for the missing arm.
  BlockId alternate = continuation;
  if (node.alternate.is_some()) {
    // A chain of a hundred `else if` links costs no more nesting levels than one `if`, as each
    // link takes 0. The links do recurse in C++, though, so the stack check in
    // `lower_statement_at` still matters for them.
    const uint32_t levels = node.alternate.as_if_statement() != nullptr ? 0 : 1;
    VAVUV_TRY(alternate, branch(node.alternate, levels));
  }
  VAVUV_TRY(Place test, lower_expression_to_temporary(builder, node.test));
  builder.terminate_with_continuation(
      make_terminal(IfTerminal{test, consequent, alternate, continuation,
                               block_span(node.consequent),
                               node.alternate.is_some() ? block_span(node.alternate) : std::nullopt},
                    node.span),
      continuation, BlockKind::Block);
  return std::nullopt;
}

LoweringStatus lower_labeled(HIRBuilder& builder, const ast::LabeledStatement& node) {
  const std::string_view label = node.label.name.as_str();
  // A labeled loop gets no LabelTerminal. The label goes down to `loop_scope`, which knows both
  // targets, so `break label` and `continue label` can each be resolved; a label scope here would
  // offer only the break target.
  if (is_loop(node.body)) return lower_statement_at(builder, node.body, label, 1);
  const BlockId continuation = builder.reserve_block();
  VAVUV_TRY(BlockId block,
            builder.label_scope(label, continuation, [&]() -> Lowered<Terminal> {
              VAVUV_TRY_STATUS(lower_statement_at(builder, node.body, std::nullopt, 1));
              return goto_terminal(continuation, GotoVariant::Break, block_span(node.body));
            }));
  builder.terminate_with_continuation(
      make_terminal(LabelTerminal{block, continuation, block_span(node.body)}, node.span),
      continuation, BlockKind::Block);
  return std::nullopt;
}

// The body of a loop, ending with a jump to `continue_block`.
Lowered<BlockId> loop_body(HIRBuilder& builder, Label label, BlockId continue_block,
                           BlockId break_block, const ast::Statement& body) {
  // The label ends here and the body is lowered without one. `continue_block` depends on the loop:
  // the test block for `while` and `do`, the update or else the test for `for`, and the init block
  // for `for-in` and `for-of`.
  return builder.loop_scope(label, continue_block, break_block, [&]() -> Lowered<Terminal> {
    VAVUV_TRY_STATUS(lower_statement_at(builder, body, std::nullopt, 1));
    return goto_terminal(continue_block, GotoVariant::Continue, block_span(body));
  });
}

LoweringStatus lower_while(HIRBuilder& builder, Span span, const ast::Expression& test_expression,
                           const ast::Statement& body, Label label, bool do_while) {
  // The body is lowered first, into blocks of its own. The open block is then closed with the loop
  // terminal and `test_block` becomes the open one, which is why the test expression has to be
  // lowered after that call and not before it.
  const BlockId test_block = builder.reserve_block();
  const BlockId continuation = builder.reserve_block();
  VAVUV_TRY(BlockId loop, loop_body(builder, label, test_block, continuation, body));
  TerminalData data;
  // The two loops share their blocks and differ only in the terminal: a `do` loop enters `loop`
  // first, a `while` loop enters `test_block` first.
  if (do_while) {
    data = DoWhileTerminal{loop, test_block, continuation, block_span(body)};
  } else {
    data = WhileTerminal{test_block, loop, continuation, block_span(body)};
  }
  builder.terminate_with_continuation(make_terminal(std::move(data), span), test_block,
                                      BlockKind::Loop);
  VAVUV_TRY(Place test, lower_expression_to_temporary(builder, test_expression));
  builder.terminate_with_continuation(
      make_terminal(BranchTerminal{test, loop, continuation, test_block}, span), continuation,
      BlockKind::Block);
  return std::nullopt;
}

LoweringStatus lower_for(HIRBuilder& builder, const ast::ForStatement& node, Label label) {
  const Span span = node.span;
  // Blocks are made in the order test, continuation, init, update, body, while control runs init,
  // test, body, update and then test again. The reservations up front let the earlier blocks jump
  // to later ones that are not filled yet.
  const BlockId test_block = builder.reserve_block();
  const BlockId continuation = builder.reserve_block();
  const BlockId init = builder.reserve_block();
  VAVUV_TRY(BlockId ignored,
            builder.enter_reserved_block(init, BlockKind::Loop, [&]() -> Lowered<Terminal> {
              // Starts as the span of the whole loop and is narrowed to the initializer when there
              // is one; it becomes the location of the jump to the test.
              OptSpan loc = span;
              if (node.init.is_none()) {
                // A missing initializer still puts one undefined value in the block, so the init
                // block is not left empty.
                VAVUV_TRY(Place unused, lower_value_to_temporary(
                                            builder, Primitive{PrimitiveUndefined{}, span}));
                (void)unused;
              } else if (const auto* declaration = node.init.as_variable_declaration()) {
                VAVUV_TRY_STATUS(lower_variable_declaration(builder, *declaration));
                loc = declaration->span;
              } else {
                const ast::Expression expression = node.init.to_expression();
                loc = expression.span();
                VAVUV_TRY_STATUS(record(builder, todo_lower_for_init_expression(loc)));
                VAVUV_TRY(Place unused, lower_expression_to_temporary(builder, expression));
                (void)unused;
              }
              return goto_terminal(test_block, GotoVariant::Break, loc);
            }));
  (void)ignored;
  // Stays empty when the loop has no update. The end of the body and `continue` then go straight
  // to the test block, and the terminal carries no update block.
  std::optional<BlockId> update;
  if (node.update.is_some()) {
    VAVUV_TRY(update, builder.enter_block(BlockKind::Loop, [&]() -> Lowered<Terminal> {
      // The update's last block must hold the instruction that is its value.
      // A sequence, conditional or logical update ends in a fresh block with
      // only the read of its result, which is pushed here as an instruction;
      // an empty block there cannot be turned into the loop's update.
      VAVUV_TRY(InstructionValue value, lower_expression(builder, node.update));
      (void)push_value_to_temporary(builder, std::move(value));
      return goto_terminal(test_block, GotoVariant::Break, node.update.span());
    }));
  }
  VAVUV_TRY(BlockId loop,
            loop_body(builder, label, update ? *update : test_block, continuation, node.body));
  builder.terminate_with_continuation(
      make_terminal(ForTerminal{init, test_block, update, loop, continuation, block_span(node.body)},
                    span),
      test_block, BlockKind::Loop);
  Place test;
  if (node.test.is_some()) {
    VAVUV_TRY(test, lower_expression_to_temporary(builder, node.test));
  } else {
    // `for (;;)` is given a literal `true` as its test, so the loop has the same branch as any
    // other and the terminal needs no special case.
    VAVUV_TRY(test, lower_value_to_temporary(builder, Primitive{true, span}));
  }
  builder.terminate_with_continuation(
      make_terminal(BranchTerminal{test, loop, continuation, continuation}, span), continuation,
      BlockKind::Block);
  return std::nullopt;
}

// The value the head's left side received, as the loop's test.
LoweringStatus branch_on_left(HIRBuilder& builder, const ast::ForStatementLeft& left, Place next,
                              BlockId loop, BlockId continuation, Span span) {
  const Span left_span = left.span();
  // Expects the open block to hold `next`, the value just produced by the iteration. When storing
  // it to the left side yields no place of its own, `next` itself is read back as the test. The
  // branch leaves `continuation` as the open block for the statements after the loop.
  VAVUV_TRY(std::optional<Place> stored, lower_for_in_of_left(builder, left, left_span, next));
  VAVUV_TRY(Place test,
            lower_value_to_temporary(builder, LoadLocal{stored ? *stored : next, left_span}));
  builder.terminate_with_continuation(
      make_terminal(BranchTerminal{test, loop, continuation, continuation}, span), continuation,
      BlockKind::Block);
  return std::nullopt;
}

LoweringStatus lower_for_in(HIRBuilder& builder, const ast::ForInStatement& node, Label label) {
  // There is no separate test block: the init block fetches the next key, stores it and branches.
  // Each pass of the body jumps back to init, so the fetch must stay in that block.
  const BlockId continuation = builder.reserve_block();
  const BlockId init = builder.reserve_block();
  VAVUV_TRY(BlockId loop, loop_body(builder, label, init, continuation, node.body));
  // Lowered while the block before the loop is still open, so the object is evaluated once and not
  // again on every pass.
  VAVUV_TRY(Place right, lower_expression_to_temporary(builder, node.right));
  const Span left_span = node.left.span();
  builder.terminate_with_continuation(
      make_terminal(ForInTerminal{init, loop, continuation, block_span(node.body), left_span},
                    node.span),
      init, BlockKind::Loop);
  VAVUV_TRY(Place next, lower_value_to_temporary(builder, NextPropertyOf{right, left_span}));
  return branch_on_left(builder, node.left, next, loop, continuation, node.span);
}

LoweringStatus lower_for_of(HIRBuilder& builder, const ast::ForOfStatement& node, Label label) {
  const Span left_span = node.left.span();
  if (node.await) {
    // The whole loop is left out, body included, so problems inside the body are not reported. The
    // span stops where the left side begins: for `for await (const x of xs)` it covers `for await
    // (`.
    return record(builder, todo_lower_for_await(Span{node.span.start, left_span.start}));
  }
  // The iterable is evaluated in the block before the loop, GetIterator goes into `init`, and
  // IteratorNext goes into `test_block` together with the store and the branch. Each
  // `terminate_with_continuation` moves the open block on, so the order of these steps decides
  // where an instruction lands.
  const BlockId continuation = builder.reserve_block();
  const BlockId init = builder.reserve_block();
  const BlockId test_block = builder.reserve_block();
  VAVUV_TRY(BlockId loop, loop_body(builder, label, init, continuation, node.body));
  VAVUV_TRY(Place right, lower_expression_to_temporary(builder, node.right));
  builder.terminate_with_continuation(
      make_terminal(ForOfTerminal{init, test_block, loop, continuation, block_span(node.body),
                                  left_span},
                    node.span),
      init, BlockKind::Loop);
  VAVUV_TRY(Place iterator, lower_value_to_temporary(builder, GetIterator{right, right.loc}));
  builder.terminate_with_continuation(goto_terminal(test_block, GotoVariant::Break, node.span),
                                      test_block, BlockKind::Loop);
  VAVUV_TRY(Place next,
            lower_value_to_temporary(builder, IteratorNext{iterator, right, left_span}));
  return branch_on_left(builder, node.left, next, loop, continuation, node.span);
}

// Cases are walked from the last to the first, so that each can fall
// through into the block of the one after it.
LoweringStatus lower_switch(HIRBuilder& builder, const ast::SwitchStatement& node) {
  const BlockId continuation = builder.reserve_block();
  // Filled from the last clause to the first, then read backwards to restore source order.
  struct Collected {
    OptSpan loc;
    std::optional<Place> test;
    BlockId block;
  };
  std::vector<Collected> cases;
  // The last clause falls out of the switch. For `case 1: a(); case 2: b();` the walk lowers case
  // 2 first with a jump to `continuation`, then case 1 with a jump to the block of case 2.
  BlockId next = continuation;
  bool has_default = false;
  // The index is unsigned, so it is compared before it is decremented: the last pass runs with 0,
  // and an empty switch skips the loop.
  for (uint32_t i = node.cases.len(); i-- > 0;) {
    const ast::SwitchCase& clause = node.cases[i];
    if (clause.test.is_none()) {
      if (has_default) {
        // The walk goes backwards, so the `default` reported is the one earlier in the source. The
        // `break` also drops the clauses before it, which are not lowered.
        VAVUV_TRY_STATUS(record(builder, err_lower_duplicate_switch_default(clause.span)));
        break;
      }
      has_default = true;
    }
    const BlockId fallthrough = next;
    VAVUV_TRY(BlockId block,
              builder.switch_scope(std::nullopt, continuation, [&]() -> Lowered<Terminal> {
                for (const ast::Statement& statement : clause.consequent) {
                  VAVUV_TRY_STATUS(lower_statement_at(builder, statement, std::nullopt, 1));
                }
                return goto_terminal(fallthrough, GotoVariant::Break, clause.span);
              }));
    std::optional<Place> test;
    if (clause.test.is_some()) {
      // The tests are lowered into the open block ahead of the switch, last case first and before
      // the discriminant. That is not the order in which the source evaluates them, so only
      // expressions that can be moved freely are acceptable here.
      VAVUV_TRY(test, lower_reorderable_expression(builder, clause.test));
    }
    cases.push_back({clause.span, test, block});
    next = block;
  }
  ArenaVec<SwitchCase> ordered = ArenaVec<SwitchCase>::new_in(builder.arena());
  for (size_t i = cases.size(); i-- > 0;) {
    ordered.push(SwitchCase{cases[i].test, cases[i].block, cases[i].loc});
  }
  // A switch without a `default` gets one that leads to the continuation, so a value that matches
  // no case has a target. For `switch (x) {}` it is the only entry.
  if (!has_default) ordered.push(SwitchCase{std::nullopt, continuation, std::nullopt});
  VAVUV_TRY(Place test, lower_expression_to_temporary(builder, node.discriminant));
  builder.terminate_with_continuation(
      make_terminal(SwitchTerminal{test, ordered, continuation}, node.span), continuation,
      BlockKind::Block);
  return std::nullopt;
}

LoweringStatus lower_try(HIRBuilder& builder, const ast::TryStatement& node) {
  const Span span = node.span;
  if (node.handler == nullptr) {
    // Covers the three letters of `try`, cut off at the end of the statement's span.
    const Span keyword{span.start, std::min(span.start + 3, span.end)};
    OptSpan between;
    if (node.finalizer != nullptr) between = Span{node.block->span.end, node.finalizer->span.start};
    // Nothing of the statement is lowered in this case, neither the `try` block nor the `finally`
    // block.
    return record(builder, todo_lower_try_finally_without_catch(keyword, between));
  }
  if (node.finalizer != nullptr) {
    VAVUV_TRY_STATUS(record(
        builder, todo_lower_try_finally(Span{node.block->span.end, node.finalizer->span.start})));
  }
  const ast::CatchClause& handler = *node.handler;
  const BlockId continuation = builder.reserve_block();

  std::optional<Place> binding;
  const ast::CatchParameter* param = handler.param ? &*handler.param : nullptr;
  if (param != nullptr && (param->pattern.as_object_pattern() != nullptr ||
                           param->pattern.as_array_pattern() != nullptr)) {
    std::vector<Span> spans;
    collect_binding_spans(param->pattern, spans);
    // A destructured parameter such as `catch ({ a, b })` records an error for each span collected
    // from the pattern. The clause is then lowered as if it had no parameter, so `binding` stays
    // empty.
    for (const Span at : spans) {
      VAVUV_TRY_STATUS(record(builder, invariant_lower_assignment_missing_binding(at)));
    }
    param = nullptr;
  }
  if (param != nullptr) {
    // The caught value first goes into a promoted temporary, which the TryTerminal names as its
    // binding. The handler's first step then binds the real parameter from it, so both must use
    // the same identifier.
    const IdentifierId temporary = builder.make_temporary(param->span);
    promote_temporary(builder.env().tables, builder.arena(), temporary);
    binding = temporary_place(temporary, param->span);
    // Emitted into the block that is open before the `try`, so the temporary is declared ahead of
    // both the `try` block and the handler.
    VAVUV_TRY(Place ignored,
              lower_value_to_temporary(
                  builder, DeclareLocal{LValue{*binding, InstructionKind::Catch}, param->span}));
    (void)ignored;
  }

  const BlockId handler_block = builder.reserve_block();
  // A catch clause without a scope of its own falls back to the scope of its body, which is where
  // hoisting then looks for bindings.
  const ScopeId handler_scope =
      handler.scope_id.is_some() ? handler.scope_id : handler.body->scope_id;
  // The handler is lowered before `enter_try_catch` installs it, so a `throw` in the catch body is
  // not counted as thrown inside this same `try`.
  VAVUV_TRY(BlockId ignored_handler,
            builder.enter_reserved_block(handler_block, BlockKind::Catch,
                                         [&]() -> Lowered<Terminal> {
                                           if (param != nullptr) {
                                             VAVUV_TRY(std::optional<Place> ignored,
                                                       lower_binding_pattern(
                                                           builder, param->pattern, *binding,
                                                           InstructionKind::Catch, false,
                                                           param->span));
                                             (void)ignored;
                                           }
                                           VAVUV_TRY_STATUS(lower_statements_with_hoisting(
                                               builder, handler.body->body, handler_scope));
                                           return goto_terminal(continuation, GotoVariant::Break,
                                                                handler.span);
                                         }));
  (void)ignored_handler;

  const BlockId try_block = builder.reserve_block();
  VAVUV_TRY(BlockId ignored_try,
            builder.enter_reserved_block(try_block, BlockKind::Block, [&]() -> Lowered<Terminal> {
              // The handler covers only the statements of the block. The jump out of the block is
              // made after the scope has ended.
              VAVUV_TRY_STATUS(builder.enter_try_catch(handler_block, [&] {
                return lower_statements_with_hoisting(builder, node.block->body,
                                                      node.block->scope_id);
              }));
              // The normal end of the `try` block is marked with the Try variant, unlike the
              // handler, which leaves with a plain Break.
              return goto_terminal(continuation, GotoVariant::Try, node.block->span);
            }));
  (void)ignored_try;
  builder.terminate_with_continuation(
      make_terminal(TryTerminal{try_block, binding, handler_block, continuation, node.block->span,
                                handler.body->span},
                    span),
      continuation, BlockKind::Block);
  return std::nullopt;
}

// Whether a member of the enum reads a value bound in `scopes`.
bool enum_reads(const ast::TSEnumDeclaration& node, const OrderedSet<ScopeId>& scopes,
                const Scoping& scoping, const AstNodes* nodes) {
  // The caller chooses the check by passing `nodes` or not: with them
  // `references_values_of_scopes` decides, without them `references_enclosing_scopes`, which works
  // from the scopes alone.
  auto reads = [&](const ast::Expression& e) {
    return nodes != nullptr ? references_values_of_scopes(e, scopes, scoping, *nodes)
                            : references_enclosing_scopes(e, scopes, scoping);
  };
  for (const ast::TSEnumMember& member : node.body.members) {
    // A member name written as a template literal can hold expressions too, so names are searched
    // as well as initializers.
    if (const auto* t = member.id.as_template_string()) {
      for (const ast::Expression& e : t->expressions) {
        if (reads(e)) return true;
      }
    }
    if (member.initializer.is_some() && reads(member.initializer)) return true;
  }
  return false;
}

// An enum inside the function is kept as written; whether the function can
// still be compiled depends on where its name is bound and what it reads.
LoweringStatus lower_enum(HIRBuilder& builder, const ast::Statement& statement,
                          const ast::TSEnumDeclaration& node) {
  const Scoping& scoping = builder.cx.scoping;
  // Reads of an enum's members are not reads of what its initializers
  // read, so a value memoized from a member would keep it when a value of
  // the component changes: such an enum is not compiled.
  if (builder.function_scope == builder.component_scope && node.body.scope_id.is_some()) {
    const OrderedSet<ScopeId> enclosing =
        collect_scope_chain(scoping, node.body.scope_id, builder.component_scope, builder.arena());
    if (enclosing.contains(builder.component_scope) &&
        enum_reads(node, enclosing, scoping, &builder.cx.nodes)) {
      VAVUV_TRY_STATUS(record(builder, todo_lower_enum_reads_locals(statement.span())));
    }
  }
  // Turned off once `skip` is set for the name's scope, since the second check could only set the
  // same flag again. An enum whose name has no symbol keeps the check on.
  bool capture_check = true;
  const SymbolId symbol = node.id.symbol_id;
  if (symbol.is_some()) {
    const semantic::ScopeFlags flags = scoping.scope_flags(builder.cx.facts.binding_scope(symbol));
    // Only a name bound directly in a function's scope passes. A name bound in a plain block or at
    // the top level sets `skip`.
    const bool function_scope = semantic::intersects(flags, semantic::ScopeFlags::Function) &&
                                !semantic::intersects(flags, semantic::ScopeFlags::Top);
    if (!function_scope) {
      builder.env().skip = true;
      capture_check = false;
    }
  }
  if (capture_check && builder.function_scope != builder.component_scope) {
    const ScopeId parent = scoping.scope_parent_id(builder.function_scope);
    if (parent.is_some()) {
      OrderedSet<ScopeId> chain(builder.arena());
      // The parent is inserted by hand before the chain is added; the set absorbs it if the chain
      // lists it again. The function's own scope is left out, so reading its own locals does not
      // count.
      chain.insert(parent);
      for (const ScopeId at : collect_scope_chain(scoping, parent, builder.component_scope,
                                                  builder.arena())) {
        chain.insert(at);
      }
      if (enum_reads(node, chain, scoping, nullptr)) builder.env().skip = true;
    }
  }
  // The instruction keeps a pointer to the wrapper, and the wrapper one to the copy, so both are
  // put in the arena and not on the stack. The kind byte given to `from_raw_parts` has to match
  // the type behind the pointer.
  auto* copy = builder.arena().alloc<ast::TSEnumDeclaration>(node);
  auto* wrapper = builder.arena().alloc<ast::Statement>(
      ast::Statement::from_raw_parts(uint8_t(SKind::TSEnumDeclaration), copy));
  VAVUV_TRY(Place ignored, lower_value_to_temporary(builder, UnsupportedNode{wrapper, statement.span()}));
  (void)ignored;
  return std::nullopt;
}

LoweringStatus lower_statement_impl(HIRBuilder& builder, const ast::Statement& statement,
                                    Label label) {
  // `label` is passed on only to the loops. `lower_labeled` hands down a label only when its body
  // is one, so the other cases can ignore it.
  const Span span = statement.span();
  switch (statement.kind()) {
    case SKind::BlockStatement: {
      const ast::BlockStatement& node = *statement.as_block_statement();
      return lower_statements_with_hoisting(builder, node.body, node.scope_id);
    }
    // These kinds leave no instructions behind, and their contents are not visited.
    case SKind::EmptyStatement:
    case SKind::TSTypeAliasDeclaration:
    case SKind::TSInterfaceDeclaration:
    case SKind::TSModuleDeclaration:
    case SKind::TSNamespaceDeclaration:
    case SKind::TSGlobalDeclaration:
    case SKind::TSImportEqualsDeclaration:
    case SKind::TSExportAssignment:
    case SKind::TSNamespaceExportDeclaration:
      return std::nullopt;
    case SKind::ExpressionStatement: {
      // The result is dropped, but the expression has to be lowered for its effects.
      VAVUV_TRY(Place ignored, lower_expression_to_temporary(
                                   builder, statement.as_expression_statement()->expression));
      (void)ignored;
      return std::nullopt;
    }
    case SKind::DebuggerStatement: {
      VAVUV_TRY(Place ignored, lower_value_to_temporary(builder, Debugger{span}));
      (void)ignored;
      return std::nullopt;
    }
    case SKind::VariableDeclaration:
      return lower_variable_declaration(builder, *statement.as_variable_declaration());
    case SKind::FunctionDeclaration: {
      const ast::Function& function = *statement.as_function_declaration();
      // A declaration without a body, such as a TypeScript overload signature, has nothing to run.
      if (function.body == nullptr) return std::nullopt;
      return lower_function_declaration(builder, function);
    }
    case SKind::ClassDeclaration:
      // The class is recorded as an error and left out. As with the other rejected kinds below,
      // the statements after it are still lowered when recording succeeds, so one run can report
      // several problems.
      return record(builder, err_lower_inline_class(span));
    case SKind::WithStatement:
      return record(builder, err_lower_with_statement(span));
    case SKind::ImportDeclaration:
    case SKind::ExportAllDeclaration:
    case SKind::ExportDefaultDeclaration:
    case SKind::ExportNamedDeclaration:
    case SKind::ExportSpecifiersDeclaration:
    case SKind::ExportFromDeclaration:
      return record(builder, err_lower_nested_import_export(span));
    case SKind::TSEnumDeclaration:
      return lower_enum(builder, statement, *statement.as_ts_enum_declaration());
    case SKind::ReturnStatement:
      return lower_return(builder, *statement.as_return_statement());
    case SKind::ThrowStatement:
      return lower_throw(builder, *statement.as_throw_statement());
    case SKind::BreakStatement:
      return lower_jump(builder, statement.as_break_statement()->label, span, true);
    case SKind::ContinueStatement:
      return lower_jump(builder, statement.as_continue_statement()->label, span, false);
    case SKind::IfStatement:
      return lower_if(builder, *statement.as_if_statement());
    case SKind::LabeledStatement:
      return lower_labeled(builder, *statement.as_labeled_statement());
    case SKind::WhileStatement: {
      const ast::WhileStatement& node = *statement.as_while_statement();
      return lower_while(builder, span, node.test, node.body, label, false);
    }
    case SKind::DoWhileStatement: {
      const ast::DoWhileStatement& node = *statement.as_do_while_statement();
      return lower_while(builder, span, node.test, node.body, label, true);
    }
    case SKind::ForStatement:
      return lower_for(builder, *statement.as_for_statement(), label);
    case SKind::ForInStatement:
      return lower_for_in(builder, *statement.as_for_in_statement(), label);
    case SKind::ForOfStatement:
      return lower_for_of(builder, *statement.as_for_of_statement(), label);
    case SKind::SwitchStatement:
      return lower_switch(builder, *statement.as_switch_statement());
    case SKind::TryStatement:
      return lower_try(builder, *statement.as_try_statement());
  }
  // The switch has no `default` on purpose of type checking: with the usual compiler warning, a
  // new statement kind shows up as an unhandled enumerator. A value outside the enum ends here as
  // an empty statement.
  return std::nullopt;
}

// --- Hoisting

struct HoistedDeclaration {
  // Points into the walk's candidate list, which must not grow while records are alive. `trigger`
  // is the earliest use that calls for the declaration; it gives the position for sorting and the
  // location of the instruction.
  const HoistingCandidate* candidate;
  Span trigger;
};

// A use of a hoisting candidate: a resolved reference, or the binding of a
// hoisted declaration; `order` is its place in the candidate's own list.
struct CandidateUse {
  Span span;
  // `candidate` is an index into the candidate list. Together with `order` it makes a unique key,
  // so the uses of a statement can be put in a definite order even when their spans start at the
  // same place.
  uint32_t candidate;
  uint32_t order;
  bool binding;
};

// `var` is hoisted like `const`. The default branch is meant for hoisted functions: the caller
// passes only Var, Let, Const and Hoisted, and deals with the other kinds itself.
InstructionKind hoisted_kind(BindingKind kind) {
  switch (kind) {
    case BindingKind::Var:
    case BindingKind::Const:
      return InstructionKind::HoistedConst;
    case BindingKind::Let:
      return InstructionKind::HoistedLet;
    default:
      return InstructionKind::HoistedFunction;
  }
}

bool is_declaration_statement(const ast::Statement& statement) {
  return statement.kind() == SKind::VariableDeclaration ||
         statement.kind() == SKind::FunctionDeclaration ||
         statement.kind() == SKind::ClassDeclaration;
}

// Appends the symbols bound in `scope`, in symbol order.
void append_sorted_bindings(const Scoping& scoping, ScopeId scope, std::vector<SymbolId>& out) {
  // Only the newly added tail is sorted, so symbols from an earlier scope stay ahead of those from
  // a later one. Sorting by index keeps the result independent of the order in which the binding
  // table is iterated.
  const size_t first = out.size();
  for (const auto& [name, symbol] : scoping.get_bindings(scope)) out.push_back(symbol);
  std::sort(out.begin() + std::ptrdiff_t(first), out.end(),
            [](SymbolId a, SymbolId b) { return a.index() < b.index(); });
}

std::vector<SymbolId> sorted_bindings(const Scoping& scoping, ScopeId scope) {
  std::vector<SymbolId> symbols;
  append_sorted_bindings(scoping, scope, symbols);
  return symbols;
}

// The lists of one hoisting walk over a statement list. Each thread keeps
// a stack of them, one per walk in progress (statement lists nest), so
// that the walks allocate nothing once warm; lists grown past
// `kKeptCapacity` are freed when the walk ends.
struct HoistingLists {
  std::vector<SymbolId> symbols;
  std::vector<HoistingCandidate> candidates;
  std::vector<CandidateUse> uses;
  std::vector<Span> declaration_spans;
  // Names whose declaring statement the walk has reached. Uses of them in later statements need no
  // hoisting.
  FastHashSet<SymbolId> declared;
  std::vector<Span> ranges;
  std::vector<Span> collected;
  // Points into `uses`, so that list has to be complete before the first pointer is taken.
  std::vector<const CandidateUse*> inside;
  std::vector<HoistedDeclaration> records;
  std::vector<SymbolId> bound;

  // Counted in elements, 16384 of them, and compared with capacity, because `clear` empties a list
  // but keeps its memory.
  static constexpr size_t kKeptCapacity = size_t(1) << 14;
  bool oversized() const {
    // A list added to the struct has to be named both here and in `clear`; otherwise its memory
    // would be kept without limit, or its old entries would leak into the next walk.
    return std::max({symbols.capacity(), candidates.capacity(), uses.capacity(),
                     declaration_spans.capacity(), declared.capacity(), ranges.capacity(),
                     collected.capacity(), inside.capacity(), records.capacity(),
                     bound.capacity()}) > kKeptCapacity;
  }
  void clear() {
    symbols.clear();
    candidates.clear();
    uses.clear();
    declaration_spans.clear();
    declared.clear();
    ranges.clear();
    collected.clear();
    inside.clear();
    records.clear();
    bound.clear();
  }
};

// Lends one set of lists to one walk. The sets form a stack: while an outer walk holds `lists[0]`,
// a nested one takes `lists[1]`, and the next nested walk after it takes `lists[1]` again. Leases
// must therefore end in the reverse order of their creation, which holds as long as they are local
// variables.
class HoistingListsLease {
 public:
  HoistingListsLease() : pool_(&kept()) {
    Pool& pool = *pool_;
    // A set is created only when the nesting goes deeper than before on this thread. The sets sit
    // behind `unique_ptr` because growing the vector would otherwise move the lists that outer
    // walks hold references to.
    if (pool.in_use == pool.lists.size()) pool.lists.push_back(std::make_unique<HoistingLists>());
    lists_ = pool.lists[pool.in_use++].get();
  }
  ~HoistingListsLease() {
    Pool& pool = *pool_;
    --pool.in_use;
    // Oversized lists are replaced by fresh ones, which releases their memory; the others are only
    // emptied. Either way the next lease finds them empty.
    if (lists_->oversized()) {
      *lists_ = HoistingLists();
    } else {
      lists_->clear();
    }
  }
  // A copy would lower `in_use` a second time on destruction, and two walks could then be given
  // the same lists.
  HoistingListsLease(const HoistingListsLease&) = delete;
  HoistingListsLease& operator=(const HoistingListsLease&) = delete;
  HoistingLists& operator*() const { return *lists_; }

 private:
  struct Pool {
    std::vector<std::unique_ptr<HoistingLists>> lists;
    size_t in_use = 0;
  };
  static Pool& kept() { return *per_thread<Pool, Pool>(); }
  // The thread's pool, fetched once: a lease ends on its thread.
  Pool* pool_;
  HoistingLists* lists_;
};

}  // namespace

LoweringStatus record(HIRBuilder& builder, NuvDiagnostic diagnostic) {
  // An empty status means the error was noted and lowering may go on. Callers still have to pass
  // the status up, since a failure reported by `record_error` must stop them.
  return record_error(builder.env().errors, std::move(diagnostic));
}

LoweringStatus lower_statement(HIRBuilder& builder, const ast::Statement& statement) {
  // The entry for statements in a list: each takes one nesting level and carries no label.
  return lower_statement_at(builder, statement, std::nullopt, 1);
}

// Lowers a statement list in order. Ahead of each statement it declares the names that the
// statement uses before their own declaration is reached. In `const f = () => x; const x = 1;` the
// first statement uses `x` inside a function while `x` is undeclared, so a DeclareContext for `x`
// is emitted before `f` is lowered. Without a scope or without candidates, the statements are
// lowered as they stand.
LoweringStatus lower_statements_with_hoisting(HIRBuilder& builder,
                                              const ArenaVec<ast::Statement>& statements,
                                              ScopeId scope) {
  const Scoping& scoping = builder.cx.scoping;
  const AstNodes& nodes = builder.cx.nodes;
  auto lower_all = [&]() -> LoweringStatus {
    for (const ast::Statement& statement : statements) {
      VAVUV_TRY_STATUS(lower_statement(builder, statement));
    }
    return std::nullopt;
  };
  if (scope.is_none()) return lower_all();

  // Held until the function returns, including the recursive calls below. A nested statement list
  // takes its own set, so the references taken here stay valid.
  const HoistingListsLease lease;
  HoistingLists& lists = *lease;
  std::vector<SymbolId>& symbols = lists.symbols;
  append_sorted_bindings(scoping, scope, symbols);
  // Bindings of direct child scopes are gathered as well, apart from the scopes skipped here.
  // Whether such a binding really concerns the list is decided later by `inside_declaration`.
  for (const ScopeId child : builder.cx.scope_info.children(scope)) {
    if (semantic::intersects(scoping.scope_flags(child), semantic::ScopeFlags(0x216))) continue;
    switch (nodes.kind(scoping.scope_node_id(child))) {
      case ast::AstKind::ForStatement:
      case ast::AstKind::ForInStatement:
      case ast::AstKind::ForOfStatement:
      case ast::AstKind::SwitchStatement:
      case ast::AstKind::Class:
        continue;
      default:
        break;
    }
    append_sorted_bindings(scoping, child, symbols);
  }
  std::vector<HoistingCandidate>& candidates = lists.candidates;
  // Remembers the position in `symbols` from one call to the next; the loop ends when no candidate
  // is left.
  size_t cursor = 0;
  while (auto candidate =
             next_hoisting_candidate(scoping, nodes, builder.arena(), symbols, cursor,
                                     &builder.cx.facts)) {
    candidates.push_back(*candidate);
  }
  if (candidates.empty()) return lower_all();

  const std::vector<Span>& function_spans = builder.cx.scope_info.function_spans_by_start;
  const ReferenceTable& table = builder.cx.references.reference_table;
  const BindingSpans& binding_spans = builder.cx.references.binding_spans;
  // Every use of a candidate by position, so that each statement looks up
  // the uses inside it instead of scanning every candidate's uses.
  std::vector<CandidateUse>& uses = lists.uses;
  for (uint32_t ci = 0; ci < candidates.size(); ++ci) {
    const HoistingCandidate& c = candidates[ci];
    uint32_t order = 0;
    for (const ReferenceId reference : scoping.get_resolved_reference_ids(c.symbol)) {
      const ReferenceInfo* info = table.get(reference);
      // References without an entry in the table, and those that carry a JSX tag span, do not
      // count as uses.
      if (info == nullptr || info->jsx_tag_span) continue;
      uses.push_back({info->span, ci, order++, false});
    }
    // For a hoisted declaration, the place where its name is bound counts as a use too, and it
    // comes after the references in the candidate's order.
    if (c.binding_kind == BindingKind::Hoisted) {
      auto it = binding_spans.find(c.symbol);
      if (it != binding_spans.end()) uses.push_back({it->second, ci, order++, true});
    }
  }
  // Only the start matters for the search below. Uses with equal starts may land in either order,
  // which the sort by candidate and order inside each statement settles.
  std::sort(uses.begin(), uses.end(), [](const CandidateUse& a, const CandidateUse& b) {
    return a.span.start < b.span.start;
  });
  // The declaration statements by position, for the test whether a
  // candidate of a nested scope is declared by one of them.
  std::vector<Span>& declaration_spans = lists.declaration_spans;
  for (const ast::Statement& other : statements) {
    if (is_declaration_statement(other)) declaration_spans.push_back(other.span());
  }
  auto inside_declaration = [&](uint32_t start) {
    // Relies on the spans being in source order. With declarations at 0 to 10 and 20 to 30,
    // position 25 finds the second and is inside, while 15 finds the first and is past its end.
    auto it = std::upper_bound(declaration_spans.begin(), declaration_spans.end(), start,
                               [](uint32_t at, const Span& o) { return at < o.start; });
    // Statement spans do not overlap: only the last one starting at or
    // before `start` can hold it.
    return it != declaration_spans.begin() && std::prev(it)->start <= start &&
           start < std::prev(it)->end;
  };
  FastHashSet<SymbolId>& declared = lists.declared;
  std::vector<Span>& ranges = lists.ranges;
  std::vector<Span>& collected = lists.collected;
  std::vector<const CandidateUse*>& inside = lists.inside;
  std::vector<HoistedDeclaration>& records = lists.records;
  // Each round first finds the uses in the statement, emits the early declarations they need, then
  // marks the statement's own names as declared, and lowers the statement last. The early
  // declarations have to precede the code that captures the names.
  for (const ast::Statement& statement : statements) {
    const Span s = statement.span();
    const bool function_declaration = statement.kind() == SKind::FunctionDeclaration;
    records.clear();
    // The uses inside the statement, by candidate and then in the order
    // the candidate lists them.
    inside.clear();
    auto use =
        std::lower_bound(uses.begin(), uses.end(), s.start,
                         [](const CandidateUse& u, uint32_t at) { return u.span.start < at; });
    for (; use != uses.end() && use->span.start < s.end; ++use) {
      // The name in a function declaration's own header does not call for hoisting that function;
      // references inside its body still do.
      if (use->binding && function_declaration) continue;
      if (declared.contains(candidates[use->candidate].symbol)) continue;
      inside.push_back(&*use);
    }
    // The function ranges of the statement, which only a use inside it
    // reads: most statements have none left once their names are declared.
    ranges.clear();
    // The search in the other branch takes only functions that start after the statement does, so
    // a function declaration, which starts together with its statement, contributes its whole span
    // here.
    if (!inside.empty() && function_declaration) {
      ranges.push_back(s);
    } else if (!inside.empty()) {
      const std::vector<Span>& spans = function_spans;
      auto it = std::upper_bound(spans.begin(), spans.end(), s.start,
                                 [](uint32_t start, const Span& f) { return start < f.start; });
      for (; it != spans.end() && it->start < s.end; ++it) ranges.push_back(*it);
    }
    std::sort(inside.begin(), inside.end(), [](const CandidateUse* a, const CandidateUse* b) {
      return a->candidate != b->candidate ? a->candidate < b->candidate : a->order < b->order;
    });
    // The list is sorted by candidate, so each pass takes one run of equal candidates, and `first`
    // then moves to the start of the next run.
    for (size_t first = 0; first < inside.size();) {
      const HoistingCandidate& c = candidates[inside[first]->candidate];
      collected.clear();
      size_t next = first;
      for (; next < inside.size() && inside[next]->candidate == inside[first]->candidate; ++next) {
        collected.push_back(inside[next]->span);
      }
      first = next;
      std::optional<Span> trigger;
      for (const Span at : collected) {
        // Keeps the use with the smallest start; on a tie the one seen first stays.
        if (trigger && trigger->start <= at.start) continue;
        // A variable needs hoisting only when the use is inside a function, which may run after
        // the declaration. A direct use ahead of the declaration is passed over. Hoisted function
        // declarations may be called directly, so any position counts for them.
        if (c.binding_kind != BindingKind::Hoisted) {
          const bool in_range = std::any_of(ranges.begin(), ranges.end(), [&](Span r) {
            return r.start <= at.start && at.start < r.end;
          });
          if (!in_range) continue;
        }
        trigger = at;
      }
      if (!trigger) continue;
      // A binding of the list's own scope is accepted at once. One from a child scope counts only
      // if its identifier lies within a declaration statement of this list, and one without an
      // identifier is turned down.
      bool accepted = builder.cx.facts.binding_scope(c.symbol) == scope;
      if (!accepted && c.identifier != nullptr) {
        accepted = inside_declaration(c.identifier->span.start);
      }
      if (!accepted) continue;
      records.push_back({&c, *trigger});
    }
    // Declarations are emitted in the order of their first use. The sort is stable, so names with
    // the same trigger position stay in candidate order.
    std::stable_sort(records.begin(), records.end(),
                     [](const HoistedDeclaration& a, const HoistedDeclaration& b) {
                       return a.trigger.start < b.trigger.start;
                     });
    for (const HoistedDeclaration& record_ : records) {
      const HoistingCandidate& c = *record_.candidate;
      // The set belongs to the environment and outlives the walk, so a name already hoisted by
      // another statement or an enclosing list is not declared again.
      if (builder.env().hoisted_bindings.contains(c.symbol.raw())) continue;
      InstructionKind kind;
      switch (c.binding_kind) {
        case BindingKind::Var:
        case BindingKind::Let:
        case BindingKind::Const:
        case BindingKind::Hoisted:
          kind = hoisted_kind(c.binding_kind);
          break;
        default:
          if (c.declaration_kind == DeclarationKind::FunctionDeclaration) {
            kind = InstructionKind::HoistedFunction;
            break;
          }
          if (c.declaration_kind == DeclarationKind::VariableDeclarator) {
            VAVUV_TRY_STATUS(record(builder, todo_lower_non_const_hoisting(
                                                 c.name.as_str(), binding_kind_text(c.binding_kind))));
          } else {
            VAVUV_TRY_STATUS(record(builder, todo_lower_hoisting_declaration_type(
                                                 c.name.as_str(),
                                                 declaration_kind_text(c.declaration_kind))));
          }
          continue;
      }
      // No location is passed for the name, because its declaration has not been reached; a
      // declaration without an initializer fills it in later.
      VAVUV_TRY(IdentifierId id, builder.resolve_binding(c.name.as_str(), c.symbol, std::nullopt));
      VAVUV_TRY(Place ignored,
                lower_value_to_temporary(
                    builder, DeclareContext{LValue{temporary_place(id, record_.trigger), kind},
                                            record_.trigger}));
      (void)ignored;
      // Both notes have to be made before the statements are lowered. The first prevents a second
      // hoisting. The second makes the later declaration or store of the name use the context
      // form, which matches the DeclareContext emitted here.
      builder.env().hoisted_bindings.insert(c.symbol.raw());
      builder.tables().add_context_identifier(c.symbol);
    }
    // Names are marked only after this statement's own uses were examined. In `const f = () =>
    // f();` the inner use therefore still counts as early, and `f` is hoisted.
    if (const auto* declaration = statement.as_variable_declaration()) {
      std::vector<SymbolId>& bound = lists.bound;
      bound.clear();
      for (const ast::VariableDeclarator& declarator : declaration->declarations) {
        collect_pattern_symbols(scoping, declarator.id, scope, bound);
      }
      for (const SymbolId symbol : bound) declared.insert(symbol);
    } else {
      const ast::BindingIdentifier* id = nullptr;
      // Functions and classes introduce a single name, if any. When the identifier has no symbol
      // attached, the name is looked up in the list's scope.
      if (const auto* f = statement.as_function_declaration()) id = f->id ? &*f->id : nullptr;
      if (const auto* k = statement.as_class_declaration()) id = k->id ? &*k->id : nullptr;
      if (id != nullptr) {
        SymbolId symbol = id->symbol_id;
        if (symbol.is_none()) symbol = scoping.get_binding(scope, id->name);
        if (symbol.is_some()) declared.insert(symbol);
      }
    }
    VAVUV_TRY_STATUS(lower_statement(builder, statement));
  }
  return std::nullopt;
}

LoweringStatus lower_variable_declaration(HIRBuilder& builder,
                                          const ast::VariableDeclaration& declaration) {
  using VK = ast::VariableDeclarationKind;
  if (declaration.kind == VK::Var) {
    VAVUV_TRY_STATUS(record(builder, todo_lower_var_kind(declaration.span)));
  }
  // `using` declarations set `skip` on the environment but are still lowered, as constants.
  if (declaration.kind == VK::Using || declaration.kind == VK::AwaitUsing) builder.env().skip = true;
  const InstructionKind kind = declaration.kind == VK::Var || declaration.kind == VK::Let
                                   ? InstructionKind::Let
                                   : InstructionKind::Const;
  for (const ast::VariableDeclarator& declarator : declaration.declarations) {
    if (declarator.init.is_some()) {
      // The initializer comes before its binding is written, and declarators go from left to
      // right, so `let a = 1, b = a` reads the finished `a`.
      VAVUV_TRY(Place value, lower_expression_to_temporary(builder, declarator.init));
      const bool force = declarator.id.as_object_pattern() != nullptr ||
                         declarator.id.as_array_pattern() != nullptr;
      VAVUV_TRY(std::optional<Place> ignored,
                lower_binding_pattern(builder, declarator.id, value, kind, force,
                                      declaration.span));
      (void)ignored;
      continue;
    }
    const ast::BindingIdentifier* id = declarator.id.as_binding_identifier();
    // A destructuring pattern needs a value to take apart. Without one the error is recorded, and
    // the next declarator is still handled.
    if (id == nullptr) {
      VAVUV_TRY_STATUS(record(builder, err_lower_declarator_not_identifier(declarator.span)));
      continue;
    }
    const std::string_view name = id->name.as_str();
    SymbolId symbol = id->symbol_id;
    // True only when this identifier node is the one recorded for the symbol. Otherwise the symbol
    // is dropped, and the lookup works from the name and the span alone.
    const bool own = symbol.is_some() && builder.cx.facts.binding_identifier(symbol) == id;
    if (!own) symbol = SymbolId::none();
    BindingLookup lookup = builder.lookup_binding(name, id->span, symbol);
    if (lookup.kind == BindingLookupKind::Failure) return std::move(*lookup.failure);
    IdentifierId identifier;
    if (lookup.kind == BindingLookupKind::LocalBinding) {
      identifier = lookup.identifier;
    } else {
      // When the lookup does not yield a local binding, the name is searched for in the scope tree
      // from the current function. Only if that fails too is the declarator given up and an error
      // recorded.
      const SymbolId found = find_binding_in_scope_tree(builder.cx.scope_info, name, builder.function_scope);
      if (found.is_none()) {
        VAVUV_TRY_STATUS(record(builder, invariant_lower_missing_declaration_binding(id->span)));
        continue;
      }
      VAVUV_TRY(identifier, builder.resolve_binding(name, found, id->span));
    }
    // The identifier may already exist because an earlier use or the hoisting step created it, so
    // its location is set to the actual declaration here.
    builder.env().tables.identifiers[identifier].loc = id->span;
    const Place place = temporary_place(identifier, id->span);
    // A name bound below the root scope and marked as a context identifier is declared with
    // DeclareContext, always of kind Let. A hoisted name takes this path because hoisting added it
    // to that set. A `const` on this path is recorded as an error first and then declared all the
    // same.
    if (own && builder.cx.facts.binding_scope(symbol) != Scoping::root_scope_id() &&
        builder.tables().context_identifiers.contains(symbol)) {
      if (kind == InstructionKind::Const) {
        VAVUV_TRY_STATUS(record(builder, err_lower_const_reassigned(id->span)));
      }
      VAVUV_TRY(Place ignored, lower_value_to_temporary(
                                   builder, DeclareContext{LValue{place, InstructionKind::Let},
                                                           id->span}));
      (void)ignored;
    } else {
      VAVUV_TRY(Place ignored,
                lower_value_to_temporary(builder, DeclareLocal{LValue{place, kind}, id->span}));
      (void)ignored;
    }
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv

namespace nuv::vavuv {

LoweringStatus lower_function_declaration(HIRBuilder& builder, const ast::Function& function) {
  const Scoping& scoping = builder.cx.scoping;
  // Works in two steps: the function becomes a value in a temporary, then that value is stored in
  // the binding of its name. Most of the code below is about finding that binding.
  VAVUV_TRY(FunctionId lowered, lower_function_declaration_value(builder, function));
  FunctionExpression value{std::nullopt, std::nullopt, std::nullopt, lowered,
                           FunctionExpressionKind::Declaration, function.span};
  if (function.id) {
    value.name = function.id->name.as_str();
    value.name_loc = function.id->span;
  }
  VAVUV_TRY(Place place, lower_value_to_temporary(builder, value));
  // Without a name there is nothing to store to; the value itself has already been emitted.
  if (!function.id) return std::nullopt;
  const ast::BindingIdentifier& id = *function.id;
  const std::string_view name = id.name.as_str();
  // Has three outcomes: empty when the symbol has no identifier yet, otherwise whether its
  // identifier is called `name`. The two callers below read the empty case in opposite ways.
  auto bound_name_is = [&](SymbolId symbol) {
    const IdentifierId* existing = builder.tables().bindings.get(symbol);
    if (existing == nullptr) return std::optional<bool>();
    const auto& n = builder.env().tables.identifiers[*existing].name;
    return std::optional<bool>(n && n->kind == IdentifierNameKind::Named && n->value == name);
  };

  // The name's binding, from the function's own scope outwards.
  SymbolId hit;
  ScopeId hit_scope;
  for (ScopeId at = function.scope_id; at.is_some() && hit.is_none();
       at = scoping.scope_parent_id(at)) {
    // First choice is a symbol that already has an identifier with this name; symbols without one
    // are passed over. The sorted order makes the first match the same on every run.
    for (const SymbolId symbol : sorted_bindings(scoping, at)) {
      if (bound_name_is(symbol).value_or(false)) {
        hit = symbol;
        break;
      }
    }
    if (hit.is_none()) {
      // Second choice is the scope's binding by source name. It is accepted when it has no
      // identifier yet, but not when its identifier has been given another name; the search then
      // moves to the next scope outwards.
      const SymbolId symbol = scope_binding_by_name(scoping, at, name);
      if (symbol.is_some() && bound_name_is(symbol).value_or(true)) hit = symbol;
    }
    // Has to be set inside the loop body, because the loop step moves `at` to the parent before
    // the condition sees the hit.
    if (hit.is_some()) hit_scope = at;
  }
  // A hit counts only if its scope is the component's or lies within it. Bindings from further out
  // are left to the lookup in the other branch.
  bool usable = false;
  if (hit.is_some()) {
    for (ScopeId at = hit_scope; at.is_some(); at = scoping.scope_parent_id(at)) {
      if (at == builder.component_scope) {
        usable = true;
        break;
      }
    }
  }
  IdentifierId identifier;
  bool context = false;
  if (usable) {
    VAVUV_TRY(identifier, builder.resolve_binding(name, hit, id.span));
    context = builder.cx.facts.binding_scope(hit) != Scoping::root_scope_id() &&
              builder.tables().context_identifiers.contains(hit);
  } else {
    SymbolId symbol = id.symbol_id;
    const bool own =
        symbol.is_some() && builder.cx.facts.binding_identifier(symbol) == &id;
    if (!own) symbol = SymbolId::none();
    BindingLookup lookup = builder.lookup_binding(name, id.span, symbol);
    if (lookup.kind == BindingLookupKind::Failure) return std::move(*lookup.failure);
    // A name that looks global is searched for once more from the function's scope, and the lookup
    // is repeated with what was found. If the result is still not a local binding, an error is
    // recorded and the store is left out.
    if (lookup.kind == BindingLookupKind::Global) {
      const SymbolId found = scoping.find_binding(function.scope_id, id.name);
      if (found.is_none()) {
        return record(builder, invariant_lower_function_declaration_binding(name, id.span));
      }
      const SymbolId pass =
          builder.cx.facts.binding_identifier(found) != nullptr ? found : SymbolId::none();
      lookup = builder.lookup_binding(name, id.span, pass);
      if (lookup.kind == BindingLookupKind::Failure) return std::move(*lookup.failure);
    }
    if (lookup.kind != BindingLookupKind::LocalBinding) {
      return record(builder, invariant_lower_function_declaration_binding(name, id.span));
    }
    identifier = lookup.identifier;
    // Uses the identifier's own symbol, not one found by the second search, so a name resolved
    // that way is stored with StoreLocal.
    context = own && builder.cx.facts.binding_scope(symbol) != Scoping::root_scope_id() &&
              builder.tables().context_identifiers.contains(symbol);
  }
  const LValue lvalue{temporary_place(identifier, id.span), InstructionKind::Function};
  InstructionValue store;
  // The form of the store has to agree with how the name was declared: hoisting declares it with
  // DeclareContext and marks it as a context identifier, so its function is stored with
  // StoreContext.
  if (context) {
    store = StoreContext{lvalue, place, id.span};
  } else {
    store = StoreLocal{lvalue, place, id.span};
  }
  VAVUV_TRY(Place ignored, lower_value_to_temporary(builder, std::move(store)));
  (void)ignored;
  return std::nullopt;
}

}  // namespace nuv::vavuv
