/*
 * Finds optional property chains among the branches of the HIR and records each as one path in
 * `OptionalChainLoads`. `collect_optional_chain_loads` goes over the blocks of a function and of
 * those nested in it, and hands optional terminals not yet seen to `walk_optional_chain`. That
 * walk goes down through the tests to the base of the chain, then back up, where `finish_link`
 * adds one property per level. The levels meet through `optional_temporaries`: a link writes its
 * path under the identifier it stores to, and the next link out looks it up there.
 */
#include "vuz_ovozi_vivevozu/inference/optional_chain_loads.h"

#include <variant>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"

namespace nuv::vavuv {

// Matches by exact shape, so that nothing the path does not cover slips in: one more instruction
// in either arm gives nullopt. The `load` pointer in the result points into `fn`, so use the match
// only while its instructions stay in place.
std::optional<OptionalConsequentMatch> match_optional_consequent(const Terminal& branch,
                                                                 const HIRFunction& fn) {
  const auto* test = std::get_if<BranchTerminal>(&branch.data);
  if (test == nullptr) return std::nullopt;
  const BasicBlock* consequent = fn.body.blocks.get(test->consequent);
  if (consequent == nullptr || consequent->instructions.len() != 2) return std::nullopt;
  const Instruction& load_instr = fn.instruction(consequent->instructions[0]);
  const Instruction& store_instr = fn.instruction(consequent->instructions[1]);
  const auto* load = std::get_if<PropertyLoad>(&load_instr.value);
  // The property must be read from the very value the branch tested; a load from another object
  // would not extend the tested path.
  if (load == nullptr || load->object.identifier != test->test.identifier) return std::nullopt;
  const auto* store = std::get_if<StoreLocal>(&store_instr.value);
  if (store == nullptr || store->value.identifier != load_instr.lvalue.identifier) {
    return std::nullopt;
  }
  const auto* jump = std::get_if<GotoTerminal>(&consequent->terminal.data);
  if (jump == nullptr || jump->variant != GotoVariant::Break) return std::nullopt;
  const BasicBlock* alternate = fn.body.blocks.get(test->alternate);
  if (alternate == nullptr || alternate->instructions.len() != 2) return std::nullopt;
  if (!std::holds_alternative<Primitive>(fn.instruction(alternate->instructions[0]).value) ||
      !std::holds_alternative<StoreLocal>(fn.instruction(alternate->instructions[1]).value)) {
    return std::nullopt;
  }
  OptionalConsequentMatch match;
  match.load = load;
  match.consequent = store->lvalue.place.identifier;
  match.property_load = load_instr.lvalue.identifier;
  match.store_lvalue = store_instr.lvalue.identifier;
  match.goto_target = jump->block;
  return match;
}

namespace {

// One optional block of a chain whose test is itself an optional: F is the
// block at the inner optional's fallthrough, whose branch tests its value.
struct PendingOptional {
  BlockId block{};
  // Where the enclosing link's branch goes on a nullish value; for the outermost link it is what
  // the caller passed, possibly none.
  std::optional<BlockId> outer_alternate{};
  BlockId fallthrough{};
};

// The last steps shared by both shapes of a chain link: the consequent must
// load from the test into the chain's temporary and join at the optional's
// fallthrough.
std::optional<IdentifierId> finish_link(const BasicBlock& optional_block,
                                        const OptionalTerminal& optional,
                                        const ReactiveScopeDependency& base, BlockId test_block,
                                        const Terminal& test,
                                        std::optional<BlockId> outer_alternate,
                                        const HIRFunction& fn, Allocator& arena,
                                        OptionalChainLoads& loads) {
  const auto& branch = std::get<BranchTerminal>(test.data);
  // When this link bails out to the same alternate as the enclosing one, its block must hold the
  // terminal alone: instructions before it would be work that the path leaves out.
  if (outer_alternate && branch.alternate == *outer_alternate &&
      !optional_block.instructions.empty()) {
    return std::nullopt;
  }
  // Leaves room for the step pushed below, so a path never grows past `kMaxPathSteps`.
  if (base.path.len() >= kMaxPathSteps) return std::nullopt;
  const std::optional<OptionalConsequentMatch> match = match_optional_consequent(test, fn);
  if (!match || match->goto_target != optional.fallthrough) return std::nullopt;
  ReactiveScopeDependency load;
  load.identifier = base.identifier;
  load.reactive = base.reactive;
  load.path = ArenaVec<DependencyPathEntry>::with_capacity_in(base.path.len() + 1, arena);
  for (const DependencyPathEntry& step : base.path) load.path.push(step);
  load.path.push(property_load_step(*match->load, optional.optional, arena));
  load.loc = match->load->loc;
  // Written only after every check of this link has passed, so a link that fails leaves no marks.
  // Links further in that already matched keep theirs, even if an outer one fails later.
  loads.consumed_by_optional.insert(DeferredKey::instruction(match->store_lvalue));
  loads.consumed_by_optional.insert(DeferredKey::terminal(test_block));
  // The stored temporary and the load's own result hold the same value, so both stand for the same
  // path.
  loads.optional_temporaries.set(match->consequent, load);
  loads.optional_temporaries.set(match->property_load, load);
  return match->consequent;
}

// The base of a chain: a local and the plain loads from it, ending in the
// branch on the last one.
std::optional<ReactiveScopeDependency> chain_base(const BasicBlock& test_block,
                                                  const HIRFunction& fn, Allocator& arena) {
  // The first instruction is the local and adds no step: n instructions give n - 1 steps, so at
  // the limit `finish_link` can still add one.
  if (test_block.instructions.empty() || test_block.instructions.len() > kMaxPathSteps) {
    return std::nullopt;
  }
  const Instruction& first = fn.instruction(test_block.instructions[0]);
  const auto* local = std::get_if<LoadLocal>(&first.value);
  if (local == nullptr) return std::nullopt;
  ReactiveScopeDependency base;
  base.identifier = local->place.identifier;
  base.reactive = local->place.reactive;
  base.loc = local->place.loc;
  base.path = ArenaVec<DependencyPathEntry>(arena);
  IdentifierId previous = first.lvalue.identifier;
  for (uint32_t i = 1; i < test_block.instructions.len(); ++i) {
    const Instruction& instr = fn.instruction(test_block.instructions[i]);
    const auto* load = std::get_if<PropertyLoad>(&instr.value);
    // Each load must read the result of the instruction just before it. For `a.b?.c` the block
    // loads `a`, then `b` from it, and the base is `a.b` with a plain step.
    if (load == nullptr || load->object.identifier != previous) return std::nullopt;
    base.path.push(property_load_step(*load, false, arena));
    previous = instr.lvalue.identifier;
  }
  const auto& branch = std::get<BranchTerminal>(test_block.terminal.data);
  // The branch must test the last value loaded, or the base would not be what the chain depends on
  // being non-null.
  if (branch.test.identifier != previous) return std::nullopt;
  return base;
}

}  // namespace

// For `a?.b.c` the outer optional (`.c`) is put on `pending` and the inner one (`?.b`) is reached
// next. Its test block gives the base `a`, `finish_link` makes `a?.b`, and the way back up makes
// `a?.b.c`.
std::optional<IdentifierId> walk_optional_chain(BlockId optional, const HIRFunction& fn,
                                                const Environment& env, OptionalChainLoads& loads,
                                                std::optional<BlockId> outer_alternate) {
  NUV_CHECK(env.arena != nullptr, kUnwrapNone);
  Allocator& arena = *env.arena;
  // Down the chain to its base, keeping each link whose test is an inner
  // optional; then back up, each link building on the one inside it.
  // Chains rarely nest deeper than this: no heap for the usual ones.
  absl::InlinedVector<PendingOptional, 4> pending;
  std::optional<IdentifierId> result;
  BlockId current = optional;
  std::optional<BlockId> current_alternate = outer_alternate;
  for (;;) {
    // Marked before any check, so that an inner optional reached here is not later walked again as
    // the start of its own chain, even if matching fails.
    loads.seen_optionals.insert(current.index());
    if (fn.body.blocks.is_empty()) break;
    const BasicBlock* block = fn.body.blocks.get(current);
    if (block == nullptr) break;
    const auto* terminal = std::get_if<OptionalTerminal>(&block->terminal.data);
    if (terminal == nullptr) break;
    const BasicBlock* test = fn.body.blocks.get(terminal->test);
    if (test == nullptr) break;
    if (std::holds_alternative<BranchTerminal>(test->terminal.data)) {
      // A plain step is accepted only around an inner optional; one whose test is directly a
      // branch ends the walk without a result.
      if (!terminal->optional) break;
      std::optional<ReactiveScopeDependency> base = chain_base(*test, fn, arena);
      if (!base) break;
      result = finish_link(*block, *terminal, *base, test->id, test->terminal, current_alternate,
                           fn, arena, loads);
      break;
    }
    const auto* inner = std::get_if<OptionalTerminal>(&test->terminal.data);
    if (inner == nullptr) break;
    const BasicBlock* fallthrough = fn.body.blocks.get(inner->fallthrough);
    if (fallthrough == nullptr) break;
    const auto* branch = std::get_if<BranchTerminal>(&fallthrough->terminal.data);
    if (branch == nullptr) break;
    pending.push_back(PendingOptional{current, current_alternate, fallthrough->id});
    current = test->id;
    // The next optional in is the test of this one, so its outer alternate is that of the branch
    // testing its value.
    current_alternate = branch->alternate;
  }
  while (!pending.empty()) {
    const PendingOptional link = pending.back();
    pending.pop_back();
    // Once a link has failed, the rest are only popped: the chain as a whole has no result.
    if (!result) continue;
    // The unchecked lookups and `std::get` calls here rely on the way down, which pushed a link
    // only after checking these blocks and terminals.
    const BasicBlock& block = fn.body.blocks[link.block];
    const auto& terminal = std::get<OptionalTerminal>(block.terminal.data);
    const BasicBlock& fallthrough = fn.body.blocks[link.fallthrough];
    const auto& branch = std::get<BranchTerminal>(fallthrough.terminal.data);
    const ReactiveScopeDependency* inner = loads.optional_temporaries.find(*result);
    // The value made by the inner link must be the one this link's branch tests; otherwise the two
    // do not form one chain.
    if (*result != branch.test.identifier || inner == nullptr) {
      result.reset();
      continue;
    }
    // Copied out of the table, because `finish_link` writes to the same table while `inner` points
    // into it.
    const ReactiveScopeDependency base = *inner;
    if (!terminal.optional) {
      // A plain step after an optional part: inside this block the inner
      // chain's value was just tested, so it is non-null here.
      ReactiveScopeDependency copy = base;
      copy.path = ArenaVec<DependencyPathEntry>::from_iter_in(base.path, arena);
      loads.non_null_at_block.insert_or_assign(link.block.index(), copy);
    }
    result = finish_link(block, terminal, base, fallthrough.id, fallthrough.terminal,
                         link.outer_alternate, fn, arena, loads);
  }
  return result;
}

namespace {

// One `loads` serves the function and those nested in it. Its keys hold a block or identifier
// index but no function, so the indices must not repeat between these functions.
struct OptionalWalk {
  const Environment& env;
  OptionalChainLoads& loads;
  NestingBudget budget{};

  void walk(const HIRFunction& fn) {
    for (const auto& [block_id, block] : fn.body.blocks) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        std::optional<FunctionId> lowered;
        if (const auto* f = std::get_if<FunctionExpression>(&instr.value)) lowered = f->lowered_func;
        if (const auto* m = std::get_if<ObjectMethod>(&instr.value)) lowered = m->lowered_func;
        // An index past the function table is passed over instead of being looked up.
        if (lowered && lowered->index() < env.tables.functions.size()) {
          const HIRFunction& inner = env.tables.functions[*lowered];
          // Nested functions are walked by recursion, each level going through the one shared
          // `budget`.
          budget.run([&] { walk(inner); });
        }
      }
      if (std::holds_alternative<OptionalTerminal>(block.terminal.data) &&
          !loads.seen_optionals.contains(block_id.index())) {
        walk_optional_chain(block_id, fn, env, loads, std::nullopt);
      }
    }
  }
};

}  // namespace

// Adds to `loads` without clearing it, so reset it before a new run: a block index left in
// `seen_optionals` would make the walk skip that block.
void collect_optional_chain_loads(const HIRFunction& fn, const Environment& env,
                                  OptionalChainLoads& loads) {
  OptionalWalk walk{env, loads};
  walk.walk(fn);
}

}  // namespace nuv::vavuv
