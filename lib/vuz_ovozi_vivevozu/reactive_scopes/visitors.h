// The two walking protocols of the reactive function: the read-only visitor
// and the rewriting transform. A pass derives from one of them naming itself
// as the template argument and defines the steps it changes under the same
// names; the walk calls each step on the pass directly, never virtually:
//
//   struct CountBreaks : ReactiveFunctionVisitor<CountBreaks> {
//     using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
//     uint32_t count = 0;
//     std::optional<NuvDiagnostic> visit_terminal(ReactiveTerminalStatement& s) {
//       if (s.kind() == ReactiveTerminalKind::Break) ++count;
//       return traverse_terminal(s);   // the default walk of its children
//     }
//   };
//   CountBreaks pass(env);
//   if (std::optional<NuvDiagnostic> e = pass.visit_block(fn.body)) ...;
//
// Visitor steps and their defaults:
//   visit_block         each statement by its kind
//   visit_instruction   visit_lvalue of the lvalue, then of each place the
//                       value assigns; then visit_value (id, value)
//   visit_value         an HIR value: visit_place of each operand; Logical
//                       left, right; Ternary test, consequent, alternate;
//                       Sequence its instructions, then its value with the
//                       sequence's id; Optional its value
//   visit_terminal      traverse_terminal: the children by variant (values
//                       with the terminal's id)
//   visit_scope / visit_pruned_scope   their block
//   visit_place / visit_lvalue         nothing (a pass that keeps either
//                       default does not have those places enumerated)
//   visit_hir_function  (no default caller) a nested lowered function: its
//                       parameters (with id 0), then per block each
//                       instruction as a reactive copy followed by the
//                       function it creates, if any, and the terminal's
//                       operands
//
// Transform steps answer a `Transformed` for a statement:
//   transform_block         rewrites the block as the answers say; the
//                           block is copied only at its first Remove or
//                           ReplaceMany, and what is pushed then is not
//                           transformed again
//   transform_instruction   visit_instruction, Keep
//   transform_terminal      traverse_terminal (as the visitor, but For walks
//                           init, test, update, then loop), Keep
//   transform_scope / transform_pruned_scope   their block, Keep
//
// Any step may fail with a diagnostic, which ends the walk at once. A walk
// over deep trees continues on fresh stack segments instead of overflowing.
//
// A pass whose steps never fail and read only places, values and block
// boundaries can take the lighter `ReactivePlaceWalk` instead: the same
// statements, values and places in the same order with the same ids as the
// visitor with lvalue and place steps, without a status per step (see
// there).
#pragma once

#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

using ReactiveStatus = std::optional<NuvDiagnostic>;

#define VAVUV_REACTIVE_TRY(expr)                               \
  do {                                                         \
    if (::nuv::vavuv::ReactiveStatus status_ = (expr))         \
      return ::nuv::vavuv::ReactiveStatus(std::move(status_)); \
  } while (false)

// The answer of a transform for one statement.
struct Transformed {
  enum class Kind : uint8_t { Keep, Remove, Replace, ReplaceMany };
  Kind kind = Kind::Keep;
  // ReplaceMany, in order, may be empty; Replace, the one statement. The
  // answer holds no statement of its own, so that the common answer, Keep,
  // neither builds nor moves one.
  ReactiveBlock many{};

  static Transformed keep() { return {}; }
  static Transformed remove() { return {Kind::Remove, {}}; }
  // The statement goes into `allocator`.
  static Transformed replace(ReactiveStatement statement, Allocator& allocator) {
    ReactiveBlock one = ReactiveBlock::with_capacity_in(1, allocator);
    one.push(statement);
    return {Kind::Replace, one};
  }
  static Transformed replace_many(ReactiveBlock statements) {
    return {Kind::ReplaceMany, statements};
  }
};
using TransformResult = std::variant<Transformed, NuvDiagnostic>;

template <typename Derived>
class ReactiveFunctionVisitor {
 public:
  // Visitors that read values need the environment (operand enumeration
  // looks into nested functions); a visitor made without one must define
  // visit_instruction itself.
  explicit ReactiveFunctionVisitor(Environment& env) : env_(&env) {}
  ReactiveFunctionVisitor() = default;

  Environment& env() {
    NUV_CHECK(env_ != nullptr, "reactive visitor without an environment reads a value");
    return *env_;
  }

  ReactiveStatus visit_block(ReactiveBlock& block) {
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return self().visit_block(block); });
    }
    for (ReactiveStatement& statement : block) {
      switch (statement.kind()) {
        case ReactiveStatement::Kind::Instruction:
          VAVUV_REACTIVE_TRY(self().visit_instruction(*statement.instruction()));
          break;
        case ReactiveStatement::Kind::Terminal:
          VAVUV_REACTIVE_TRY(self().visit_terminal(*statement.terminal()));
          break;
        case ReactiveStatement::Kind::Scope:
          VAVUV_REACTIVE_TRY(self().visit_scope(*statement.scope()));
          break;
        case ReactiveStatement::Kind::PrunedScope:
          VAVUV_REACTIVE_TRY(self().visit_pruned_scope(*statement.pruned_scope()));
          break;
      }
    }
    return std::nullopt;
  }

  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    if constexpr (visits_lvalues()) {
      if (instruction.lvalue)
        VAVUV_REACTIVE_TRY(self().visit_lvalue(instruction.id, *instruction.lvalue));
      if (InstructionValue* value = instruction.value.instruction()) {
        ReactiveStatus status;
        map_instruction_value_lvalues(*value, [&](Place& place) {
          if (!status) status = self().visit_lvalue(instruction.id, place);
        });
        VAVUV_REACTIVE_TRY(std::move(status));
      }
    }
    return self().visit_value(instruction.id, instruction.value);
  }

  // An HIR value is a leaf, walked here; the value-block forms nest and go
  // through `visit_value_forms`, which guards the stack.
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    if (InstructionValue* hir = value.instruction()) {
      ReactiveStatus status;
      if constexpr (visits_places()) {
        map_instruction_value_operands(*hir, env().tables.functions, [&](Place& place) {
          if (!status) status = self().visit_place(id, place);
        });
      }
      return status;
    }
    return visit_value_forms(id, value);
  }

  ReactiveStatus visit_value_forms(InstructionId id, ReactiveValue& value) {
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return self().visit_value(id, value); });
    }
    switch (value.kind()) {
      case ReactiveValue::Kind::Instruction:
        return self().visit_value(id, value);
      case ReactiveValue::Kind::Logical: {
        LogicalValue& v = std::get<LogicalValue>(value.data);
        VAVUV_REACTIVE_TRY(self().visit_value(id, *v.left));
        return self().visit_value(id, *v.right);
      }
      case ReactiveValue::Kind::Ternary: {
        TernaryValue& v = std::get<TernaryValue>(value.data);
        VAVUV_REACTIVE_TRY(self().visit_value(id, *v.test));
        VAVUV_REACTIVE_TRY(self().visit_value(id, *v.consequent));
        return self().visit_value(id, *v.alternate);
      }
      case ReactiveValue::Kind::Sequence: {
        SequenceValue& v = std::get<SequenceValue>(value.data);
        for (ReactiveInstruction& instruction : v.instructions) {
          VAVUV_REACTIVE_TRY(self().visit_instruction(instruction));
        }
        return self().visit_value(v.id, *v.value);
      }
      case ReactiveValue::Kind::Optional:
        return self().visit_value(id, *std::get<OptionalValue>(value.data).value);
    }
    return std::nullopt;
  }

  ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
    return traverse_terminal(statement);
  }
  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    return self().visit_block(scope.instructions);
  }
  ReactiveStatus visit_pruned_scope(PrunedReactiveScopeBlock& scope) {
    return self().visit_block(scope.instructions);
  }
  ReactiveStatus visit_place(InstructionId, Place&) { return std::nullopt; }
  ReactiveStatus visit_lvalue(InstructionId, Place&) { return std::nullopt; }

  ReactiveStatus visit_hir_function(HIRFunction& function) {
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return self().visit_hir_function(function); });
    }
    for (Param& param : function.params) {
      Place& place = std::holds_alternative<Place>(param) ? std::get<Place>(param)
                                                          : std::get<SpreadPattern>(param).place;
      VAVUV_REACTIVE_TRY(self().visit_place(InstructionId::from_usize(0), place));
    }
    for (BasicBlock& block : function.body.blocks.values_mut()) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& hir = function.instruction(index);
        ReactiveInstruction copy{hir.loc, hir.lvalue, ReactiveValue{hir.value}, hir.id};
        VAVUV_REACTIVE_TRY(self().visit_instruction(copy));
        FunctionId nested{};
        if (const auto* f = std::get_if<FunctionExpression>(&hir.value)) nested = f->lowered_func;
        if (const auto* m = std::get_if<ObjectMethod>(&hir.value)) nested = m->lowered_func;
        if (nested) VAVUV_REACTIVE_TRY(self().visit_hir_function(env().tables.functions[nested]));
      }
      ReactiveStatus status;
      map_terminal_operands(block.terminal, [&](Place& place) {
        if (!status) status = self().visit_place(block.terminal.id, place);
      });
      VAVUV_REACTIVE_TRY(std::move(status));
    }
    return std::nullopt;
  }

 protected:
  Derived& self() { return static_cast<Derived&>(*this); }

  // Whether the pass defines its own place steps. A pass that keeps the
  // default, which does nothing, skips enumerating the places altogether.
  // Asked only inside member bodies, where `Derived` is complete.
  static constexpr bool visits_places() {
    return !std::is_same_v<decltype(&Derived::visit_place),
                           decltype(&ReactiveFunctionVisitor::visit_place)>;
  }
  static constexpr bool visits_lvalues() {
    return !std::is_same_v<decltype(&Derived::visit_lvalue),
                           decltype(&ReactiveFunctionVisitor::visit_lvalue)>;
  }

  // The default walk of a terminal's children, for steps that do their own
  // work and then continue as the default does.
  ReactiveStatus traverse_terminal(ReactiveTerminalStatement& statement) {
    return walk_terminal(
        statement, [&](ReactiveBlock& block) { return self().visit_block(block); },
        /*update_before_loop=*/false);
  }

  // Walks the terminal's children in their order; `block` handles each
  // child block.
  template <typename BlockStep>
  ReactiveStatus walk_terminal(ReactiveTerminalStatement& statement, BlockStep&& block,
                               bool update_before_loop) {
    return std::visit(
        [&](auto& t) -> ReactiveStatus {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, ReactiveBreakTerminal> ||
                        std::is_same_v<T, ReactiveContinueTerminal>) {
            return std::nullopt;
          } else if constexpr (std::is_same_v<T, ReactiveReturnTerminal> ||
                               std::is_same_v<T, ReactiveThrowTerminal>) {
            return self().visit_place(t.id, t.value);
          } else if constexpr (std::is_same_v<T, ReactiveSwitchTerminal>) {
            VAVUV_REACTIVE_TRY(self().visit_place(t.id, t.test));
            for (ReactiveSwitchCase& c : t.cases) {
              if (c.test) VAVUV_REACTIVE_TRY(self().visit_place(t.id, *c.test));
              if (c.block) VAVUV_REACTIVE_TRY(block(*c.block));
            }
            return std::nullopt;
          } else if constexpr (std::is_same_v<T, ReactiveDoWhileTerminal>) {
            VAVUV_REACTIVE_TRY(block(t.loop));
            return self().visit_value(t.id, *t.test);
          } else if constexpr (std::is_same_v<T, ReactiveWhileTerminal>) {
            VAVUV_REACTIVE_TRY(self().visit_value(t.id, *t.test));
            return block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForTerminal>) {
            VAVUV_REACTIVE_TRY(self().visit_value(t.id, *t.init));
            VAVUV_REACTIVE_TRY(self().visit_value(t.id, *t.test));
            if (update_before_loop && t.update)
              VAVUV_REACTIVE_TRY(self().visit_value(t.id, *t.update));
            VAVUV_REACTIVE_TRY(block(t.loop));
            if (!update_before_loop && t.update) return self().visit_value(t.id, *t.update);
            return std::nullopt;
          } else if constexpr (std::is_same_v<T, ReactiveForOfTerminal>) {
            VAVUV_REACTIVE_TRY(self().visit_value(t.id, *t.init));
            VAVUV_REACTIVE_TRY(self().visit_value(t.id, *t.test));
            return block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForInTerminal>) {
            VAVUV_REACTIVE_TRY(self().visit_value(t.id, *t.init));
            return block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveIfTerminal>) {
            VAVUV_REACTIVE_TRY(self().visit_place(t.id, t.test));
            VAVUV_REACTIVE_TRY(block(t.consequent));
            if (t.alternate) return block(*t.alternate);
            return std::nullopt;
          } else if constexpr (std::is_same_v<T, ReactiveLabelTerminal>) {
            return block(t.block);
          } else {
            static_assert(std::is_same_v<T, ReactiveTryTerminal>);
            VAVUV_REACTIVE_TRY(block(t.block));
            if (t.handler_binding) VAVUV_REACTIVE_TRY(self().visit_place(t.id, *t.handler_binding));
            return block(t.handler);
          }
        },
        statement.terminal);
  }

  NestingBudget budget_;

 private:
  Environment* env_ = nullptr;
};

template <typename Derived>
class ReactiveFunctionTransform : public ReactiveFunctionVisitor<Derived> {
  using Base = ReactiveFunctionVisitor<Derived>;

 public:
  using Base::Base;

  ReactiveStatus transform_block(ReactiveBlock& block) {
    if (this->budget_.stack_low()) [[unlikely]] {
      return this->budget_.on_fresh_segment([&] { return self().transform_block(block); });
    }
    const uint32_t n = block.len();
    for (uint32_t i = 0; i < n; ++i) {
      TransformResult result = transform_statement(block[i]);
      if (NuvDiagnostic* error = std::get_if<NuvDiagnostic>(&result)) return std::move(*error);
      Transformed& answer = std::get<Transformed>(result);
      if (answer.kind == Transformed::Kind::Keep) continue;
      if (answer.kind == Transformed::Kind::Replace) {
        block[i] = answer.many[0];
        continue;
      }
      // The first Remove or ReplaceMany: the rest moves out and the block is
      // rebuilt from here on.
      Allocator& allocator = *block.allocator();
      ReactiveBlock rest = ReactiveBlock::with_capacity_in(n - i - 1, allocator);
      for (uint32_t j = i + 1; j < n; ++j) rest.push(block[j]);
      block.truncate(i);
      // Room for the statements as they stand, in at most one growth.
      const bool many = answer.kind == Transformed::Kind::ReplaceMany;
      block.reserve(size_t{rest.len()} + (many ? answer.many.size() : 0));
      if (many) block.extend(answer.many);
      for (ReactiveStatement& statement : rest) {
        TransformResult next = transform_statement(statement);
        if (NuvDiagnostic* error = std::get_if<NuvDiagnostic>(&next)) return std::move(*error);
        Transformed& a = std::get<Transformed>(next);
        switch (a.kind) {
          case Transformed::Kind::Keep:
            block.push(statement);
            break;
          case Transformed::Kind::Remove:
            break;
          case Transformed::Kind::Replace:
            block.push(a.many[0]);
            break;
          case Transformed::Kind::ReplaceMany:
            block.extend(a.many);
            break;
        }
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  TransformResult transform_instruction(ReactiveInstruction& instruction) {
    if (ReactiveStatus error = self().visit_instruction(instruction)) return std::move(*error);
    return Transformed::keep();
  }
  TransformResult transform_terminal(ReactiveTerminalStatement& statement) {
    if (ReactiveStatus error = traverse_terminal(statement)) return std::move(*error);
    return Transformed::keep();
  }
  TransformResult transform_scope(ReactiveScopeBlock& scope) {
    if (ReactiveStatus error = self().transform_block(scope.instructions)) return std::move(*error);
    return Transformed::keep();
  }
  TransformResult transform_pruned_scope(PrunedReactiveScopeBlock& scope) {
    if (ReactiveStatus error = self().transform_block(scope.instructions)) return std::move(*error);
    return Transformed::keep();
  }

 protected:
  using Base::self;

  // The default walk of a terminal's children: the blocks are transformed.
  ReactiveStatus traverse_terminal(ReactiveTerminalStatement& statement) {
    return this->walk_terminal(
        statement, [&](ReactiveBlock& block) { return self().transform_block(block); },
        /*update_before_loop=*/true);
  }

 private:
  TransformResult transform_statement(ReactiveStatement& statement) {
    switch (statement.kind()) {
      case ReactiveStatement::Kind::Instruction:
        return self().transform_instruction(*statement.instruction());
      case ReactiveStatement::Kind::Terminal:
        return self().transform_terminal(*statement.terminal());
      case ReactiveStatement::Kind::Scope:
        return self().transform_scope(*statement.scope());
      case ReactiveStatement::Kind::PrunedScope:
        return self().transform_pruned_scope(*statement.pruned_scope());
    }
    return Transformed::keep();
  }
};

// For passes that walk statements by hand: `f` on each block a terminal
// holds, in the order of the walks above (a switch's cases, a loop's body,
// an if's branches, a label's block, a try's block then its handler).
template <typename F>
void for_each_terminal_block(ReactiveTerminalStatement& statement, F&& f) {
  std::visit(
      [&](auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, ReactiveSwitchTerminal>) {
          for (ReactiveSwitchCase& c : t.cases) {
            if (c.block) f(*c.block);
          }
        } else if constexpr (std::is_same_v<T, ReactiveDoWhileTerminal> ||
                             std::is_same_v<T, ReactiveWhileTerminal> ||
                             std::is_same_v<T, ReactiveForTerminal> ||
                             std::is_same_v<T, ReactiveForOfTerminal> ||
                             std::is_same_v<T, ReactiveForInTerminal>) {
          f(t.loop);
        } else if constexpr (std::is_same_v<T, ReactiveIfTerminal>) {
          f(t.consequent);
          if (t.alternate) f(*t.alternate);
        } else if constexpr (std::is_same_v<T, ReactiveLabelTerminal>) {
          f(t.block);
        } else if constexpr (std::is_same_v<T, ReactiveTryTerminal>) {
          f(t.block);
          f(t.handler);
        }
      },
      statement.terminal);
}

// A statement of a block to replace by a run of statements (none removes
// it).
struct StatementReplacement {
  uint32_t at;
  ReactiveBlock statements;
};
// Rebuilds `block` once with each listed statement (by rising position)
// replaced, as the transform's answers `ReplaceMany` would.
inline void replace_statements(ReactiveBlock& block,
                               std::span<const StatementReplacement> replacements) {
  if (replacements.empty()) return;
  size_t size = block.len() - replacements.size();
  for (const StatementReplacement& r : replacements) size += r.statements.len();
  ReactiveBlock rebuilt = ReactiveBlock::with_capacity_in(size, *block.allocator());
  size_t next = 0;
  for (uint32_t i = 0; i < block.len(); ++i) {
    if (next < replacements.size() && replacements[next].at == i) {
      rebuilt.extend(replacements[next++].statements);
    } else {
      rebuilt.push(block[i]);
    }
  }
  block = rebuilt;
}

// The hand walk of such a pass over one block: `step` on each statement in
// order answers the run of statements that replaces it, or nothing; the
// block is rebuilt once, at its end. A deep tree goes on on a fresh stack
// segment of `budget` (a step's own walk into a child block comes back
// here).
template <typename Step>
void rebuild_statements(ReactiveBlock& block, NestingBudget& budget, Step&& step) {
  if (budget.stack_low()) [[unlikely]] {
    budget.on_fresh_segment([&] { rebuild_statements(block, budget, step); });
    return;
  }
  absl::InlinedVector<StatementReplacement, 4> replaced;
  for (uint32_t i = 0; i < block.len(); ++i) {
    if (std::optional<ReactiveBlock> run = step(block[i])) replaced.push_back({i, *run});
  }
  replace_statements(block, replaced);
}

// The steps of a `ReactivePlaceWalk`, each doing nothing: a pass derives
// from this and defines those it takes, under the same names.
struct ReactivePlaceSteps {
  // Whether the walk enumerates lvalues (an instruction's own and the
  // places its value assigns, before the value) and operands at all.
  static constexpr bool kLvalues = false;
  static constexpr bool kPlaces = false;
  // Whether terminals' own places go to `place` without the HIR values'
  // operands (those a step then finds in `value` itself).
  static constexpr bool kTerminalPlaces = false;
  void lvalue(InstructionId, Place&) {}
  void place(InstructionId, Place&) {}
  // Each HIR value, after its places.
  void value(InstructionId, InstructionValue&) {}
  // Before an instruction's lvalues; before its value (after its lvalues),
  // and after it.
  void instruction_enter(ReactiveInstruction&) {}
  void instruction_start(ReactiveInstruction&) {}
  void instruction_done(ReactiveInstruction&) {}
  // Before a terminal's places and children.
  void terminal(ReactiveTerminalStatement&) {}
  // Around every block but a pruned scope's.
  void enter_block() {}
  void leave_block() {}
  // Before a scope's block and after it; after a pruned scope's.
  void scope(ReactiveScopeBlock&) {}
  void scope_done(ReactiveScopeBlock&) {}
  void pruned_scope_done(PrunedReactiveScopeBlock&) {}
};

// A walk in the visitor's order, written out for passes that walk every
// tree: `instruction_enter`, an instruction's lvalues (with `kLvalues`),
// `instruction_start`,
// its value (each HIR value's operands with `kPlaces`, then `value`), then
// `instruction_done`;
// a sequence's instructions, then its result with the sequence's id; a
// terminal's children in their order (a for loop's update after its body),
// with the terminal's id. `budget` guards the walk's stack and that of any
// walk a step makes inside it: on a fresh segment it is the segment's.
template <typename Step>
class ReactivePlaceWalk {
 public:
  ReactivePlaceWalk(Environment& env, Step& step, NestingBudget& budget)
      : env_(env), step_(step), budget_(budget) {}

  void block(ReactiveBlock& block) {
    step_.enter_block();
    statements(block);
    step_.leave_block();
  }

 private:
  void statements(ReactiveBlock& block) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { statements(block); });
      return;
    }
    for (ReactiveStatement& statement : block) {
      switch (statement.kind()) {
        case ReactiveStatement::Kind::Instruction:
          instruction(*statement.instruction());
          break;
        case ReactiveStatement::Kind::Terminal:
          terminal(*statement.terminal());
          break;
        case ReactiveStatement::Kind::Scope:
          step_.scope(*statement.scope());
          this->block(statement.scope()->instructions);
          step_.scope_done(*statement.scope());
          break;
        case ReactiveStatement::Kind::PrunedScope:
          statements(statement.pruned_scope()->instructions);
          step_.pruned_scope_done(*statement.pruned_scope());
          break;
      }
    }
  }

  void instruction(ReactiveInstruction& instruction) {
    step_.instruction_enter(instruction);
    if constexpr (Step::kLvalues) {
      if (instruction.lvalue) step_.lvalue(instruction.id, *instruction.lvalue);
      if (InstructionValue* hir = instruction.value.instruction()) {
        map_instruction_value_lvalues(*hir,
                                      [&](Place& place) { step_.lvalue(instruction.id, place); });
      }
    }
    step_.instruction_start(instruction);
    value(instruction.id, instruction.value);
    step_.instruction_done(instruction);
  }

  void place(InstructionId id, Place& place) {
    if constexpr (Step::kPlaces || Step::kTerminalPlaces) step_.place(id, place);
  }

  void value(InstructionId id, ReactiveValue& value) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { this->value(id, value); });
      return;
    }
    switch (value.kind()) {
      case ReactiveValue::Kind::Instruction: {
        InstructionValue& hir = *value.instruction();
        if constexpr (Step::kPlaces) {
          map_instruction_value_operands(hir, env_.tables.functions,
                                         [&](Place& place) { step_.place(id, place); });
        }
        step_.value(id, hir);
        return;
      }
      case ReactiveValue::Kind::Logical: {
        LogicalValue& v = std::get<LogicalValue>(value.data);
        this->value(id, *v.left);
        this->value(id, *v.right);
        return;
      }
      case ReactiveValue::Kind::Ternary: {
        TernaryValue& v = std::get<TernaryValue>(value.data);
        this->value(id, *v.test);
        this->value(id, *v.consequent);
        this->value(id, *v.alternate);
        return;
      }
      case ReactiveValue::Kind::Sequence: {
        SequenceValue& v = std::get<SequenceValue>(value.data);
        for (ReactiveInstruction& i : v.instructions) instruction(i);
        this->value(v.id, *v.value);
        return;
      }
      case ReactiveValue::Kind::Optional:
        this->value(id, *std::get<OptionalValue>(value.data).value);
        return;
    }
  }

  void terminal(ReactiveTerminalStatement& statement) {
    step_.terminal(statement);
    std::visit(
        [&](auto& t) {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, ReactiveBreakTerminal> ||
                        std::is_same_v<T, ReactiveContinueTerminal>) {
          } else if constexpr (std::is_same_v<T, ReactiveReturnTerminal> ||
                               std::is_same_v<T, ReactiveThrowTerminal>) {
            place(t.id, t.value);
          } else if constexpr (std::is_same_v<T, ReactiveSwitchTerminal>) {
            place(t.id, t.test);
            for (ReactiveSwitchCase& c : t.cases) {
              if (c.test) place(t.id, *c.test);
              if (c.block) block(*c.block);
            }
          } else if constexpr (std::is_same_v<T, ReactiveDoWhileTerminal>) {
            block(t.loop);
            value(t.id, *t.test);
          } else if constexpr (std::is_same_v<T, ReactiveWhileTerminal>) {
            value(t.id, *t.test);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForTerminal>) {
            value(t.id, *t.init);
            value(t.id, *t.test);
            block(t.loop);
            if (t.update) value(t.id, *t.update);
          } else if constexpr (std::is_same_v<T, ReactiveForOfTerminal>) {
            value(t.id, *t.init);
            value(t.id, *t.test);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForInTerminal>) {
            value(t.id, *t.init);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveIfTerminal>) {
            place(t.id, t.test);
            block(t.consequent);
            if (t.alternate) block(*t.alternate);
          } else if constexpr (std::is_same_v<T, ReactiveLabelTerminal>) {
            block(t.block);
          } else {
            static_assert(std::is_same_v<T, ReactiveTryTerminal>);
            block(t.block);
            if (t.handler_binding) place(t.id, *t.handler_binding);
            block(t.handler);
          }
        },
        statement.terminal);
  }

  Environment& env_;
  Step& step_;
  NestingBudget& budget_;
};

}  // namespace nuv::vavuv
