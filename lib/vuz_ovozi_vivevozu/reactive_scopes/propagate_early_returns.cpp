/*
 * Turns returns inside reactive scopes into a store and a labeled break, in one walk over the
 * function body. `transform_terminal` replaces each such return and, at the first, creates the
 * variable and label; `transform_scope` hands that pair outward to the outermost scope, which
 * records it and wraps its block in the label. The two methods communicate through `state` alone,
 * so it must be saved and restored exactly around each scope.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/propagate_early_returns.h"

#include <optional>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/scope_declarations.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

// Key given to `Symbol.for`, which yields the same symbol for equal text; a comparison against the
// sentinel has to use exactly this text.
inline constexpr std::string_view kSentinelText = "vavuv.early_return_sentinel";

struct EarlyReturnState {
  // Set from the first replaced return until the outermost scope has taken it; later returns in
  // that scope reuse it.
  std::optional<ReactiveScopeEarlyReturnValue> early_return_value{};
  bool within_reactive_scope = false;
};

struct PropagateEarlyReturns : ReactiveFunctionTransform<PropagateEarlyReturns> {
  using ReactiveFunctionTransform::ReactiveFunctionTransform;
  EarlyReturnState state{};

  // Reached here only once a return inside a scope has been found.
  Allocator& arena() {
    NUV_CHECK(env().arena != nullptr, "early returns need the compilation's arena");
    return *env().arena;
  }
  static Place place(IdentifierId id) { return Place{id, Effect::Unknown, false, std::nullopt}; }
  // Statements built by this pass all carry instruction id 0, so their ids say nothing about their
  // order.
  static ReactiveStatement instruction(std::optional<Place> lvalue, InstructionValue value,
                                       OptSpan loc = std::nullopt) {
    return make_instruction_statement(ReactiveInstruction{
        loc, lvalue, ReactiveValue{std::move(value)}, InstructionId::from_usize(0)});
  }

  // Nested functions and values are not entered.
  TransformResult transform_instruction(ReactiveInstruction&) { return Transformed::keep(); }

  // For scope A holding scope B holding a return, B passes the pair up unchanged and only A is
  // wrapped, so the break leaves both.
  TransformResult transform_scope(ReactiveScopeBlock& block) {
    ReactiveScope& scope = env().tables.scopes[block.scope];
    // A scope already given a variable is not entered, so it is not wrapped twice.
    if (scope.early_return_value) return Transformed::keep();
    const EarlyReturnState parent = state;
    // The parent's pair goes in with the walk, so a second inner scope shares the first one's
    // variable and label.
    state = EarlyReturnState{parent.early_return_value, true};
    ReactiveStatus error = transform_block(block.instructions);
    const EarlyReturnState inner = state;
    // Restored before the error check, so both ways out leave the parent's state in place.
    state = parent;
    if (error) return std::move(*error);
    if (!inner.early_return_value) return Transformed::keep();
    if (parent.within_reactive_scope) {
      // An enclosing scope takes it.
      state.early_return_value = inner.early_return_value;
      return Transformed::keep();
    }
    const ReactiveScopeEarlyReturnValue value = *inner.early_return_value;
    ReactiveScope& record = env().tables.scopes[block.scope];
    // `Prune::dissolves` keeps any scope in which this is set.
    record.early_return_value = value;
    align_declaration_scopes(record, env().tables, arena());
    // Lists left empty since they were made may have no allocator yet.
    if (record.declarations.allocator() == nullptr) {
      record.declarations = ArenaVec<IdentifierId>(arena());
    }
    if (record.declaration_scopes.allocator() == nullptr) {
      record.declaration_scopes = ArenaVec<ReactiveScopeId>(arena());
    }
    // Makes the variable an output of the scope; each list gets one entry, so they stay in step
    // after the alignment above.
    record.declarations.push(value.value);
    record.declaration_scopes.push(block.scope);

    const IdentifierId sentinel = env().new_identifier();
    const IdentifierId symbol = env().new_identifier();
    const IdentifierId for_ = env().new_identifier();
    const IdentifierId argument = env().new_identifier();
    ArenaVec<CallArgument> args(arena());
    args.push(CallArgument{place(argument)});
    // Six statements: four compute the sentinel, one stores it, and the last is the labeled block.
    ReactiveBlock body = ReactiveBlock::with_capacity_in(6, arena());
    body.push(instruction(place(symbol),
                          LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "Symbol"}}));
    body.push(instruction(place(for_), PropertyLoad{place(symbol), PropertyLiteral{"for"}}));
    body.push(instruction(place(argument), Primitive{PrimitiveValue{kSentinelText}}));
    body.push(instruction(place(sentinel), MethodCall{place(symbol), place(for_), args}));
    // Comes before the label: if no return is taken, control falls out of the block with the
    // sentinel still in the variable.
    body.push(instruction(
        std::nullopt,
        StoreLocal{LValue{Place{value.value, Effect::ConditionallyMutate, true, std::nullopt},
                          InstructionKind::Let},
                   place(sentinel)}));
    ReactiveLabelTerminal label;
    // The old statements must be taken into the label before `block.instructions` is overwritten
    // below.
    label.block = block.instructions;
    label.id = InstructionId::from_usize(0);
    body.push(make_terminal_statement(
        ReactiveTerminalStatement{label, ReactiveLabel{value.label, false}, Span(0, 0)}, arena()));
    block.instructions = body;
    return Transformed::keep();
  }

  TransformResult transform_terminal(ReactiveTerminalStatement& statement) {
    const auto* ret = std::get_if<ReactiveReturnTerminal>(&statement.terminal);
    // Returns outside scopes stay as they are; other terminals are searched for returns nested in
    // their blocks.
    if (!state.within_reactive_scope || ret == nullptr) {
      if (ReactiveStatus error = traverse_terminal(statement)) return std::move(*error);
      return Transformed::keep();
    }
    const Place returned = ret->value;
    if (!state.early_return_value) {
      const IdentifierId id = env().new_identifier();
      promote_temporary(env().tables, arena(), id);
      state.early_return_value =
          ReactiveScopeEarlyReturnValue{id, returned.loc, env().next_block_id()};
    }
    const ReactiveScopeEarlyReturnValue& value = *state.early_return_value;
    ReactiveBlock many = ReactiveBlock::with_capacity_in(2, arena());
    // The store must precede the break, or the returned value would be lost.
    many.push(instruction(std::nullopt,
                          StoreLocal{LValue{Place{value.value, Effect::Capture, true, returned.loc},
                                            InstructionKind::Reassign},
                                     returned, returned.loc},
                          returned.loc));
    // Labeled, because loops or switches may stand between the return and the outermost scope's
    // block.
    many.push(make_terminal_statement(
        ReactiveTerminalStatement{ReactiveBreakTerminal{value.label, InstructionId::from_usize(0),
                                                        ReactiveTerminalTargetKind::Labeled},
                                  std::nullopt, returned.loc.value_or(Span(0, 0))},
        arena()));
    return Transformed::replace_many(many);
  }
};

}  // namespace

// A new pass object starts outside any scope and with no variable, so nothing carries over between
// functions.
void propagate_early_returns(ReactiveFunction& fn, Environment& env) {
  PropagateEarlyReturns pass(env);
  // The walk's steps never fail.
  (void)pass.transform_block(fn.body);
}

}  // namespace nuv::vavuv
