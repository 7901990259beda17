// The reactive function: the tree form of one compiled function, built from
// its HIR once the reactive scopes are known, rewritten in place by the
// reactive passes and read by code generation.
//
// Every node lives in the `Environment`'s arena and is trivially copyable;
// nothing is freed node by node (a pass that drops a statement just stops
// referring to it). Identifiers, scopes and nested functions are named by id
// into the `Environment`'s tables, never copied, so every pass takes the
// `Environment` beside the function.
//
//   ReactiveFunction   header copied from the HIR function, and `body`
//   ReactiveBlock      statements in execution order
//   ReactiveStatement  Instruction | Terminal | Scope | PrunedScope (all but
//                      the instruction boxed)
//   ReactiveValue      an HIR instruction value, or one of the value-block
//                      forms LogicalValue, TernaryValue, SequenceValue,
//                      OptionalValue (their parts are boxed)
//   ReactiveTerminal   Break, Continue, Return, Throw, Switch, DoWhile,
//                      While, For, ForOf, ForIn, If, Label, Try
//
// A pass prunes a scope by turning a `Scope` statement into a `PrunedScope`
// one with the same fields (`make_pruned`). Walking protocols: visitors.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_span/span/span.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"

namespace nuv::vavuv {

struct ReactiveStatement;
struct ReactiveValue;
struct ReactiveTerminalStatement;
struct ReactiveScopeBlock;
struct PrunedReactiveScopeBlock;

using ReactiveBlock = ArenaVec<ReactiveStatement>;

// --- Values

struct ReactiveInstruction;

struct LogicalValue {
  ReactiveValue* left = nullptr;
  ReactiveValue* right = nullptr;
  uint8_t op = 0;  // the `ast::LogicalOperator` of the HIR logical terminal
};
struct TernaryValue {
  ReactiveValue* test = nullptr;
  ReactiveValue* consequent = nullptr;
  ReactiveValue* alternate = nullptr;
};
struct SequenceValue {
  // In the arena; passes edit the instructions in place, none adds any.
  std::span<ReactiveInstruction> instructions{};
  ReactiveValue* value = nullptr;  // the result
  InstructionId id{};
};
struct OptionalValue {
  ReactiveValue* value = nullptr;  // as built, always a SequenceValue
  bool optional = false;           // `?.` rather than a plain link of the chain
};

struct ReactiveValue {
  enum class Kind : uint8_t { Instruction, Logical, Ternary, Sequence, Optional };
  std::variant<InstructionValue, LogicalValue, TernaryValue, SequenceValue, OptionalValue> data{};

  Kind kind() const { return Kind(data.index()); }
  // The HIR value, or null for the four value-block forms.
  InstructionValue* instruction() { return std::get_if<InstructionValue>(&data); }
  const InstructionValue* instruction() const { return std::get_if<InstructionValue>(&data); }
};

struct ReactiveInstruction {
  OptSpan loc{};
  std::optional<Place> lvalue{};  // cleared only by a later pass
  ReactiveValue value{};
  InstructionId id{};
};

// --- Statements

struct ReactiveStatement {
  enum class Kind : uint8_t { Instruction, Terminal, Scope, PrunedScope };
  // Everything but an instruction is boxed in the arena.
  std::variant<ReactiveInstruction, ReactiveTerminalStatement*, ReactiveScopeBlock*,
               PrunedReactiveScopeBlock*>
      data{};

  Kind kind() const { return Kind(data.index()); }
  ReactiveInstruction* instruction() { return std::get_if<ReactiveInstruction>(&data); }
  // The boxed terminal statement, or null.
  ReactiveTerminalStatement* terminal() {
    auto* boxed = std::get_if<ReactiveTerminalStatement*>(&data);
    return boxed != nullptr ? *boxed : nullptr;
  }
  const ReactiveTerminalStatement* terminal() const {
    auto* boxed = std::get_if<ReactiveTerminalStatement*>(&data);
    return boxed != nullptr ? *boxed : nullptr;
  }
  ReactiveScopeBlock* scope() {
    auto* boxed = std::get_if<ReactiveScopeBlock*>(&data);
    return boxed != nullptr ? *boxed : nullptr;
  }
  PrunedReactiveScopeBlock* pruned_scope() {
    auto* boxed = std::get_if<PrunedReactiveScopeBlock*>(&data);
    return boxed != nullptr ? *boxed : nullptr;
  }
};

struct ReactiveScopeBlock {
  ReactiveBlock instructions{};
  ReactiveScopeId scope{};
};
struct PrunedReactiveScopeBlock {
  ReactiveBlock instructions{};
  ReactiveScopeId scope{};
};

ReactiveStatement make_instruction_statement(ReactiveInstruction instruction);
// Boxes `terminal` in `allocator`.
ReactiveStatement make_terminal_statement(ReactiveTerminalStatement terminal, Allocator& allocator);
ReactiveStatement make_scope_statement(ReactiveBlock instructions, ReactiveScopeId scope,
                                       Allocator& allocator);
ReactiveStatement make_pruned_scope_statement(ReactiveBlock instructions, ReactiveScopeId scope,
                                              Allocator& allocator);
// `statement`, a `Scope` statement, becomes a `PrunedScope` one with the same
// fields.
void make_pruned(ReactiveStatement& statement, Allocator& allocator);
// Boxes `value` in `allocator`.
ReactiveValue* box_value(ReactiveValue value, Allocator& allocator);

// --- Terminals

// Named by the block that follows the labelled statement, its fallthrough.
struct ReactiveLabel {
  BlockId id{};
  bool implicit = false;  // nothing targets it: printed without a label
};

// How a break or continue reaches its target: `Implicit` needs no
// statement, `Labeled` names the target's label, `Unlabeled` does not.
enum class ReactiveTerminalTargetKind : uint8_t { Implicit, Labeled, Unlabeled };

struct ReactiveSwitchCase {
  OptSpan loc{};
  std::optional<Place> test{};  // absent for `default`
  std::optional<ReactiveBlock> block{};
};

struct ReactiveBreakTerminal {
  BlockId target{};
  InstructionId id{};
  ReactiveTerminalTargetKind target_kind = ReactiveTerminalTargetKind::Implicit;
};
struct ReactiveContinueTerminal {
  BlockId target{};  // the loop's fallthrough, which names the loop
  InstructionId id{};
  ReactiveTerminalTargetKind target_kind = ReactiveTerminalTargetKind::Implicit;
};
struct ReactiveReturnTerminal {
  Place value{};
  InstructionId id{};
};
struct ReactiveThrowTerminal {
  Place value{};
  InstructionId id{};
};
struct ReactiveSwitchTerminal {
  Place test{};
  ArenaVec<ReactiveSwitchCase> cases{};
  InstructionId id{};
};
// The location fields are the HIR terminal's, carried for code generation.
// The values of the loops are boxed (never null but a `for`'s `update`,
// which is null when absent): held inline they made every terminal
// statement as large as the loop with its values.
struct ReactiveDoWhileTerminal {
  OptSpan loop_loc{};
  ReactiveValue* test = nullptr;
  ReactiveBlock loop{};
  InstructionId id{};
};
struct ReactiveWhileTerminal {
  OptSpan loop_loc{};
  ReactiveValue* test = nullptr;
  ReactiveBlock loop{};
  InstructionId id{};
};
struct ReactiveForTerminal {
  OptSpan loop_loc{};
  ReactiveValue* init = nullptr;
  ReactiveValue* test = nullptr;
  ReactiveValue* update = nullptr;
  ReactiveBlock loop{};
  InstructionId id{};
};
struct ReactiveForOfTerminal {
  OptSpan loop_loc{};
  OptSpan left_loc{};
  ReactiveValue* init = nullptr;
  ReactiveValue* test = nullptr;
  ReactiveBlock loop{};
  InstructionId id{};
};
struct ReactiveForInTerminal {
  OptSpan loop_loc{};
  OptSpan left_loc{};
  ReactiveValue* init = nullptr;
  ReactiveBlock loop{};
  InstructionId id{};
};
struct ReactiveIfTerminal {
  Place test{};
  OptSpan consequent_loc{};  // both absent for an `If` made from an HIR branch
  OptSpan alternate_loc{};
  ReactiveBlock consequent{};
  std::optional<ReactiveBlock> alternate{};
  InstructionId id{};
};
struct ReactiveLabelTerminal {
  OptSpan block_loc{};
  ReactiveBlock block{};
  InstructionId id{};
};
struct ReactiveTryTerminal {
  OptSpan block_loc{};
  OptSpan handler_loc{};
  std::optional<Place> handler_binding{};
  ReactiveBlock block{};
  ReactiveBlock handler{};
  InstructionId id{};
};

using ReactiveTerminal =
    std::variant<ReactiveBreakTerminal, ReactiveContinueTerminal, ReactiveReturnTerminal,
                 ReactiveThrowTerminal, ReactiveSwitchTerminal, ReactiveDoWhileTerminal,
                 ReactiveWhileTerminal, ReactiveForTerminal, ReactiveForOfTerminal,
                 ReactiveForInTerminal, ReactiveIfTerminal, ReactiveLabelTerminal,
                 ReactiveTryTerminal>;
enum class ReactiveTerminalKind : uint8_t {
  Break,
  Continue,
  Return,
  Throw,
  Switch,
  DoWhile,
  While,
  For,
  ForOf,
  ForIn,
  If,
  Label,
  Try,
};

struct ReactiveTerminalStatement {
  ReactiveTerminal terminal{};
  std::optional<ReactiveLabel> label{};
  Span loc{};  // the HIR terminal's span, 0..0 when it had none

  ReactiveTerminalKind kind() const { return ReactiveTerminalKind(terminal.index()); }
};
// Every terminal statement takes the room of the largest terminal: a part
// held inline that outgrows an instruction belongs in a box.
static_assert(sizeof(ReactiveTerminalStatement) <= sizeof(ReactiveInstruction) + 32,
              "a terminal holds its large parts boxed");

// --- The function

// A value of the tree the variable renaming needs before it names anything:
// a global read (its name) or a nested function (its id).
struct ValueNote {
  std::string_view global{};            // when `nested` is absent
  std::optional<FunctionId> nested{};
};

// The answers of the checks over the tree code is generated from (see
// entrypoint/output_check.h).
struct OutputTreeChecks {
  bool manual_memoization_kept = true;
  bool temporaries_defined = true;
};

struct ReactiveFunction {
  OptSpan loc{};
  // The span of the emitted body. The HIR keeps no separate body location,
  // so the build leaves it absent.
  OptSpan body_loc{};
  OptSpan name_loc{};
  // The HIR keeps no place for the function's own name: always absent.
  std::optional<Place> id{};
  // In the arena, as the body is.
  ArenaVec<Param> params{};
  ArenaVec<Directive> directives{};
  ReactiveBlock body{};
  std::optional<std::string_view> name{};
  std::optional<std::string_view> name_hint{};
  bool generator = false;
  bool async = false;
  // The kinds of HIR value the tree may hold, a bit per
  // `InstructionValueKind`: the build sets those it copied (the passes after
  // it make no destructuring and no context declaration or store, which
  // passes skip a tree on; see `may_hold`); a tree made another way may
  // hold any.
  uint64_t value_kinds = ~uint64_t{0};
  // Whether a statement may have a label or be a label statement: the
  // build knows (no pass before the pruning of unused labels makes one); a
  // tree made another way may.
  bool may_hold_labels = true;
  // The reads of unnamed identifiers by declaration index, once
  // `reads_counted`: the clearing of unused lvalues counts them in its walk
  // and the later passes keep them (see clear_unused_lvalues.h), so that
  // code generation need not walk the tree again to count them.
  bool reads_counted = false;
  DenseTable<uint32_t> unnamed_reads{};
  // The global reads and nested functions of the tree's values, in the
  // order the light walk meets the values, once `value_notes_known`: the
  // promotion of temporaries notes them in its walk for the renaming, which
  // needs them before it names anything and would otherwise walk the whole
  // tree for them first. The passes between the two keep them: the
  // destructuring split adds stores only, the label renumbering changes
  // labels only (see rename_variables.h).
  bool value_notes_known = false;
  KeptVector<ValueNote> value_notes{};
  // By declaration index, the last instruction that reads the declaration
  // (its id + 1; 0 for none), once `last_reads_known`: the pruning of
  // non-reactive dependencies notes them in its walk of every place for the
  // merging of scopes, which would otherwise walk the tree for them first.
  // The pass between the two only turns scopes into pruned scopes, which
  // adds, drops or moves no place.
  bool last_reads_known = false;
  DenseTable<uint32_t> last_reads{};
  // The output tree checks' answers, when known: the renaming takes them in
  // its walk where no row after it changes what they read (see
  // rename_variables.h). Whatever changes the tree after the renaming
  // clears them.
  std::optional<OutputTreeChecks> output_checks{};
};

inline bool may_hold(const ReactiveFunction& fn, InstructionValueKind kind) {
  return (fn.value_kinds >> uint32_t(kind) & 1) != 0;
}
static_assert(kInstructionValueCount <= 64, "a bit per value kind");

}  // namespace nuv::vavuv
