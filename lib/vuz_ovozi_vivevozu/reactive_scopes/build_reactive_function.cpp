/*
 * Turns the block graph into nested lists of statements. `traverse_block` copies a block's
 * instructions and hands its terminal on; the terminal schedules the blocks that its nested parts
 * may jump to, builds those parts by recursion, unschedules them again and names the block where
 * the list goes on. Gotos are resolved against the stack of scheduled targets, which tells whether
 * a jump needs a label, needs none or can be implied. Value blocks take a path of their own and
 * become one nested expression instead of statements. The first error ends the build.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/utils/made_in_place.h"

namespace nuv::vavuv {
namespace {

using Status = std::optional<NuvDiagnostic>;

// Returns the error from the enclosing function, which must itself return `Status`; on success it
// falls through to the next statement.
#define VAVUV_BUILD_TRY(expr)                    \
  do {                                           \
    if (Status status_ = (expr)) return status_; \
  } while (false)

inline constexpr std::string_view kUnscheduleNotLast = "Can only unschedule the last target";

using Kind = ReactiveTerminalTargetKind;

// One construct that jumps can leave. Only a loop fills the continue and loop blocks; the others
// pass default ids there, which are not read because the type is tested first.
struct ControlFlowTarget {
  enum class Type : uint8_t { If, Switch, Case, Loop };
  Type type = Type::If;
  uint32_t schedule_id = 0;
  BlockId block{};  // the break target; for a loop its fallthrough
  BlockId continue_block{};
  BlockId loop_block{};
  // Whether this loop was the one to flag its loop block. If the block carried the flag already,
  // popping this target must leave that flag alone.
  bool owns_loop = false;
};

// Where a jump goes and how it has to be written. The block is the id that the target statement
// carries as its label, for a continue as well as for a break.
struct Target {
  BlockId block{};
  Kind kind = Kind::Implicit;
};

// A value read out of one or more blocks. `block` is where the reading ended, which can be a later
// block than the one it began in; `value_test` looks at that block's terminal to find the branch.
struct ValueBlockResult {
  BlockId block{};
  Place place{};
  ReactiveValue value{};
  InstructionId id{};
};

// The value of a whole logical, ternary, optional or sequence terminal, with the block where the
// code after it goes on.
struct ValueTerminalResult {
  Place place{};
  ReactiveValue value{};
  BlockId fallthrough{};
  InstructionId id{};
};

// Both members may be empty: that is a success with nothing to give, such as a fallthrough not
// kept or a break left out. Callers therefore test `error` first and `value` second.
template <typename T>
struct OrError {
  std::optional<T> value;
  Status error;
};

// The schedule ids a terminal pushed, to pop them again.
using ScheduleIds = absl::InlinedVector<uint32_t, 4>;

// A run of instruction indices mapped by `F`, as a range whose items are
// made as they are read: a list extended by it makes each item in its slot.
template <typename F>
class MappedIndices {
 public:
  using Item = decltype(std::declval<F&>()(InstructionIndex{}));
  class Iterator {
   public:
    using iterator_concept = std::input_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const InstructionIndex* at, F* map) : at_(at), map_(map) {}
    // Each read calls the map anew and makes another item, so reading the same position twice
    // would copy the instruction twice.
    Item operator*() const { return (*map_)(*at_); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    void operator++(int) { ++at_; }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const InstructionIndex* at_ = nullptr;
    F* map_ = nullptr;
  };

  // Keeps a pointer to `map`, which must outlive the range. The callers hold it in a local and use
  // the range up within one statement.
  MappedIndices(const InstructionIndex* first, size_t count, F& map)
      : first_(first), count_(count), map_(&map) {}
  Iterator begin() const { return Iterator(first_, map_); }
  Iterator end() const { return Iterator(first_ + count_, map_); }
  size_t size() const { return count_; }

 private:
  const InstructionIndex* first_;
  size_t count_;
  F* map_;
};

// What the build knows of a block, as bits.
enum BlockFlag : uint8_t {
  // Of these bits only `kScheduled` is ever cleared again; the other three hold until the build
  // ends.
  kEmitted = 1,
  kScopeFallthrough = 2,
  kScheduled = 4,
  kCatchHandler = 8,
};

class Builder {
 public:
  Builder(const HIRFunction& fn, Environment& env) : fn_(fn), env_(env), arena_(*env.arena) {}

  // Appends the statements of `start` and of the blocks it falls through to. Fallthroughs are
  // followed by the loop and only nested parts recurse, so the stack depth grows with the nesting
  // of the code and not with its length.
  Status traverse_block(BlockId start, ReactiveBlock& out) {
    // Deeply nested input could use up the stack, so the same call starts over on a fresh segment.
    // Nothing has been flagged or appended at this point, so starting over repeats no work.
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return traverse_block(start, out); });
    }
    std::optional<BlockId> next = start;
    while (next) {
      const BlockId b = *next;
      next.reset();
      const BasicBlock& block = fn_.body.blocks[b];
      // Each block may be emitted once. A second visit would copy its statements into another
      // place, so it ends the build with an error.
      if (!set_flag(b, kEmitted)) return invariant_block_already_emitted(b.index());
      // Room for the block's statements and its terminal's, and for those
      // of the blocks it falls through to.
      const size_t needed = size_t{block.instructions.len()} + 1;
      if (out.capacity() - out.len() < needed) out.reserve(std::max(needed, chain_size(b)));
      auto copy = [this](InstructionIndex index) { return copy_statement(fn_.instruction(index)); };
      out.extend(MappedIndices(block.instructions.data(), block.instructions.len(), copy));
      // Read in place: the statements take the terminal's places by value
      // and never its lists, and the build changes no block.
      ScheduleIds ids;
      // An error returns with targets still on the stack. That does no harm, because the whole
      // build is given up with it.
      VAVUV_BUILD_TRY(terminal_statement(block.terminal, out, ids, next));
    }
    return std::nullopt;
  }

 private:
  // --- Statements

  // The instruction's copy, made where the caller's list stores it (a list
  // extended by a range of these makes each item in its slot): instructions
  // are large, and a default one pushed and then filled is zeroed on the
  // stack and moved whole first.
  // The nested values are made in their alternatives' storage too: a value
  // returned into a temporary and moved in is read back wide right after
  // its narrow stores, which stalls.
  ReactiveInstruction copy_instruction(const Instruction& instruction) {
    return ReactiveInstruction{instruction.loc, instruction.lvalue, copy_value(instruction.value),
                               instruction.id};
  }
  ReactiveStatement copy_statement(const Instruction& instruction) {
    return ReactiveStatement{decltype(ReactiveStatement::data)(
        std::in_place_index<0>, MadeInPlace{[&] { return copy_instruction(instruction); }})};
  }
  ReactiveValue copy_value(const InstructionValue& value) {
    // One bit for each alternative of the variant, so the index must stay below 64 for the shift
    // to be valid.
    value_kinds_ |= uint64_t{1} << value.index();
    return ReactiveValue{decltype(ReactiveValue::data)(
        std::in_place_index<0>, MadeInPlace{[&] { return clone_in(value, arena_); }})};
  }

 public:
  // A bit per kind of value copied.
  uint64_t copied_kinds() const { return value_kinds_; }
  // Whether some statement got a label or is a label statement.
  bool made_labels() const { return labels_; }

 private:
  // About the statements of `start` and the blocks it falls through to, up
  // to a bound (a longer run walks again where this estimate ends): the
  // list of a run of blocks grows once, not once per block, each growth
  // copying every statement before it. The walk stops where the traversal
  // will: at a block scheduled or emitted already.
  size_t chain_size(BlockId start) const {
    constexpr int kChainWalk = 64;
    size_t total = 0;
    std::optional<BlockId> b = start;
    for (int walked = 0; b && walked < kChainWalk; ++walked) {
      const BasicBlock& block = fn_.body.blocks[*b];
      // The extra one is for the terminal's statement. A block of 3 instructions ending in a label
      // whose body starts with 2 more counts 3 + 1 + 2 = 6.
      total += size_t{block.instructions.len()} + 1;
      // A label nothing targets gives its statements to this list once the
      // unused labels are pruned: room for the first block of them.
      if (const auto* label = std::get_if<LabelTerminal>(&block.terminal.data)) {
        total += fn_.body.blocks[label->block].instructions.len();
      }
      b = terminal_fallthrough(block.terminal);
      // `start` itself is not tested, since `traverse_block` has flagged it as emitted before
      // asking for this estimate.
      if (b && (is_scheduled(*b) || has_flag(*b, kEmitted))) break;
    }
    return total;
  }

  static Span span_of(const Terminal& terminal) {
    return terminal.loc ? *terminal.loc : Span(0, 0);
  }

  // `label` is the fallthrough's id, the same id that breaks and continues to this statement
  // carry, so jumps and labels match by block. The statement is allocated in the arena and the
  // list holds a pointer to it.
  void append(ReactiveBlock& out, const Terminal& terminal, ReactiveTerminal data,
              std::optional<BlockId> label) {
    labels_ = labels_ || label.has_value() || std::holds_alternative<ReactiveLabelTerminal>(data);
    ReactiveTerminalStatement* statement = arena_.alloc<ReactiveTerminalStatement>(
        ReactiveTerminalStatement{data, std::nullopt, span_of(terminal)});
    if (label) statement->label = ReactiveLabel{*label, false};
    out.push(ReactiveStatement{statement});
  }

  ReactiveBlock new_block() { return ReactiveBlock(arena_); }

  // A fallthrough that ends in `Unreachable` is one that control does not get to. The callers then
  // neither schedule nor follow it, and the statement gets no label.
  bool reachable(BlockId b) const {
    return fn_.body.blocks[b].terminal.kind() != TerminalKind::Unreachable;
  }
  // A catch handler counts as scheduled although it has no entry on the target stack, so code that
  // falls through towards it stops there instead of taking it in.
  bool is_scheduled(BlockId b) const { return (flags(b) & (kScheduled | kCatchHandler)) != 0; }
  uint8_t flags(BlockId b) const {
    const uint8_t* entry = flags_.find(b.index());
    return entry != nullptr ? *entry : 0;
  }
  bool has_flag(BlockId b, BlockFlag flag) const { return (flags(b) & flag) != 0; }
  // Sets `flag`; answers whether it was clear.
  bool set_flag(BlockId b, BlockFlag flag) {
    if (has_flag(b, flag)) return false;
    flags_.at(b.index()) |= flag;
    return true;
  }
  void clear_flag(BlockId b, BlockFlag flag) {
    if (has_flag(b, flag)) flags_.at(b.index()) &= uint8_t(~flag);
  }

  // Schedules `fallthrough` when `keep` holds; answers the label it becomes.
  OrError<BlockId> keep_fallthrough(BlockId fallthrough, bool keep, std::string_view type,
                                    ScheduleIds& ids) {
    // Not keeping is no error: the statement gets no label and the list ends after it. When the
    // block is scheduled already, the construct that scheduled it is the one to go on with it.
    if (!keep) return {};
    if (Status error = schedule(fallthrough, type, ids)) return {std::nullopt, std::move(error)};
    return {fallthrough, std::nullopt};
  }

  // Appends at most one statement for the terminal and sets `next` to the block where the same
  // list goes on, leaving it empty when the list ends here. The nested cases keep one order:
  // schedule the fallthrough, build the parts, unschedule, append, set `next`. The fallthrough
  // must be scheduled while the parts are built, or their breaks to it would find no target.
  Status terminal_statement(const Terminal& terminal, ReactiveBlock& out, ScheduleIds& ids,
                            std::optional<BlockId>& next) {
    const InstructionId id = terminal.id;
    switch (terminal.kind()) {
      case TerminalKind::Unreachable:
        return std::nullopt;
      case TerminalKind::Return: {
        const auto& t = std::get<ReturnTerminal>(terminal.data);
        append(out, terminal, ReactiveReturnTerminal{t.value, id}, std::nullopt);
        return std::nullopt;
      }
      case TerminalKind::Throw: {
        const auto& t = std::get<ThrowTerminal>(terminal.data);
        append(out, terminal, ReactiveThrowTerminal{t.value, id}, std::nullopt);
        return std::nullopt;
      }
      case TerminalKind::Goto: {
        const auto& t = std::get<GotoTerminal>(terminal.data);
        if (t.variant == GotoVariant::Break) {
          OrError<ReactiveTerminal> made = visit_break(t.block, id);
          if (made.error) return std::move(made.error);
          // Without a value the break is implied by the end of the list, and nothing is written.
          if (made.value) append(out, terminal, *made.value, std::nullopt);
        } else if (t.variant == GotoVariant::Continue) {
          OrError<ReactiveTerminal> made = visit_continue(t.block, id);
          if (made.error) return std::move(made.error);
          // Read without a test, because `visit_continue` gives either an error or a value.
          append(out, terminal, *made.value, std::nullopt);
        }
        return std::nullopt;
      }
      case TerminalKind::If:
        return if_statement(terminal, std::get<IfTerminal>(terminal.data), out, ids, next);
      case TerminalKind::Branch:
        return branch_statement(terminal, std::get<BranchTerminal>(terminal.data), out);
      case TerminalKind::Switch:
        return switch_statement(terminal, std::get<SwitchTerminal>(terminal.data), out, ids, next);
      case TerminalKind::DoWhile:
      case TerminalKind::While:
      case TerminalKind::For:
      case TerminalKind::ForOf:
      case TerminalKind::ForIn:
        return loop_statement(terminal, out, ids, next);
      case TerminalKind::Logical:
      case TerminalKind::Ternary:
      case TerminalKind::Optional:
      case TerminalKind::Sequence: {
        const BlockId fallthrough = *terminal_fallthrough(terminal);
        OrError<BlockId> kept =
            keep_fallthrough(fallthrough, !is_scheduled(fallthrough), "if", ids);
        if (kept.error) return std::move(kept.error);
        OrError<ValueTerminalResult> result = visit_value_block_terminal(terminal);
        if (result.error) return std::move(result.error);
        unschedule(ids);
        // The whole expression becomes one instruction: for `a && b` a single logical value stored
        // to the result's place, where the graph had several blocks.
        out.push(make_instruction_statement(ReactiveInstruction{
            terminal.loc, result.value->place, result.value->value, result.value->id}));
        next = kept.value;
        return std::nullopt;
      }
      case TerminalKind::Label: {
        const auto& t = std::get<LabelTerminal>(terminal.data);
        // For `lbl: { if (p) { break lbl; } f(); } g();` with the body in bb2 and `g()` in bb1,
        // bb1 is scheduled, bb2 is built as the nested block, the statement gets the label bb1,
        // and the list goes on with bb1.
        OrError<BlockId> kept = keep_fallthrough(
            t.fallthrough, reachable(t.fallthrough) && !is_scheduled(t.fallthrough), "if", ids);
        if (kept.error) return std::move(kept.error);
        if (is_scheduled(t.block)) return invariant_label_block_already_scheduled();
        ReactiveBlock block = new_block();
        VAVUV_BUILD_TRY(traverse_block(t.block, block));
        unschedule(ids);
        append(out, terminal, ReactiveLabelTerminal{t.block_loc, block, id}, kept.value);
        next = kept.value;
        return std::nullopt;
      }
      case TerminalKind::MaybeThrow: {
        const auto& t = std::get<MaybeThrowTerminal>(terminal.data);
        // The continuation joins the current list, so a possible throw leaves no statement of its
        // own. The handler is reached through the `Try` that names it.
        if (!is_scheduled(t.continuation)) next = t.continuation;
        return std::nullopt;
      }
      case TerminalKind::Try: {
        const auto& t = std::get<TryTerminal>(terminal.data);
        OrError<BlockId> kept = keep_fallthrough(
            t.fallthrough, reachable(t.fallthrough) && !is_scheduled(t.fallthrough), "if", ids);
        if (kept.error) return std::move(kept.error);
        // Must come before the try block is built, so that no code inside it runs on into the
        // handler. The handler is then built by a direct call, which does not ask whether the
        // block is scheduled.
        set_flag(t.handler, kCatchHandler);
        ReactiveBlock block = new_block();
        VAVUV_BUILD_TRY(traverse_block(t.block, block));
        ReactiveBlock handler = new_block();
        VAVUV_BUILD_TRY(traverse_block(t.handler, handler));
        unschedule(ids);
        append(
            out, terminal,
            ReactiveTryTerminal{t.block_loc, t.handler_loc, t.handler_binding, block, handler, id},
            kept.value);
        next = kept.value;
        return std::nullopt;
      }
      case TerminalKind::Scope:
      case TerminalKind::PrunedScope: {
        const bool pruned = terminal.kind() == TerminalKind::PrunedScope;
        const BlockId body = pruned ? std::get<PrunedScopeTerminal>(terminal.data).block
                                    : std::get<ScopeTerminal>(terminal.data).block;
        const BlockId fallthrough = pruned
                                        ? std::get<PrunedScopeTerminal>(terminal.data).fallthrough
                                        : std::get<ScopeTerminal>(terminal.data).fallthrough;
        const ReactiveScopeId scope = pruned ? std::get<PrunedScopeTerminal>(terminal.data).scope
                                             : std::get<ScopeTerminal>(terminal.data).scope;
        OrError<BlockId> kept =
            keep_fallthrough(fallthrough, !is_scheduled(fallthrough), "if", ids);
        if (kept.error) return std::move(kept.error);
        // Lets `visit_break` drop the jumps that end the scope's body. Set only when this scope
        // scheduled the block: if an outer construct owns it, breaks to it must still be written.
        if (kept.value) set_flag(fallthrough, kScopeFallthrough);
        if (is_scheduled(body)) return invariant_scope_block_already_scheduled();
        ReactiveBlock block = new_block();
        VAVUV_BUILD_TRY(traverse_block(body, block));
        unschedule(ids);
        out.push(pruned ? make_pruned_scope_statement(block, scope, arena_)
                        : make_scope_statement(block, scope, arena_));
        next = kept.value;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  Status if_statement(const Terminal& terminal, const IfTerminal& t, ReactiveBlock& out,
                      ScheduleIds& ids, std::optional<BlockId>& next) {
    OrError<BlockId> kept = keep_fallthrough(
        t.fallthrough, reachable(t.fallthrough) && !is_scheduled(t.fallthrough), "if", ids);
    if (kept.error) return std::move(kept.error);
    // An alternate equal to the fallthrough means there is no else part. With `alternate=bb3
    // fallthrough=bb3`, bb3 follows the statement as its `next` and is not nested in it.
    const bool has_alternate = t.alternate != t.fallthrough;
    if (is_scheduled(t.consequent)) {
      return invariant_if_consequent_already_scheduled(t.consequent.index());
    }
    ReactiveBlock consequent = new_block();
    VAVUV_BUILD_TRY(traverse_block(t.consequent, consequent));
    std::optional<ReactiveBlock> alternate;
    if (has_alternate) {
      if (is_scheduled(t.alternate)) {
        return invariant_if_alternate_already_scheduled(t.alternate.index());
      }
      alternate = new_block();
      VAVUV_BUILD_TRY(traverse_block(t.alternate, *alternate));
    }
    unschedule(ids);
    append(out, terminal,
           ReactiveIfTerminal{t.test, t.consequent_loc, t.alternate_loc, consequent, alternate,
                              terminal.id},
           kept.value);
    next = kept.value;
    return std::nullopt;
  }

  // A branch has no fallthrough of its own, so nothing is scheduled and `next` stays empty: both
  // arms are nested and the list ends here. A consequent that is scheduled already becomes a break
  // to it; for the alternate that is an error.
  Status branch_statement(const Terminal& terminal, const BranchTerminal& t, ReactiveBlock& out) {
    ReactiveBlock consequent = new_block();
    if (is_scheduled(t.consequent)) {
      OrError<ReactiveTerminal> made = visit_break(t.consequent, terminal.id);
      if (made.error) return std::move(made.error);
      if (made.value) {
        consequent.push(make_terminal_statement(
            ReactiveTerminalStatement{*made.value, std::nullopt, span_of(terminal)}, arena_));
      }
    } else {
      VAVUV_BUILD_TRY(traverse_block(t.consequent, consequent));
    }
    if (is_scheduled(t.alternate)) return invariant_branch_alternate_already_scheduled();
    ReactiveBlock alternate = new_block();
    VAVUV_BUILD_TRY(traverse_block(t.alternate, alternate));
    append(
        out, terminal,
        ReactiveIfTerminal{t.test, std::nullopt, std::nullopt, consequent, alternate, terminal.id},
        std::nullopt);
    return std::nullopt;
  }

  Status switch_statement(const Terminal& terminal, const SwitchTerminal& t, ReactiveBlock& out,
                          ScheduleIds& ids, std::optional<BlockId>& next) {
    OrError<BlockId> kept = keep_fallthrough(
        t.fallthrough, reachable(t.fallthrough) && !is_scheduled(t.fallthrough), "switch", ids);
    if (kept.error) return std::move(kept.error);
    // Built from the last case back, so that each case falls through to the
    // one after it as the innermost target.
    ArenaVec<ReactiveSwitchCase> cases(arena_);
    // The test reads `i` before lowering it, so the loop runs from the last index down to 0 and
    // not at all for an empty switch.
    for (uint32_t i = t.cases.len(); i-- > 0;) {
      const SwitchCase& c = t.cases[i];
      if (is_scheduled(c.block)) {
        // A case that leads straight to the fallthrough has no body and is left out. Any other
        // scheduled block here would have to be emitted twice, which is an error.
        if (c.block != t.fallthrough) return invariant_switch_case_already_scheduled();
        continue;
      }
      ReactiveBlock block = new_block();
      VAVUV_BUILD_TRY(traverse_block(c.block, block));
      // Scheduled only after its own body is built. For cases A, B and C, C is on top of the stack
      // while B is built, so when B runs on into C the jump is implicit.
      VAVUV_BUILD_TRY(schedule(c.block, "case", ids));
      cases.push(ReactiveSwitchCase{c.loc, c.test, block});
    }
    // Restores source order. With three cases the first and the last change places and the middle
    // one stays; with none or one the loop does not start.
    for (uint32_t i = 0, j = cases.len(); i + 1 < j; ++i, --j) std::swap(cases[i], cases[j - 1]);
    unschedule(ids);
    append(out, terminal, ReactiveSwitchTerminal{t.test, cases, terminal.id}, kept.value);
    next = kept.value;
    return std::nullopt;
  }

  Status loop_statement(const Terminal& terminal, ReactiveBlock& out, ScheduleIds& ids,
                        std::optional<BlockId>& next) {
    const InstructionId id = terminal.id;
    const std::optional<Span> loc = terminal.loc;
    const TerminalKind kind = terminal.kind();
    // The continue block is where `continue` leads: the test of a `while` or `do-while`, the
    // update of a `for` or its test when there is no update, and the init block of a `for-of` or
    // `for-in`.
    BlockId loop{}, fallthrough{}, continue_block{};
    switch (kind) {
      case TerminalKind::DoWhile: {
        const auto& t = std::get<DoWhileTerminal>(terminal.data);
        loop = t.loop, fallthrough = t.fallthrough, continue_block = t.test;
        break;
      }
      case TerminalKind::While: {
        const auto& t = std::get<WhileTerminal>(terminal.data);
        loop = t.loop, fallthrough = t.fallthrough, continue_block = t.test;
        break;
      }
      case TerminalKind::For: {
        const auto& t = std::get<ForTerminal>(terminal.data);
        loop = t.loop, fallthrough = t.fallthrough, continue_block = t.update.value_or(t.test);
        break;
      }
      case TerminalKind::ForOf: {
        const auto& t = std::get<ForOfTerminal>(terminal.data);
        loop = t.loop, fallthrough = t.fallthrough, continue_block = t.init;
        break;
      }
      // Only `ForIn` is left: `terminal_statement` calls this for the five loop kinds alone, and
      // the other four have their cases above.
      default: {
        const auto& t = std::get<ForInTerminal>(terminal.data);
        loop = t.loop, fallthrough = t.fallthrough, continue_block = t.init;
        break;
      }
    }
    // Both answers must be taken before `schedule_loop`, which flags the loop block and the
    // fallthrough; asked later, they would always find them scheduled.
    const bool usable = !is_scheduled(loop) && loop != fallthrough;
    // Only `while` drops an unreachable fallthrough; the other loops keep it.
    const bool keep =
        !is_scheduled(fallthrough) && (kind != TerminalKind::While || reachable(fallthrough));
    const std::optional<BlockId> label = keep ? std::optional<BlockId>(fallthrough) : std::nullopt;
    // The fallthrough is passed even when it is not kept, so that breaks in the body still find
    // this loop as their target.
    VAVUV_BUILD_TRY(schedule_loop(fallthrough, continue_block, loop, ids));

    // The error is passed as a function and made only when the body cannot be built, so each loop
    // kind reports its own message.
    auto body = [&](NuvDiagnostic (*not_usable)(), ReactiveBlock& block) -> Status {
      if (!usable) return not_usable();
      return traverse_block(loop, block);
    };
    auto value_of = [&](BlockId b) -> OrError<ValueBlockResult> {
      return visit_value_block(b, loc, std::nullopt);
    };
    ReactiveBlock block = new_block();
    ReactiveTerminal data;
    switch (kind) {
      case TerminalKind::DoWhile: {
        const auto& t = std::get<DoWhileTerminal>(terminal.data);
        // A `do-while` builds its body before its test, in the order the code runs; the other
        // kinds read their header values first.
        VAVUV_BUILD_TRY(body(invariant_do_while_loop_already_scheduled, block));
        OrError<ValueBlockResult> test = value_of(t.test);
        if (test.error) return std::move(test.error);
        data = ReactiveDoWhileTerminal{t.loop_loc, box_value(test.value->value, arena_), block, id};
        break;
      }
      case TerminalKind::While: {
        const auto& t = std::get<WhileTerminal>(terminal.data);
        OrError<ValueBlockResult> test = value_of(t.test);
        if (test.error) return std::move(test.error);
        VAVUV_BUILD_TRY(body(invariant_while_loop_already_scheduled, block));
        data = ReactiveWhileTerminal{t.loop_loc, box_value(test.value->value, arena_), block, id};
        break;
      }
      case TerminalKind::For: {
        const auto& t = std::get<ForTerminal>(terminal.data);
        OrError<ValueBlockResult> init = value_of(t.init);
        if (init.error) return std::move(init.error);
        OrError<ValueBlockResult> test = value_of(t.test);
        if (test.error) return std::move(test.error);
        // Stays null for a `for` without an update part.
        ReactiveValue* update = nullptr;
        if (t.update) {
          OrError<ValueBlockResult> u = value_of(*t.update);
          if (u.error) return std::move(u.error);
          update = box_value(u.value->value, arena_);
        }
        VAVUV_BUILD_TRY(body(invariant_for_loop_already_scheduled, block));
        // The init is flattened into a list of instructions that ends in `undefined`, as only its
        // effects count. The test is boxed as it is, because its value decides whether the loop
        // goes on.
        ReactiveValue* init_value = box_value(loop_part_value(*init.value, loc), arena_);
        ReactiveValue* test_value = box_value(test.value->value, arena_);
        data = ReactiveForTerminal{t.loop_loc, init_value, test_value, update, block, id};
        break;
      }
      case TerminalKind::ForOf: {
        const auto& t = std::get<ForOfTerminal>(terminal.data);
        OrError<ValueBlockResult> init = value_of(t.init);
        if (init.error) return std::move(init.error);
        ReactiveValue* init_value = box_value(loop_part_value(*init.value, loc), arena_);
        OrError<ValueBlockResult> test = value_of(t.test);
        if (test.error) return std::move(test.error);
        // The test of a `for-of` is flattened like an init, so the instruction that stores its
        // result is kept too.
        ReactiveValue* test_value = box_value(loop_part_value(*test.value, loc), arena_);
        VAVUV_BUILD_TRY(body(invariant_for_of_loop_already_scheduled, block));
        data = ReactiveForOfTerminal{t.loop_loc, t.left_loc, init_value, test_value, block, id};
        break;
      }
      default: {
        const auto& t = std::get<ForInTerminal>(terminal.data);
        OrError<ValueBlockResult> init = value_of(t.init);
        if (init.error) return std::move(init.error);
        ReactiveValue* init_value = box_value(loop_part_value(*init.value, loc), arena_);
        VAVUV_BUILD_TRY(body(invariant_for_in_loop_already_scheduled, block));
        data = ReactiveForInTerminal{t.loop_loc, t.left_loc, init_value, block, id};
        break;
      }
    }
    unschedule(ids);
    append(out, terminal, data, label);
    next = label;
    return std::nullopt;
  }

  // --- Scheduling

  Status schedule(BlockId block, std::string_view type, ScheduleIds& ids) {
    const uint32_t id = next_schedule_id_++;
    // Two targets breaking to the same block would be ambiguous, so a block already flagged is an
    // error. Callers test `is_scheduled` first where that can happen in ordinary code.
    if (!set_flag(block, kScheduled)) return invariant_break_block_already_scheduled(block.index());
    ControlFlowTarget::Type target_type;
    if (type == "if") {
      target_type = ControlFlowTarget::Type::If;
    } else if (type == "switch") {
      target_type = ControlFlowTarget::Type::Switch;
    } else if (type == "case") {
      target_type = ControlFlowTarget::Type::Case;
    } else {
      return invariant_unknown_target_type(type);
    }
    push_target(target_type, id, block, BlockId(), BlockId(), false);
    ids.push_back(id);
    return std::nullopt;
  }

  Status schedule_loop(BlockId fallthrough, BlockId continue_block, BlockId loop,
                       ScheduleIds& ids) {
    const uint32_t id = next_schedule_id_++;
    // The answer is ignored: an outer construct may have scheduled the same fallthrough, as when a
    // loop is the last statement of a labelled block. A continue block must not be shared in this
    // way.
    set_flag(fallthrough, kScheduled);
    if (!set_flag(continue_block, kScheduled)) {
      return invariant_continue_block_already_scheduled(continue_block.index());
    }
    // The loop block may carry the flag already, for instance when it is the continue block
    // flagged just above. This target then does not own it, and clearing the continue block takes
    // the flag away.
    const bool owns_loop = set_flag(loop, kScheduled);
    push_target(ControlFlowTarget::Type::Loop, id, fallthrough, continue_block, loop, owns_loop);
    ids.push_back(id);
    return std::nullopt;
  }

  // Removes the targets of `ids`, innermost first. A loop's blocks leave
  // `scheduled` even when an outer construct scheduled the same block.
  void unschedule(const ScheduleIds& ids) {
    // Walks backwards because targets leave in the reverse of their order: a switch that scheduled
    // 4, 5 and 6 pops 6, 5 and 4. The check fails if a nested construct left a target of its own
    // behind.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      NUV_CHECK(!stack_.empty() && stack_.back().target.schedule_id == *it, kUnscheduleNotLast);
      // A copy, since `pop_target` destroys the entry and the blocks are still needed to clear
      // their flags.
      const ControlFlowTarget target = stack_.back().target;
      pop_target();
      clear_flag(target.block, kScheduled);
      if (target.type == ControlFlowTarget::Type::Loop) {
        clear_flag(target.continue_block, kScheduled);
        if (target.owns_loop) clear_flag(target.loop_block, kScheduled);
      }
    }
  }

  // The stack with an index by block, so that a break or continue finds its
  // target without scanning every target scheduled around it (a switch
  // schedules each of its cases).
  // Each block's innermost entry is kept by block (position + 1, 0 for
  // none); each entry links to the one it hides.
  // The target's fields, written into its entry in place: an entry built
  // aside with narrow stores and copied in is read back wide, which stalls.
  void push_target(ControlFlowTarget::Type type, uint32_t schedule_id, BlockId block,
                   BlockId continue_block, BlockId loop_block, bool owns_loop) {
    const uint32_t at = uint32_t(stack_.size());
    // Read before the table is overwritten. If position 2 breaks to a block that position 0 breaks
    // to as well, the table goes from 1 to 3, and the entry keeps 1 for `pop_target` to put back.
    const uint32_t hidden_break = top(break_entries_, block);
    break_entries_.at(block.index()) = at + 1;
    uint32_t hidden_continue = 0;
    if (type == ControlFlowTarget::Type::Loop) {
      hidden_continue = top(continue_entries_, continue_block);
      continue_entries_.at(continue_block.index()) = at + 1;
      // Positions are added in rising order, so the last one is always the innermost loop, which
      // `loop_inside` relies on.
      loop_entries_.push_back(at);
    }
    Entry& entry = stack_.emplace_back();
    entry.target.type = type;
    entry.target.schedule_id = schedule_id;
    entry.target.block = block;
    entry.target.continue_block = continue_block;
    entry.target.loop_block = loop_block;
    entry.target.owns_loop = owns_loop;
    entry.hidden_break = hidden_break;
    entry.hidden_continue = hidden_continue;
  }
  void pop_target() {
    const Entry& entry = stack_.back();
    const ControlFlowTarget& target = entry.target;
    // Puts the hidden entry back, or 0 if there was none, so the block again finds the target that
    // was innermost before. The entry is read through references, so it has to leave the stack
    // last.
    break_entries_.at(target.block.index()) = entry.hidden_break;
    if (target.type == ControlFlowTarget::Type::Loop) {
      continue_entries_.at(target.continue_block.index()) = entry.hidden_continue;
      loop_entries_.pop_back();
    }
    stack_.pop_back();
  }
  static uint32_t top(const DenseTable<uint32_t>& entries, BlockId block) {
    const uint32_t* entry = entries.find(block.index());
    return entry != nullptr ? *entry : 0;
  }
  // Whether a loop target lies inside the target at `at`.
  bool loop_inside(uint32_t at) const {
    // With loops at positions 1 and 4, a target at 3 has a loop inside it, while the one at 4 has
    // not, since a loop does not count as lying inside itself.
    return !loop_entries_.empty() && loop_entries_.back() > at;
  }

  OrError<Target> break_target(BlockId block) const {
    const uint32_t entry = top(break_entries_, block);
    if (entry == 0) return {std::nullopt, invariant_missing_break_target(block.index())};
    const uint32_t at = entry - 1;
    const ControlFlowTarget& t = stack_[at].target;
    Kind kind;
    if (t.type == ControlFlowTarget::Type::Loop) {
      // A plain break leaves the innermost loop, so a loop further out needs its label. A break
      // from a loop is never implicit, because the end of a loop body goes on with the next round.
      kind = loop_inside(at) ? Kind::Labeled : Kind::Unlabeled;
    } else {
      // Implicit only for the top of the stack, where the end of the nested list leads to the same
      // block. In `lbl: { if (p) { break lbl; } f(); }` the `if` lies above the label, so that
      // break is labelled; the jump after `f()` finds the label on top and is implicit.
      kind = at + 1 == stack_.size() ? Kind::Implicit : Kind::Labeled;
    }
    return {Target{t.block, kind}, std::nullopt};
  }

  OrError<Target> continue_target(BlockId block) const {
    const uint32_t entry = top(continue_entries_, block);
    if (entry == 0) return {std::nullopt, invariant_continue_target_not_scheduled(block.index())};
    const uint32_t at = entry - 1;
    const ControlFlowTarget& t = stack_[at].target;
    Kind kind;
    if (loop_inside(at)) {
      kind = Kind::Labeled;
    } else {
      // With the loop on top the end of the body continues by itself. Inside an `if` in that body,
      // the `if` is on top and the continue must be written, but without a label as long as no
      // other loop lies between.
      kind = at + 1 == stack_.size() ? Kind::Implicit : Kind::Unlabeled;
    }
    // Gives the loop's fallthrough and not the block that continues, because a loop statement
    // carries its fallthrough as its label.
    return {Target{t.block, kind}, std::nullopt};
  }

  // The break statement, none when it is implicit into a scope's fallthrough.
  OrError<ReactiveTerminal> visit_break(BlockId block, InstructionId id) {
    OrError<Target> target = break_target(block);
    if (target.error) return {std::nullopt, std::move(target.error)};
    if (has_flag(target.value->block, kScopeFallthrough)) {
      // A scope cannot be jumped out of from a nested construct: its fallthrough may only be
      // reached by running off the end of its body, so any other kind of break is an error.
      if (target.value->kind != Kind::Implicit) {
        return {std::nullopt, invariant_scope_break_not_implicit()};
      }
      return {};
    }
    return {ReactiveBreakTerminal{target.value->block, id, target.value->kind}, std::nullopt};
  }

  OrError<ReactiveTerminal> visit_continue(BlockId block, InstructionId id) {
    OrError<Target> target = continue_target(block);
    if (target.error) return {std::nullopt, std::move(target.error)};
    return {ReactiveContinueTerminal{target.value->block, id, target.value->kind}, std::nullopt};
  }

  // --- Value blocks

  ReactiveValue* box(ReactiveValue value) { return box_value(value, arena_); }

  // A value evaluated after the given instructions. The span refers to the list's own storage,
  // which lies in the arena, so it outlasts the local list.
  ReactiveValue sequence(ArenaVec<ReactiveInstruction> instructions, ReactiveValue value,
                         InstructionId id) {
    return ReactiveValue{SequenceValue{
        std::span<ReactiveInstruction>(instructions.data(), instructions.len()), box(value), id}};
  }

  // Copies the first `count` instructions of the block; a smaller count lets the caller treat the
  // last one apart.
  ArenaVec<ReactiveInstruction> copies(const BasicBlock& block, uint32_t count) {
    ArenaVec<ReactiveInstruction> list =
        ArenaVec<ReactiveInstruction>::with_capacity_in(count, arena_);
    auto copy = [this](InstructionIndex index) { return copy_instruction(fn_.instruction(index)); };
    list.extend(MappedIndices(block.instructions.data(), count, copy));
    return list;
  }

  // Reads the block's value from its last instruction, so the block must not be empty; each caller
  // tests that before. The instructions before it become a sequence around the value, and a block
  // with just one gives the bare value.
  ValueBlockResult extract_value_block_result(const BasicBlock& source, BlockId block) {
    const uint32_t n = source.instructions.len();
    const Instruction& last = fn_.instruction(source.instructions[n - 1]);
    ValueBlockResult result{block, last.lvalue, copy_value(last.value), last.id};
    if (const auto* store = std::get_if<StoreLocal>(&last.value)) {
      // A store to an unnamed temporary only passes the value on, so it is replaced by a load of
      // what it stores. For `a`, `b` and a store of `b` to a temporary `t`, the result is a
      // sequence of `a` and `b` ending in a load of `b`, with `t` as the place. A store to a named
      // variable is kept.
      if (!env_.tables.identifiers[store->lvalue.place.identifier].name) {
        result.place = store->lvalue.place;
        result.value = ReactiveValue{LoadLocal{store->value, store->value.loc}};
      }
    }
    if (n > 1) result.value = sequence(copies(source, n - 1), result.value, last.id);
    return result;
  }

  OrError<ValueBlockResult> visit_value_block(BlockId v, std::optional<Span> loc,
                                              std::optional<BlockId> fallthrough) {
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return visit_value_block(v, loc, fallthrough); });
    }
    // Coming to the enclosing value's fallthrough means that the arm ended without giving a value.
    if (fallthrough && *fallthrough == v) {
      return {std::nullopt, invariant_value_block_fallthrough_reached(v.index())};
    }
    const BasicBlock& block = fn_.body.blocks[v];
    const bool empty = block.instructions.is_empty();
    const Terminal& terminal = block.terminal;
    switch (terminal.kind()) {
      case TerminalKind::Branch: {
        if (!empty) return {extract_value_block_result(block, v), std::nullopt};
        // An empty block branches on a place set earlier, so the value is just a load of that
        // place.
        const Place test = std::get<BranchTerminal>(terminal.data).test;
        return {ValueBlockResult{v, test, ReactiveValue{LoadLocal{test, test.loc}}, terminal.id},
                std::nullopt};
      }
      case TerminalKind::Goto:
        // With no instruction before the goto there is nothing to take the value from.
        if (empty) {
          return {std::nullopt, invariant_build_reactive_empty_goto_block(v.index(), loc)};
        }
        return {extract_value_block_result(block, v), std::nullopt};
      case TerminalKind::MaybeThrow: {
        const BlockId continuation = std::get<MaybeThrowTerminal>(terminal.data).continuation;
        const BasicBlock& next = fn_.body.blocks[continuation];
        // The continuation only jumps on, and visiting it would end in the empty goto error above,
        // so the value is taken from this block. The result still names the continuation as the
        // block where the value ended.
        if (!empty && next.instructions.is_empty() && next.terminal.kind() == TerminalKind::Goto) {
          return {extract_value_block_result(block, continuation), std::nullopt};
        }
        OrError<ValueBlockResult> inner = visit_value_block(continuation, loc, fallthrough);
        if (inner.error || empty) return inner;
        ValueBlockResult& r = *inner.value;
        // This block's instructions run before the value found further on, so they are wrapped
        // around it.
        r.value = sequence(copies(block, block.instructions.len()), r.value, r.id);
        return inner;
      }
      default: {
        // A value inside a value, such as a logical expression within a ternary. The inner one is
        // built first, then reading goes on at its fallthrough, and the result is a sequence of
        // this block's instructions, the inner value stored to its place, and the rest.
        OrError<ValueTerminalResult> init = visit_value_block_terminal(terminal);
        if (init.error) return {std::nullopt, std::move(init.error)};
        OrError<ValueBlockResult> final_ =
            visit_value_block(init.value->fallthrough, loc, std::nullopt);
        if (final_.error) return final_;
        ArenaVec<ReactiveInstruction> list = copies(block, block.instructions.len());
        list.push(ReactiveInstruction{loc, init.value->place, init.value->value, init.value->id});
        ValueBlockResult& r = *final_.value;
        r.value = sequence(list, r.value, r.id);
        return final_;
      }
    }
  }

  // The test of a logical, ternary or optional value, and the branch that
  // ends its block.
  struct TestPart {
    ValueBlockResult test;
    // Both pointers lead into the function's own blocks, which the build does not change, so they
    // stay valid while the part is in use.
    const Terminal* branch_terminal;
    const BranchTerminal* branch;
  };

  OrError<TestPart> value_test(BlockId test_block, std::optional<Span> loc,
                               std::string_view kind_text) {
    OrError<ValueBlockResult> test = visit_value_block(test_block, loc, std::nullopt);
    if (test.error) return {std::nullopt, std::move(test.error)};
    // Taken from the block where the test ended and not from `test_block`: a test that holds
    // nested values can run through several blocks.
    const Terminal& end = fn_.body.blocks[test.value->block].terminal;
    const auto* branch = std::get_if<BranchTerminal>(&end.data);
    if (branch == nullptr) {
      return {std::nullopt, invariant_expected_branch_terminal(kind_text, uint32_t(end.kind()))};
    }
    return {TestPart{*test.value, &end, branch}, std::nullopt};
  }

  ReactiveInstruction test_instruction(const ValueBlockResult& test, std::optional<Span> loc) {
    return ReactiveInstruction{loc, test.place, test.value, test.id};
  }

  // Builds the expression for one value terminal. The kinds with a test read it first, and its
  // branch leads to the arms. Each arm gets the terminal's fallthrough as the block it must not
  // reach before it has given a value.
  OrError<ValueTerminalResult> visit_value_block_terminal(const Terminal& terminal) {
    const std::optional<Span> loc = terminal.loc;
    switch (terminal.kind()) {
      case TerminalKind::Logical: {
        const auto& t = std::get<LogicalTerminal>(terminal.data);
        OrError<TestPart> test = value_test(t.test, loc, "logical");
        if (test.error) return {std::nullopt, std::move(test.error)};
        OrError<ValueBlockResult> left =
            visit_value_block(test.value->branch->consequent, loc, t.fallthrough);
        if (left.error) return {std::nullopt, std::move(left.error)};
        OrError<ValueBlockResult> right =
            visit_value_block(test.value->branch->alternate, loc, t.fallthrough);
        if (right.error) return {std::nullopt, std::move(right.error)};
        ArenaVec<ReactiveInstruction> first(arena_);
        first.push(test_instruction(test.value->test, loc));
        // The left side holds the test as an instruction in front of its value, so the test's
        // place is set by the time the left value reads it. The result's place comes from the left
        // arm.
        const ReactiveValue left_value = sequence(first, left.value->value, left.value->id);
        return {ValueTerminalResult{
                    left.value->place,
                    ReactiveValue{LogicalValue{box(left_value), box(right.value->value), t.op}},
                    t.fallthrough, terminal.id},
                std::nullopt};
      }
      case TerminalKind::Ternary: {
        const auto& t = std::get<TernaryTerminal>(terminal.data);
        OrError<TestPart> test = value_test(t.test, loc, "ternary");
        if (test.error) return {std::nullopt, std::move(test.error)};
        OrError<ValueBlockResult> consequent =
            visit_value_block(test.value->branch->consequent, loc, t.fallthrough);
        if (consequent.error) return {std::nullopt, std::move(consequent.error)};
        OrError<ValueBlockResult> alternate =
            visit_value_block(test.value->branch->alternate, loc, t.fallthrough);
        if (alternate.error) return {std::nullopt, std::move(alternate.error)};
        // The test goes in as a value of its own here, so it needs no instruction to store it, and
        // the result's place is the consequent's.
        return {ValueTerminalResult{consequent.value->place,
                                    ReactiveValue{TernaryValue{box(test.value->test.value),
                                                               box(consequent.value->value),
                                                               box(alternate.value->value)}},
                                    t.fallthrough, terminal.id},
                std::nullopt};
      }
      case TerminalKind::Optional: {
        const auto& t = std::get<OptionalTerminal>(terminal.data);
        OrError<TestPart> test = value_test(t.test, loc, "optional");
        if (test.error) return {std::nullopt, std::move(test.error)};
        OrError<ValueBlockResult> consequent =
            visit_value_block(test.value->branch->consequent, loc, t.fallthrough);
        if (consequent.error) return {std::nullopt, std::move(consequent.error)};
        ArenaVec<ReactiveInstruction> first(arena_);
        // The test carries the location of its own branch.
        first.push(test_instruction(test.value->test, test.value->branch_terminal->loc));
        // Only the consequent is visited. The branch's alternate, the other way out of the
        // optional, is not read at all.
        const ReactiveValue value = sequence(first, consequent.value->value, consequent.value->id);
        return {ValueTerminalResult{consequent.value->place,
                                    ReactiveValue{OptionalValue{box(value), t.optional}},
                                    t.fallthrough, terminal.id},
                std::nullopt};
      }
      case TerminalKind::Sequence: {
        const auto& t = std::get<SequenceTerminal>(terminal.data);
        OrError<ValueBlockResult> inner = visit_value_block(t.block, loc, t.fallthrough);
        if (inner.error) return {std::nullopt, std::move(inner.error)};
        return {
            ValueTerminalResult{inner.value->place, inner.value->value, t.fallthrough, terminal.id},
            std::nullopt};
      }
      case TerminalKind::Label:
        return {std::nullopt, todo_label_in_value_block()};
      // Both callers handle this kind themselves and do not pass it on, so coming here means the
      // graph is not as expected.
      case TerminalKind::MaybeThrow:
        return {std::nullopt, invariant_maybe_throw_in_value_terminal()};
      default:
        return {std::nullopt, invariant_unsupported_value_block_terminal()};
    }
  }

  // The init of a for, for-of or for-in and the test of a for-of: the
  // instructions of the part's value in order, ending with the one that
  // stores its result, and `undefined` as the value.
  ReactiveValue loop_part_value(const ValueBlockResult& result, std::optional<Span> loc) {
    ArenaVec<ReactiveInstruction> list(arena_);
    ReactiveValue value = result.value;
    // Opens nested sequences one after another: a sequence of `i1` around a sequence of `i2` with
    // the value `v` gives the list `i1`, `i2` and leaves `v`.
    while (const auto* seq = std::get_if<SequenceValue>(&value.data)) {
      for (const ReactiveInstruction& i : seq->instructions) list.push(i);
      value = *seq->value;
    }
    const InstructionValue* v = value.instruction();
    const auto* load = v != nullptr ? std::get_if<LoadLocal>(v) : nullptr;
    // If the value is only a load of the result's own place, the place has been set by the list
    // already, and one more instruction would store it to itself. In all other cases the storing
    // instruction is added.
    if (load == nullptr || load->place.identifier != result.place.identifier) {
      list.push(ReactiveInstruction{loc, result.place, value, result.id});
    }
    return sequence(list, ReactiveValue{Primitive{PrimitiveUndefined{}, loc}}, result.id);
  }

  const HIRFunction& fn_;
  Environment& env_;
  Allocator& arena_;
  NestingBudget budget_;
  uint64_t value_kinds_ = 0;
  bool labels_ = false;
  struct Entry {
    ControlFlowTarget target;
    uint32_t hidden_break = 0;     // the entry breaking to the same block, + 1
    uint32_t hidden_continue = 0;  // the loop continuing at the same block, + 1
  };
  KeptVector<Entry> stack_;  // innermost last
  // Block -> the position + 1 in `stack_` of the innermost target breaking
  // to it, and of the innermost loop continuing at it; the positions of loops.
  DenseTable<uint32_t> break_entries_;
  DenseTable<uint32_t> continue_entries_;
  KeptVector<uint32_t> loop_entries_;
  DenseTable<uint8_t> flags_;
  // Only counts up, so an id is not used again after its target was popped and a stale one cannot
  // match in `unschedule`.
  uint32_t next_schedule_id_ = 0;
};

}  // namespace

std::variant<ReactiveFunction, NuvDiagnostic> build_reactive_function(HIRFunction& fn,
                                                                      Environment& env) {
  // The lists and boxed values are allocated there, and the builder takes a reference to it, so it
  // is checked before anything else.
  NUV_CHECK(env.arena != nullptr, "the environment has an arena");
  ReactiveFunction result;
  result.body = ReactiveBlock(*env.arena);
  Builder builder(fn, env);
  // On error the partly filled result is dropped and only the diagnostic goes back to the caller.
  if (std::optional<NuvDiagnostic> error = builder.traverse_block(fn.body.entry, result.body)) {
    return std::move(*error);
  }
  result.loc = fn.loc;
  if (fn.id) {
    result.name = fn.id->name;
    result.name_loc = fn.id->loc;
  }
  result.name_hint = fn.name_hint;
  result.params = ArenaVec<Param>::from_iter_in(fn.params, *env.arena);
  result.directives = ArenaVec<Directive>::from_iter_in(fn.directives, *env.arena);
  result.generator = fn.generator;
  result.async = fn.async;
  // These two are gathered while statements are copied and appended, so they are complete only
  // after the traversal.
  result.value_kinds = builder.copied_kinds();
  result.may_hold_labels = builder.made_labels();
  return result;
}

}  // namespace nuv::vavuv
