#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"
#include "vuz_ovozi_vivevozu/ssa/rewrite_instruction_kinds.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;

// Builds with the fixture, then hands its tables to an environment.
struct Bench {
  HirFixture fx;
  Environment env = Environment::new_(nullptr, {});
  void adopt() {
    env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
  }
  // A function that returns the function `inner`, then the tables adopted.
  HIRFunction returning(FunctionId inner) {
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block();
    f.terminate(entry, ReturnTerminal{f.push(
                           entry, FunctionExpression{std::nullopt, {}, std::nullopt, inner})});
    HIRFunction fn = f.finish();
    adopt();
    return fn;
  }
  IdentifierId id_of(const HIRFunction& fn, BlockId block, size_t at) {
    return fn.instruction(fn.body.blocks[block].instructions[uint32_t(at)]).lvalue.identifier;
  }
  const InstructionValue& value_at(const HIRFunction& fn, BlockId block, size_t at) {
    return fn.instruction(fn.body.blocks[block].instructions[uint32_t(at)]).value;
  }
  std::string print(const HIRFunction& fn) { return hir_testing::print_function(fn, env.tables); }
};

Place store(FunctionBuilder& f, BlockId block, Place target, InstructionValue value,
            InstructionKind kind = InstructionKind::Let) {
  const Place v = f.push(block, std::move(value));
  return f.push(block, StoreLocal{LValue{target, kind}, v});
}

// function C(c) { let x = 0; if (c) { x = 1; } return x; }
TEST(EnterSsaTest, AJoinGetsOnePhiWithOperandsInPredecessorOrder) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place c = b.fx.named("c"), x = b.fx.named("x");
  f.function().params.push(Param{c});
  const BlockId entry = f.block(), then = f.block(), join = f.block();
  store(f, entry, x, Primitive{0.0});
  const Place test = f.push(entry, LoadLocal{c});
  f.terminate(entry, IfTerminal{test, then, join, join});
  store(f, then, x, Primitive{1.0}, InstructionKind::Reassign);
  f.terminate(then, GotoTerminal{join});
  f.terminate(join, ReturnTerminal{f.push(join, LoadLocal{x})});
  HIRFunction fn = f.finish();
  b.adopt();

  ASSERT_FALSE(enter_ssa(fn, b.env).has_value());
  const auto& lvalue_of = [&](BlockId block, size_t at) {
    return std::get<StoreLocal>(b.value_at(fn, block, at)).lvalue.place.identifier;
  };
  const IdentifierId first = lvalue_of(entry, 1), second = lvalue_of(then, 1);
  EXPECT_NE(first, x.identifier);
  EXPECT_NE(first, second);
  // Every version keeps the variable's name and declaration.
  EXPECT_EQ(b.env.tables.identifiers[second].declaration_id,
            b.env.tables.identifiers[x.identifier].declaration_id);
  EXPECT_EQ(b.env.tables.identifiers[second].name->value, "x");

  const BasicBlock& joined = fn.body.blocks[join];
  ASSERT_EQ(joined.phis.size(), 1u);
  const Phi& phi = joined.phis[0];
  std::vector<std::pair<BlockId, IdentifierId>> operands;
  for (const auto& e : phi.operands) operands.emplace_back(e.key, e.value.identifier);
  EXPECT_EQ(operands, (std::vector<std::pair<BlockId, IdentifierId>>{{entry, first},
                                                                      {then, second}}));
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(fn, join, 0)).place.identifier, phi.place.identifier);
  // The parameter is defined anew and its use follows.
  const IdentifierId c_ssa = std::get<Place>(fn.params[0]).identifier;
  EXPECT_NE(c_ssa, c.identifier);
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(fn, entry, 2)).place.identifier, c_ssa);
  // No other block has phis; the phi survives elimination.
  EXPECT_TRUE(fn.body.blocks[entry].phis.empty() && fn.body.blocks[then].phis.empty());
  eliminate_redundant_phi(fn, b.env);
  EXPECT_EQ(fn.body.blocks[join].phis.size(), 1u);
}

// let x = 0; while (c) { read(x) } return x;  — optionally inside an outer
// loop, whose header phi only becomes redundant once the inner one is gone.
struct LoopShape {
  HIRFunction fn;
  std::vector<BlockId> blocks;
  std::vector<Place> reads;  // the loads of x, in block order
  IdentifierId stored{};
};

LoopShape build_loops(Bench& b, bool nested) {
  FunctionBuilder f = b.fx.function();
  const Place c = b.fx.named("c"), x = b.fx.named("x");
  f.function().params.push(Param{c});
  LoopShape shape;
  const BlockId entry = f.block();
  store(f, entry, x, Primitive{0.0});
  BlockId outer_test{}, outer_exit{};
  BlockId inner_entry = entry;
  if (nested) {
    outer_test = f.block(BlockKind::Loop);
    inner_entry = f.block();
  }
  const BlockId test = f.block(BlockKind::Loop), body = f.block();
  const BlockId exit = f.block();
  if (nested) outer_exit = f.block();
  LoopShape* s = &shape;
  if (nested) {
    f.terminate(entry, WhileTerminal{outer_test, inner_entry, outer_exit});
    f.terminate(outer_test, BranchTerminal{f.push(outer_test, LoadLocal{c}), inner_entry,
                                           outer_exit, outer_exit});
    f.terminate(inner_entry, WhileTerminal{test, body, exit});
  } else {
    f.terminate(entry, WhileTerminal{test, body, exit});
  }
  f.terminate(test, BranchTerminal{f.push(test, LoadLocal{c}), body, exit, exit});
  s->reads.push_back(f.push(body, LoadLocal{x}));
  f.terminate(body, GotoTerminal{test, GotoVariant::Continue});
  if (nested) {
    f.terminate(exit, GotoTerminal{outer_test, GotoVariant::Continue});
    f.terminate(outer_exit, ReturnTerminal{f.push(outer_exit, LoadLocal{x})});
  } else {
    f.terminate(exit, ReturnTerminal{f.push(exit, LoadLocal{x})});
  }
  shape.fn = f.finish();
  return shape;
}

TEST(EliminateRedundantPhiTest, LoopsThatNeverReassignLeaveNoPhi) {
  // Also with block ids far from zero, as a nested function's are, and
  // after renamings of other sizes on the same thread.
  for (const uint32_t first_block : {0u, 700u, 3u}) for (bool nested : {false, true}) {
    SCOPED_TRACE((nested ? "nested loops, first block " : "one loop, first block ") +
                 std::to_string(first_block));
    Bench b;
    b.fx.tables.blocks = IdCounter<BlockId>::starting_at(first_block);
    LoopShape shape = build_loops(b, nested);
    b.adopt();
    HIRFunction& fn = shape.fn;
    ASSERT_FALSE(enter_ssa(fn, b.env).has_value());
    size_t phis = 0;
    for (const BasicBlock& block : fn.body.blocks.values()) phis += block.phis.size();
    EXPECT_GE(phis, nested ? 2u : 1u);  // x (and c) at every header
    const IdentifierId stored =
        std::get<StoreLocal>(b.value_at(fn, fn.body.entry, 1)).lvalue.place.identifier;

    eliminate_redundant_phi(fn, b.env);
    for (const BasicBlock& block : fn.body.blocks.values()) {
      EXPECT_TRUE(block.phis.empty()) << b.print(fn);
      for (InstructionIndex ix : block.instructions) {
        const Instruction& instruction = fn.instruction(ix);
        const auto* load = std::get_if<LoadLocal>(&instruction.value);
        if (load && b.env.tables.identifiers[load->place.identifier].name->value == "x") {
          EXPECT_EQ(load->place.identifier, stored);
        }
      }
    }
  }
}

// The renaming keeps its tables for the next function on the thread: what
// one function leaves there never reaches the next.
TEST(EnterSsaTest, ARenamingIsTheSameWhateverRanBefore) {
  auto renamed = [](bool nested, uint32_t first_block) {
    Bench b;
    b.fx.tables.blocks = IdCounter<BlockId>::starting_at(first_block);
    LoopShape shape = build_loops(b, nested);
    b.adopt();
    EXPECT_FALSE(enter_ssa(shape.fn, b.env).has_value());
    return b.print(shape.fn);
  };
  const std::string alone = renamed(false, 0);
  EXPECT_NE(alone.find("phi"), std::string::npos) << alone;
  // Larger and smaller tables before, with the blocks elsewhere.
  for (const auto& [nested, first_block] :
       std::vector<std::pair<bool, uint32_t>>{{true, 900}, {true, 0}, {false, 40}}) {
    (void)renamed(nested, first_block);
    EXPECT_EQ(renamed(false, 0), alone);
  }
}

// A renaming that fails leaves phis it kept (and their blocks' marks) in
// the thread's tables, never on its blocks: the next renaming, over the
// same block ids, gets none of them.
// function C(c) { let x = 0; while (c) { x = 1; } g(y); let y = 1; }
TEST(EnterSsaTest, ARenamingIsTheSameAfterOneThatFailed) {
  auto failing = [] {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place c = b.fx.named("c"), x = b.fx.named("x"), y = b.fx.named("y");
    f.function().params.push(Param{c});
    const BlockId entry = f.block();
    store(f, entry, x, Primitive{0.0});
    const BlockId test = f.block(BlockKind::Loop), body = f.block(), exit = f.block();
    f.terminate(entry, WhileTerminal{test, body, exit});
    f.terminate(test, BranchTerminal{f.push(test, LoadLocal{c}), body, exit, exit});
    store(f, body, x, Primitive{1.0});
    f.terminate(body, GotoTerminal{test, GotoVariant::Continue});
    const Place g = f.push(exit, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}});
    f.push(exit, CallExpression{g, b.fx.list<CallArgument>({f.push(exit, LoadLocal{y})})});
    store(f, exit, y, Primitive{1.0});
    f.terminate(exit, ReturnTerminal{f.push(exit, LoadLocal{x})});
    HIRFunction fn = f.finish();
    b.adopt();
    EXPECT_TRUE(enter_ssa(fn, b.env).has_value());
    for (const BasicBlock& block : fn.body.blocks.values()) EXPECT_TRUE(block.phis.empty());
  };
  auto renamed = [](bool nested) {
    Bench b;
    LoopShape shape = build_loops(b, nested);
    b.adopt();
    EXPECT_FALSE(enter_ssa(shape.fn, b.env).has_value());
    return b.print(shape.fn);
  };
  for (const bool nested : {false, true}) {
    const std::string alone = renamed(nested);
    EXPECT_NE(alone.find("phi"), std::string::npos) << alone;
    failing();
    EXPECT_EQ(renamed(nested), alone);
  }
}

// The pass keeps its tables for the next call on the thread: the rewrites
// one call records never reach the identifiers of the next.
TEST(EliminateRedundantPhiTest, ACallIsTheSameWhateverRanBefore) {
  // function C(c) { const v0 = 0, ...; let x = 0; if (c) { x = 1; } return [v0, ...], x; }:
  // x's phi stays, the values' phis go and the reads name the values again.
  auto joined = [](int count) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place c = b.fx.named("c"), x = b.fx.named("x");
    f.function().params.push(Param{c});
    const BlockId entry = f.block(), then = f.block(), join = f.block();
    std::vector<Place> values;
    for (int i = 0; i < count; ++i) values.push_back(f.push(entry, Primitive{double(i)}));
    store(f, entry, x, Primitive{0.0});
    f.terminate(entry, IfTerminal{f.push(entry, LoadLocal{c}), then, join, join});
    store(f, then, x, Primitive{1.0}, InstructionKind::Reassign);
    f.terminate(then, GotoTerminal{join});
    ArenaVec<ArrayElement> elements(b.fx.allocator);
    for (const Place& value : values) elements.push(ArrayElement{value});
    f.push(join, ArrayExpression{std::move(elements)});
    f.terminate(join, ReturnTerminal{f.push(join, LoadLocal{x})});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_FALSE(enter_ssa(fn, b.env).has_value());
    std::vector<IdentifierId> defined;
    for (uint32_t i = 0; i < values.size(); ++i) defined.push_back(b.id_of(fn, entry, i));
    eliminate_redundant_phi(fn, b.env);
    EXPECT_EQ(fn.body.blocks[join].phis.size(), 1u) << b.print(fn);
    const auto& array = std::get<ArrayExpression>(b.value_at(fn, join, 0));
    ASSERT_EQ(array.elements.len(), values.size());
    for (uint32_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(b.id_of(fn, entry, i), defined[i]) << i;
      EXPECT_EQ(std::get<Place>(array.elements[i]).identifier, defined[i]) << i;
    }
  };
  // Loops whose phis all go, rewriting the uses of every one of them.
  auto looped = [](bool nested) {
    Bench b;
    LoopShape shape = build_loops(b, nested);
    b.adopt();
    ASSERT_FALSE(enter_ssa(shape.fn, b.env).has_value());
    eliminate_redundant_phi(shape.fn, b.env);
  };
  // A smaller call leaves its phis' rewrites where the larger one's values
  // are numbered.
  looped(true);
  for (const int count : {20, 40, 10, 40}) {
    SCOPED_TRACE(count);
    joined(count);
  }
  looped(false);
  joined(40);
}

// Without a back edge one pass suffices, so a use placed before its phi (as
// no lowering orders blocks) is not revisited.
TEST(EliminateRedundantPhiTest, WithoutABackEdgeOneIterationRuns) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place x = b.fx.named("x"), merged = b.fx.named("x");
  const BlockId entry = f.block(), left = f.block(), join = f.block();
  const Place early = f.push(entry, LoadLocal{merged});
  f.terminate(entry, IfTerminal{early, left, join, join});
  f.terminate(left, GotoTerminal{join});
  const Place late = f.push(join, LoadLocal{merged});
  f.terminate(join, ReturnTerminal{late});
  f.phi(join, merged, {{entry, x}, {left, x}});
  HIRFunction fn = f.finish();
  b.adopt();
  eliminate_redundant_phi(fn, b.env);
  EXPECT_TRUE(fn.body.blocks[join].phis.empty());
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(fn, join, 0)).place.identifier, x.identifier);
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(fn, entry, 0)).place.identifier, merged.identifier);
}

// Functions without back edges: `joins` ifs in a row, x read after every
// join (when `read_at_joins`, else only after the last), x reassigned in the
// branch of join `reassigned_at` (none when negative), and, when `nested`, a
// closure after the last join that reads x; when `nested_loop`, one that
// reads x in a loop without naming it in its context, so that its lookups
// pass into the blocks around it.
// `looped` appends an unreachable block that jumps to itself: the renaming
// then keeps every phi for the elimination to drop, as it does in any
// function with a back edge.
struct DagCase {
  const char* name;
  int joins;
  int reassigned_at;
  bool nested;
  bool read_at_joins = true;
  bool nested_loop = false;
};

HIRFunction build_dag(Bench& b, const DagCase& shape, bool looped,
                      BlockId* spinning = nullptr) {
  FunctionBuilder f = b.fx.function();
  const Place c = b.fx.named("c"), x = b.fx.named("x"), y = b.fx.named("y");
  f.function().params.push(Param{c});
  const BlockId entry = f.block();
  store(f, entry, x, Primitive{0.0});
  store(f, entry, y, Primitive{0.0});
  BlockId at = entry;
  for (int i = 0; i < shape.joins; ++i) {
    const BlockId then = f.block(), join = f.block();
    f.terminate(at, IfTerminal{f.push(at, LoadLocal{c}), then, join, join});
    if (i == shape.reassigned_at) store(f, then, x, Primitive{1.0}, InstructionKind::Reassign);
    // y is read in every branch and x in every other one, twice: later
    // lookups meet definitions recorded in other blocks, a join's phi finds
    // its operands without a step past its predecessors or only through
    // them, and the second read of x finds what the first one's lookup
    // recorded in the branch.
    f.push(then, LoadLocal{y});
    if (i % 2 == 1) {
      f.push(then, LoadLocal{x});
      f.push(then, LoadLocal{x});
    }
    f.terminate(then, GotoTerminal{join});
    if (shape.read_at_joins) {
      f.push(join, LoadLocal{x});
      f.push(join, LoadLocal{x});
    }
    at = join;
  }
  if (shape.nested) {
    FunctionBuilder inner = b.fx.function();
    const BlockId inner_entry = inner.block();
    inner.terminate(inner_entry, ReturnTerminal{inner.push(inner_entry, LoadLocal{x})});
    inner.function().context.push(x);
    const FunctionId inner_id = b.fx.add_function(inner.finish());
    f.push(at, FunctionExpression{std::nullopt, {}, std::nullopt, inner_id});
  }
  if (shape.nested_loop) {
    FunctionBuilder inner = b.fx.function();
    const BlockId inner_entry = inner.block(), test = inner.block(BlockKind::Loop);
    const BlockId body = inner.block(), exit = inner.block();
    inner.terminate(inner_entry, WhileTerminal{test, body, exit});
    inner.terminate(test, BranchTerminal{inner.push(test, Primitive{true}), body, exit, exit});
    inner.push(body, LoadLocal{x});
    inner.terminate(body, GotoTerminal{test, GotoVariant::Continue});
    inner.terminate(exit, ReturnTerminal{inner.push(exit, LoadLocal{x})});
    const FunctionId inner_id = b.fx.add_function(inner.finish());
    f.push(at, FunctionExpression{std::nullopt, {}, std::nullopt, inner_id});
  }
  f.push(at, LoadLocal{y});
  f.terminate(at, ReturnTerminal{f.push(at, LoadLocal{x})});
  if (looped) {
    const BlockId spin = f.block();
    f.terminate(spin, GotoTerminal{spin, GotoVariant::Continue});
    if (spinning != nullptr) *spinning = spin;
  }
  return f.finish();
}

// Without a back edge the renaming drops the redundant phis itself: what is
// left, the identifiers the uses name and the numbering of every identifier
// are those the elimination makes of all the phis. The cases run one after
// another on the thread, whose table of dropped phis none may inherit.
TEST(EnterSsaTest, RedundantPhisOfFunctionsWithoutBackEdgesAreDroppedAsTheyComplete) {
  const std::vector<DagCase> cases = {
      {"one if", 1, -1, false},
      {"ifs in a row", 6, -1, false},
      {"reassigned in the first of several", 5, 0, false},
      {"reassigned in the middle", 5, 2, false},
      {"reassigned in the last", 4, 3, true},
      {"a closure after the joins", 3, -1, true},
      // The phi that stays has operands found through phis dropped on the way.
      {"read after the last join only", 5, 4, false, false},
      {"reassigned first, read at the end", 5, 0, true, false},
      {"a closure with a loop", 3, -1, false, false, true},
      {"a closure with a loop, reassigned", 3, 1, false, false, true},
  };
  auto renamed = [](const DagCase& shape, bool looped, size_t& phis, size_t& identifiers) {
    Bench b;
    BlockId spin{};
    HIRFunction fn = build_dag(b, shape, looped, &spin);
    b.adopt();
    EXPECT_FALSE(enter_ssa(fn, b.env).has_value());
    phis = 0;
    for (const BasicBlock& block : fn.body.blocks.values()) phis += block.phis.size();
    eliminate_redundant_phi(fn, b.env);
    identifiers = b.env.tables.identifiers.size();
    std::string text = b.print(fn);
    if (looped) {
      // Without the spinning block, printed last.
      const size_t at = text.find("bb" + std::to_string(spin.index()) + " (block)");
      EXPECT_NE(at, std::string::npos) << text;
      if (at != std::string::npos) text.resize(at);
    }
    // The nested function's body, where the closure's reads are.
    for (const HIRFunction& nested : b.env.tables.functions.raw()) text += b.print(nested);
    return text;
  };
  // In order, then larger ones before smaller ones.
  std::vector<DagCase> runs = cases;
  runs.insert(runs.end(), cases.rbegin(), cases.rend());
  for (const DagCase& shape : runs) {
    SCOPED_TRACE(shape.name);
    size_t eager_phis = 0, kept_phis = 0, eager_ids = 0, kept_ids = 0;
    std::string eager = renamed(shape, false, eager_phis, eager_ids);
    const std::string kept = renamed(shape, true, kept_phis, kept_ids);
    EXPECT_EQ(eager_phis, shape.reassigned_at >= 0 ? 1u : 0u) << eager;
    EXPECT_GT(kept_phis, eager_phis);
    EXPECT_EQ(eager_ids, kept_ids);
    EXPECT_EQ(eager, kept);
  }
}

// The elimination looks inside nested functions for a phi to drop.
TEST(EliminateRedundantPhiTest, ARedundantPhiOfANestedFunctionIsDropped) {
  Bench b;
  const Place x = b.fx.named("x"), merged = b.fx.named("x");
  FunctionBuilder inner = b.fx.function();
  const BlockId inner_entry = inner.block(), left = inner.block(), join = inner.block();
  inner.terminate(inner_entry,
                  IfTerminal{inner.push(inner_entry, Primitive{true}), left, join, join});
  inner.terminate(left, GotoTerminal{join});
  inner.terminate(join, ReturnTerminal{inner.push(join, LoadLocal{merged})});
  inner.phi(join, merged, {{inner_entry, x}, {left, x}});
  const FunctionId inner_id = b.fx.add_function(inner.finish());
  HIRFunction fn = b.returning(inner_id);
  eliminate_redundant_phi(fn, b.env);
  const HIRFunction& g = b.env.tables.functions[inner_id];
  EXPECT_TRUE(g.body.blocks[join].phis.empty());
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(g, join, 0)).place.identifier, x.identifier);
}

// function C() { g(x); let x = 1; return x; }
TEST(EnterSsaTest, AUseBeforeTheDeclarationIsATodo) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place x = b.fx.named("x");
  const BlockId entry = f.block();
  const Place g = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}});
  const Place read = f.push(entry, LoadLocal{x});
  f.push(entry, CallExpression{g, b.fx.list<CallArgument>({read})});
  Place declared = x;
  declared.loc = Span(30, 31);
  store(f, entry, declared, Primitive{1.0});
  f.terminate(entry, ReturnTerminal{f.push(entry, LoadLocal{x})});
  HIRFunction fn = f.finish();
  b.adopt();
  const auto error = enter_ssa(fn, b.env);
  ASSERT_TRUE(error.has_value());
  const std::string name = "x$" + std::to_string(x.identifier.index());
  EXPECT_EQ(error->message(), "[hoisting] EnterSSA: Expected identifier to be defined before being used");
  EXPECT_EQ(error->help(), "Identifier " + name + " is undefined");
  ASSERT_EQ(error->labels().size(), 1u);
  EXPECT_EQ(error->labels()[0].label->as_str(), "`" + name + "` is used before it is defined");
  EXPECT_EQ(error->labels()[0].span, Span(30, 31));
  EXPECT_TRUE(fn.body.blocks[entry].phis.empty());
}

// const f = () => {}; capturing x; let x = 1; — and a nested function that
// reads an outer definition through its creating block.
TEST(EnterSsaTest, NestedFunctionsResolveThroughTheCreatingBlock) {
  Bench b;
  const Place x = b.fx.named("x"), y = b.fx.named("y");
  // A closure capturing x before x is declared.
  FunctionBuilder early = b.fx.function();
  const BlockId early_entry = early.block();
  early.terminate(early_entry, ReturnTerminal{early.push(early_entry, Primitive{PrimitiveUndefined{}})});
  early.function().context.push(x);
  const FunctionId early_id = b.fx.add_function(early.finish());
  // A closure reading y after y is stored.
  FunctionBuilder late = b.fx.function();
  const BlockId late_entry = late.block();
  late.terminate(late_entry, ReturnTerminal{late.push(late_entry, LoadLocal{y})});
  late.function().context.push(y);
  const FunctionId late_id = b.fx.add_function(late.finish());

  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block();
  f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, early_id});
  store(f, entry, x, Primitive{1.0});
  store(f, entry, y, Primitive{2.0});
  f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, late_id});
  f.terminate(entry, ReturnTerminal{f.push(entry, LoadLocal{x})});
  HIRFunction fn = f.finish();
  b.adopt();
  ASSERT_FALSE(enter_ssa(fn, b.env).has_value());
  const IdentifierId y_ssa =
      std::get<StoreLocal>(b.value_at(fn, entry, 4)).lvalue.place.identifier;
  const HIRFunction& inner = b.env.tables.functions[late_id];
  EXPECT_EQ(inner.context[0].identifier, y_ssa);
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(inner, late_entry, 0)).place.identifier, y_ssa);
  EXPECT_TRUE(inner.body.blocks[late_entry].preds.is_empty());
  // The early closure's capture of x stays as it was: nothing defined it.
  EXPECT_EQ(b.env.tables.functions[early_id].context[0].identifier, x.identifier);
}

// const f = function again(m) { return again(m); }: the own name is
// defined before the parameter, in the creating block, and the body's
// read resolves to it.
TEST(EnterSsaTest, ANestedFunctionsOwnNameIsDefinedBeforeItsParameters) {
  Bench b;
  const Place own = b.fx.named("again"), m = b.fx.named("m");
  FunctionBuilder inner = b.fx.function();
  const BlockId inner_entry = inner.block();
  const Place callee = inner.push(inner_entry, LoadLocal{own});
  const Place arg = inner.push(inner_entry, LoadLocal{m});
  inner.terminate(inner_entry,
                  ReturnTerminal{inner.push(
                      inner_entry, CallExpression{callee, b.fx.list<CallArgument>({arg})})});
  inner.function().self_binding = own;
  inner.function().params.push(Param{m});
  const FunctionId inner_id = b.fx.add_function(inner.finish());

  HIRFunction fn = b.returning(inner_id);
  ASSERT_FALSE(enter_ssa(fn, b.env).has_value());
  const HIRFunction& g = b.env.tables.functions[inner_id];
  ASSERT_TRUE(g.self_binding.has_value());
  const IdentifierId own_ssa = g.self_binding->identifier;
  const IdentifierId m_ssa = std::get<Place>(g.params[0]).identifier;
  EXPECT_NE(own_ssa, own.identifier);
  EXPECT_LT(own_ssa.index(), m_ssa.index());  // defined first
  EXPECT_EQ(b.env.tables.identifiers[own_ssa].name->value, "again");
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(g, inner_entry, 0)).place.identifier, own_ssa);
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(g, inner_entry, 1)).place.identifier, m_ssa);
}

// A use after a long chain of single-predecessor blocks and joins looks up
// without deep recursion.
TEST(EnterSsaTest, LongPredecessorChainsLookUpIteratively) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place x = b.fx.named("x"), c = b.fx.named("c");
  f.function().params.push(Param{c});
  const BlockId entry = f.block();
  store(f, entry, x, Primitive{0.0});
  BlockId at = entry;
  for (int i = 0; i < 20000; ++i) {
    const BlockId then = f.block(), join = f.block();
    f.terminate(at, IfTerminal{f.push(at, LoadLocal{c}), then, join, join});
    f.terminate(then, GotoTerminal{join});
    at = join;
  }
  f.terminate(at, ReturnTerminal{f.push(at, LoadLocal{x})});
  HIRFunction fn = f.finish();
  b.adopt();
  ASSERT_FALSE(enter_ssa(fn, b.env).has_value());
  eliminate_redundant_phi(fn, b.env);
  const IdentifierId stored =
      std::get<StoreLocal>(b.value_at(fn, entry, 1)).lvalue.place.identifier;
  const BasicBlock& last = fn.body.blocks[at];
  EXPECT_EQ(std::get<LoadLocal>(b.value_at(fn, at, last.instructions.len() - 1)).place.identifier,
            stored);
}

// --- The renaming against a plain one

// The renaming as its steps read: one map of definitions per block, every
// lookup recorded in each block it passes and phis completed by recursion.
// It takes the renaming's one deliberate shortcut: in a function without
// back edges, inside functions without them, a phi whose operands name one
// identifier is dropped as it completes, and that identifier stands for it
// wherever the phi's would be read (a closure capturing it then names that
// identifier). Its failures are the message and the description of the
// renaming's diagnostics.
class PlainRenamer {
 public:
  explicit PlainRenamer(Environment& env) : env_(env) {}

  std::optional<std::string> run(HIRFunction& fn) {
    copy_predecessors(fn, true);
    if (auto e = enter(fn, fn.body.entry)) return e;
    attach(fn);
    for (FunctionId id : nested_) attach(env_.tables.functions[id]);
    return std::nullopt;
  }

 private:
  struct State {
    std::map<IdentifierId, IdentifierId> defs;
    std::vector<std::pair<Place, Place>> incomplete;
  };

  // `eager`: whether the functions around have no back edge.
  void copy_predecessors(const HIRFunction& fn, bool eager,
                         std::optional<BlockId> creator = std::nullopt) {
    std::set<BlockId> earlier;
    for (const BasicBlock& block : fn.body.blocks.values()) {
      preds_[block.id] = std::vector<BlockId>(block.preds.begin(), block.preds.end());
      for (BlockId pred : block.preds) {
        if (earlier.count(pred) == 0 && pred != creator) eager = false;
      }
      earlier.insert(block.id);
    }
    for (const BasicBlock& block : fn.body.blocks.values()) eager_[block.id] = eager;
  }
  IdentifierId resolve(IdentifierId id) const {
    auto it = forward_.find(id);
    return it == forward_.end() ? id : it->second;
  }
  void attach(HIRFunction& fn) {
    for (BasicBlock& block : fn.body.blocks.values_mut()) {
      for (Phi& phi : phis_[block.id]) block.phis.push_back(std::move(phi));
      phis_.erase(block.id);
    }
  }
  IdentifierId fresh(IdentifierId old) {
    const Identifier source = env_.tables.identifiers[old];
    const IdentifierId id = env_.new_identifier();
    Identifier& made = env_.tables.identifiers[id];
    made.name = source.name;
    made.loc = source.loc;
    made.declaration_id = source.declaration_id;
    return id;
  }
  std::optional<std::string> define(Place& place) {
    if (undefined_.count(place.identifier) != 0) {
      const Identifier& identifier = env_.tables.identifiers[place.identifier];
      const std::string name = identifier.name ? std::string(identifier.name->value) : "";
      return "[hoisting] EnterSSA: Expected identifier to be defined before being used / "
             "Identifier " + name + "$" + std::to_string(place.identifier.index()) +
             " is undefined";
    }
    const IdentifierId id = fresh(place.identifier);
    states_[*current_].defs[place.identifier] = id;
    place.identifier = id;
    return std::nullopt;
  }
  std::optional<std::string> define_params(HIRFunction& fn) {
    if (fn.self_binding) {
      if (auto e = define(*fn.self_binding)) return e;
    }
    for (Param& param : fn.params) {
      Place& place = std::holds_alternative<Place>(param) ? std::get<Place>(param)
                                                          : std::get<SpreadPattern>(param).place;
      if (auto e = define(place)) return e;
    }
    return std::nullopt;
  }
  IdentifierId lookup(IdentifierId old, BlockId at, const Place& use) {
    if (auto s = states_.find(at); s != states_.end()) {
      if (auto d = s->second.defs.find(old); d != s->second.defs.end()) return resolve(d->second);
    }
    const std::vector<BlockId>& preds = preds_[at];
    if (preds.empty()) {
      undefined_.insert(old);
      return old;
    }
    if (auto u = unsealed_.find(at); u != unsealed_.end() && u->second > 0) {
      const IdentifierId id = fresh(old);
      Place made = use;
      made.identifier = id;
      states_[at].incomplete.emplace_back(use, made);
      states_[at].defs[old] = id;
      return id;
    }
    if (preds.size() == 1) {
      const IdentifierId id = lookup(old, preds[0], use);
      states_[at].defs[old] = id;
      return id;
    }
    const IdentifierId id = fresh(old);
    states_[at].defs[old] = id;
    Place made = use;
    made.identifier = id;
    add_phi(at, use, made, eager_[at]);
    return resolve(id);
  }
  void add_phi(BlockId at, const Place& old_place, const Place& new_place, bool droppable) {
    std::vector<IdentifierId> found;
    const std::vector<BlockId> preds = preds_[at];
    for (BlockId pred : preds) found.push_back(lookup(old_place.identifier, pred, old_place));
    std::set<IdentifierId> distinct;
    for (IdentifierId& id : found) distinct.insert(id = resolve(id));
    if (droppable && distinct.size() == 1 && *distinct.begin() != new_place.identifier) {
      forward_[new_place.identifier] = *distinct.begin();
      return;
    }
    ArenaOrderedMap<BlockId, Place> operands(*env_.arena);
    for (size_t i = 0; i < preds.size(); ++i) {
      Place operand = old_place;
      operand.identifier = found[i];
      operands.insert(preds[i], operand);
    }
    phis_[at].push_back(Phi{new_place, std::move(operands)});
  }
  void rename(Place& place) {
    place.identifier = resolve(lookup(place.identifier, *current_, place));
  }

  std::optional<std::string> enter(HIRFunction& fn, BlockId root) {
    std::set<BlockId> visited;
    for (auto& entry : fn.body.blocks) {
      const BlockId id = entry.key;
      BasicBlock& block = entry.value;
      if (!visited.insert(id).second) return "found a cycle!";
      current_ = id;
      states_[id] = State{};
      if (id == root) {
        if (!fn.context.is_empty()) return "outer context";
        if (auto e = define_params(fn)) return e;
      }
      for (InstructionIndex index : block.instructions) {
        Instruction& instruction = fn.instruction(index);
        map_instruction_value_operands(instruction.value, env_.tables.functions,
                                       [&](Place& place) { rename(place); });
        std::optional<std::string> failure;
        auto def = [&](Place& place) {
          if (!failure) failure = define(place);
        };
        if (auto* v = std::get_if<StoreLocal>(&instruction.value)) def(v->lvalue.place);
        if (auto* v = std::get_if<DeclareLocal>(&instruction.value)) def(v->lvalue.place);
        if (auto* v = std::get_if<Destructure>(&instruction.value)) {
          map_pattern_operands(v->lvalue.pattern, def);
        }
        if (auto* v = std::get_if<PrefixUpdate>(&instruction.value)) def(v->lvalue);
        if (auto* v = std::get_if<PostfixUpdate>(&instruction.value)) def(v->lvalue);
        if (failure) return failure;
        if (auto e = define(instruction.lvalue)) return e;
        std::optional<FunctionId> nested;
        if (auto* v = std::get_if<FunctionExpression>(&instruction.value)) nested = v->lowered_func;
        if (auto* v = std::get_if<ObjectMethod>(&instruction.value)) nested = v->lowered_func;
        if (!nested) continue;
        HIRFunction& inner = env_.tables.functions[*nested];
        for (const Place& captured : inner.context) undefined_.erase(captured.identifier);
        nested_.push_back(*nested);
        BasicBlock& inner_entry = inner.body.blocks[inner.body.entry];
        if (!inner_entry.preds.is_empty()) return "entry predecessors";
        inner_entry.preds.insert(id);
        copy_predecessors(inner, eager_[id], id);
        if (auto e = define_params(inner)) return e;
        HIRFunction taken = std::move(inner);
        if (auto e = enter(taken, root)) return e;
        current_ = id;
        taken.body.blocks[taken.body.entry].preds.clear();
        preds_[taken.body.entry].clear();
        env_.tables.functions[*nested] = std::move(taken);
      }
      map_terminal_operands(block.terminal, [&](Place& place) { rename(place); });
      for (BlockId successor : each_terminal_successor(block.terminal)) {
        auto u = unsealed_.find(successor);
        const size_t preds = preds_[successor].size();
        const uint32_t count = u != unsealed_.end() ? (u->second > 0 ? u->second - 1 : 0)
                                                    : uint32_t(preds > 0 ? preds - 1 : 0);
        unsealed_[successor] = count;
        if (count == 0 && visited.count(successor) != 0) {
          std::vector<std::pair<Place, Place>> pending = std::move(states_[successor].incomplete);
          states_[successor].incomplete.clear();
          for (const auto& [old_place, new_place] : pending) {
            add_phi(successor, old_place, new_place, false);
          }
        }
      }
    }
    return std::nullopt;
  }

  Environment& env_;
  std::map<BlockId, std::vector<BlockId>> preds_;
  std::map<BlockId, State> states_;
  std::map<BlockId, uint32_t> unsealed_;
  std::set<IdentifierId> undefined_;
  std::map<BlockId, std::vector<Phi>> phis_;
  std::map<BlockId, bool> eager_;
  std::map<IdentifierId, IdentifierId> forward_;
  std::vector<FunctionId> nested_;
  std::optional<BlockId> current_;
};

// Random structured functions over a few variables: stores and reads,
// ifs with and without an else, while loops, and closures that capture
// some variables, read others through their creating block, and may hold
// loops and ifs of their own. Variables are stored at the start only with
// some chance, so that reads before any store and stores after such reads
// (the hoisting Todo) come up too. `deep` functions nest ifs a dozen levels
// and have no loops, so that lookups climb long chains of blocks with one
// predecessor.
class RandomFunctions {
 public:
  RandomFunctions(Bench& b, uint32_t seed, bool deep = false)
      : b_(b), rng_(seed), max_depth_(deep ? 12 : 3), loops_(!deep) {
    for (const char* name : {"a", "b", "c", "d"}) vars_.push_back(b_.fx.named(name));
  }

  HIRFunction build() {
    FunctionBuilder f = b_.fx.function();
    const Place p = b_.fx.named("p");
    f.function().params.push(Param{p});
    BlockId at = f.block();
    for (const Place& v : vars_) {
      if (chance(70)) store(f, at, v, Primitive{0.0});
    }
    at = statements(f, at, 0, 6);
    f.terminate(at, ReturnTerminal{f.push(at, LoadLocal{pick()})});
    return f.finish();
  }

 private:
  bool chance(uint32_t percent) { return rng_() % 100 < percent; }
  const Place& pick() { return vars_[rng_() % vars_.size()]; }

  // Appends up to `count` statements from `at`; returns the block control
  // leaves them in.
  BlockId statements(FunctionBuilder& f, BlockId at, int depth, int count) {
    const int n = 1 + int(rng_() % uint32_t(count));
    for (int i = 0; i < n; ++i) {
      uint32_t kind = rng_() % (depth < max_depth_ ? 9 : 4);
      if (!loops_ && (kind == 6 || kind == 7)) kind = 4;
      if (kind < 2) {
        store(f, at, pick(), Primitive{double(i)}, InstructionKind::Reassign);
      } else if (kind < 4) {
        f.push(at, LoadLocal{pick()});
      } else if (kind < 6) {
        const BlockId then = f.block();
        const BlockId then_end = statements(f, then, depth + 1, 3);
        std::optional<BlockId> otherwise, otherwise_end;
        if (chance(50)) {
          otherwise = f.block();
          otherwise_end = statements(f, *otherwise, depth + 1, 3);
        }
        const BlockId join = f.block();
        f.terminate(at, IfTerminal{f.push(at, LoadLocal{pick()}), then, otherwise.value_or(join),
                                   join});
        f.terminate(then_end, GotoTerminal{join});
        if (otherwise_end) f.terminate(*otherwise_end, GotoTerminal{join});
        at = join;
      } else if (kind < 8) {
        const BlockId test = f.block(BlockKind::Loop), body = f.block();
        const BlockId body_end = statements(f, body, depth + 1, 3);
        const BlockId exit = f.block();
        f.terminate(at, WhileTerminal{test, body, exit});
        f.terminate(test, BranchTerminal{f.push(test, LoadLocal{pick()}), body, exit, exit});
        f.terminate(body_end, GotoTerminal{test, GotoVariant::Continue});
        at = exit;
      } else {
        FunctionBuilder inner = b_.fx.function();
        const BlockId entry = inner.block();
        for (const Place& v : vars_) {
          if (chance(40)) inner.function().context.push(v);
        }
        const BlockId end = statements(inner, entry, depth + 1, 3);
        inner.terminate(end, ReturnTerminal{inner.push(end, LoadLocal{pick()})});
        f.push(at, FunctionExpression{std::nullopt, {}, std::nullopt,
                                      b_.fx.add_function(inner.finish())});
      }
    }
    return at;
  }

  Bench& b_;
  std::mt19937 rng_;
  int max_depth_;
  bool loops_;
  std::vector<Place> vars_;
};

// What a renaming and the elimination after it leave: the failure, if
// any, every function as printed and the number of identifiers.
struct Renamed {
  std::optional<std::string> failure;
  std::string text;
  size_t identifiers = 0;
};

std::optional<std::string> plain_renaming(HIRFunction& fn, Environment& env) {
  return PlainRenamer(env).run(fn);
}
std::optional<std::string> renaming(HIRFunction& fn, Environment& env) {
  std::optional<std::string> failure;
  if (auto e = enter_ssa(fn, env)) {
    failure = std::string(e->message());
    if (e->help() && e->message().starts_with("[hoisting]")) {
      *failure += " / " + std::string(*e->help());
    }
  }
  return failure;
}

template <typename Build>
Renamed renamed_by(Build&& build, std::optional<std::string> (*rename)(HIRFunction&,
                                                                        Environment&)) {
  Bench b;
  HIRFunction fn = build(b);
  b.adopt();
  Renamed out;
  out.failure = rename(fn, b.env);
  if (!out.failure) eliminate_redundant_phi(fn, b.env);
  out.text = b.print(fn);
  for (const HIRFunction& nested : b.env.tables.functions.raw()) out.text += b.print(nested);
  out.identifiers = b.env.tables.identifiers.size();
  return out;
}

// The renaming records only what it must and drops redundant phis as it
// goes; what comes out, with the elimination after it, is what the plain
// renaming and the elimination make: the same identifiers in the same
// order, the same phis, the same uses and the same failures. The functions
// run one after another on the thread, whose kept tables none may inherit.
TEST(EnterSsaTest, RandomFunctionsRenameAsThePlainSteps) {
  size_t failures = 0, phis = 0;
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    const bool deep = seed > 400;
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto build = [seed, deep](Bench& b) { return RandomFunctions(b, seed, deep).build(); };
    const Renamed plain = renamed_by(build, plain_renaming);
    const Renamed fast = renamed_by(build, renaming);
    EXPECT_EQ(fast.failure, plain.failure);
    EXPECT_EQ(fast.text, plain.text);
    EXPECT_EQ(fast.identifiers, plain.identifiers);
    if (plain.failure) ++failures;
    for (size_t at = plain.text.find("phi("); at != std::string::npos;
         at = plain.text.find("phi(", at + 1)) {
      ++phis;
    }
  }
  // The functions cover both outcomes, and phis that stay.
  EXPECT_GT(failures, 20u);
  EXPECT_LT(failures, 300u);
  EXPECT_GT(phis, 100u);
}

// x read before anything defines it, then captured by a closure (which
// takes it off the undefined list), read again and finally stored. The
// first lookup leaves its answer in the blocks it passed on its way up,
// not in the entry it stopped at, so the second read marks x undefined
// again, and the store fails, only when its lookup reaches a block that
// holds no answer and finds nothing.
struct ReadBeforeStore {
  const char* name;
  bool first_in_branch;  // else in the entry
  enum Second { SameBlock, BlockBelow, AfterTheJoin } second;
  bool todo;
};

HIRFunction build_read_before_store(Bench& b, const ReadBeforeStore& shape) {
  const Place x = b.fx.named("x");
  FunctionBuilder inner = b.fx.function();
  const BlockId inner_entry = inner.block();
  inner.terminate(inner_entry, ReturnTerminal{inner.push(inner_entry, Primitive{0.0})});
  inner.function().context.push(x);
  const FunctionId closure = b.fx.add_function(inner.finish());

  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block();
  BlockId at = entry;
  const BlockId branch = f.block();
  std::optional<BlockId> below;
  if (shape.second == ReadBeforeStore::BlockBelow) below = f.block();
  const BlockId join = f.block();
  f.terminate(entry, IfTerminal{f.push(entry, Primitive{true}), branch, join, join});
  if (shape.first_in_branch) at = branch;
  f.push(at, LoadLocal{x});
  f.push(at, FunctionExpression{std::nullopt, {}, std::nullopt, closure});
  BlockId last = branch;
  if (below) {
    f.terminate(branch, GotoTerminal{*below});
    last = *below;
  }
  f.terminate(last, GotoTerminal{join});
  const BlockId second = shape.second == ReadBeforeStore::SameBlock  ? at
                         : shape.second == ReadBeforeStore::BlockBelow ? *below
                                                                      : join;
  f.push(second, LoadLocal{x});
  store(f, join, x, Primitive{1.0});
  f.terminate(join, ReturnTerminal{f.push(join, LoadLocal{x})});
  return f.finish();
}

TEST(EnterSsaTest, AReadBeforeAnyStoreIsAnsweredWhereTheLookupPassed) {
  const std::vector<ReadBeforeStore> cases = {
      {"read again in the branch", true, ReadBeforeStore::SameBlock, false},
      {"read again below the branch", true, ReadBeforeStore::BlockBelow, false},
      {"read again after the join", true, ReadBeforeStore::AfterTheJoin, true},
      {"read again in the entry", false, ReadBeforeStore::SameBlock, true},
  };
  for (const ReadBeforeStore& shape : cases) {
    SCOPED_TRACE(shape.name);
    auto build = [&](Bench& b) { return build_read_before_store(b, shape); };
    const Renamed plain = renamed_by(build, plain_renaming);
    const Renamed fast = renamed_by(build, renaming);
    EXPECT_EQ(fast.failure, plain.failure);
    EXPECT_EQ(fast.text, plain.text);
    EXPECT_EQ(fast.identifiers, plain.identifiers);
    EXPECT_EQ(fast.failure.has_value(), shape.todo) << fast.text;
  }
}

// --- Instruction kinds

struct KindCase {
  const char* name;
  std::vector<char> ops;  // 'd' declare, 's' store, 'u' update
  std::vector<InstructionKind> expected;  // of the declare and store instructions
  bool own_name = false;                  // x is the function's own name
};

TEST(RewriteInstructionKindsTest, KindsFollowReassignment) {
  const std::vector<KindCase> cases = {
      {"stored once", {'s'}, {InstructionKind::Const}},
      {"stored twice", {'s', 's'}, {InstructionKind::Let, InstructionKind::Reassign}},
      {"stored three times",
       {'s', 's', 's'},
       {InstructionKind::Let, InstructionKind::Reassign, InstructionKind::Reassign}},
      {"declared then stored", {'d', 's'}, {InstructionKind::Let, InstructionKind::Reassign}},
      {"stored then updated", {'s', 'u'}, {InstructionKind::Let}},
      // The own name is declared by the function itself.
      {"own name stored", {'s'}, {InstructionKind::Reassign}, true},
      {"own name stored twice",
       {'s', 's'},
       {InstructionKind::Reassign, InstructionKind::Reassign},
       true},
  };
  for (const KindCase& k : cases) {
    SCOPED_TRACE(k.name);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place x = b.fx.named("x");
    if (k.own_name) f.function().self_binding = x;
    std::vector<size_t> writes;
    for (char op : k.ops) {
      // Each SSA version is its own identifier of the same declaration.
      Place version = b.fx.named("x");
      b.fx.tables.identifiers[version.identifier].declaration_id =
          b.fx.tables.identifiers[x.identifier].declaration_id;
      if (op == 'd') {
        writes.push_back(f.function().body.blocks[entry].instructions.len());
        f.push(entry, DeclareLocal{LValue{version, InstructionKind::Const}});
      } else if (op == 's') {
        const Place v = f.push(entry, Primitive{1.0});
        writes.push_back(f.function().body.blocks[entry].instructions.len());
        f.push(entry, StoreLocal{LValue{version, InstructionKind::Const}, v});
      } else {
        f.push(entry, PostfixUpdate{version, version});
      }
    }
    const Place temp = b.fx.temp();
    const Place v = f.push(entry, Primitive{2.0});
    f.push(entry, StoreLocal{LValue{temp, InstructionKind::Reassign}, v});
    f.terminate(entry, ReturnTerminal{v});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_FALSE(rewrite_instruction_kinds_based_on_reassignment(fn, b.env).has_value());
    std::vector<InstructionKind> kinds;
    for (size_t at : writes) {
      const InstructionValue& value = b.value_at(fn, entry, at);
      kinds.push_back(std::holds_alternative<StoreLocal>(value)
                          ? std::get<StoreLocal>(value).lvalue.kind
                          : std::get<DeclareLocal>(value).lvalue.kind);
    }
    EXPECT_EQ(kinds, k.expected);
    // A store to a temporary keeps its kind.
    EXPECT_EQ(std::get<StoreLocal>(b.value_at(fn, entry, fn.body.blocks[entry].instructions.len() - 1))
                  .lvalue.kind,
              InstructionKind::Reassign);
  }
}

// The pass keeps its lists of changes for the next function on the thread:
// the changes found in one function never reach the instructions of the
// next, even where the same instruction indices hold stores.
TEST(RewriteInstructionKindsTest, AFunctionIsTheSameWhateverRanBefore) {
  // Stores at indices 1, 3 and 5, to one variable (`shared`) or to three.
  auto run = [](bool shared) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place first = b.fx.named("x");
    std::vector<size_t> writes;
    for (int i = 0; i < 3; ++i) {
      Place target = b.fx.named("x");
      if (shared) {
        b.fx.tables.identifiers[target.identifier].declaration_id =
            b.fx.tables.identifiers[first.identifier].declaration_id;
      }
      const Place v = f.push(entry, Primitive{double(i)});
      writes.push_back(f.function().body.blocks[entry].instructions.len());
      f.push(entry, StoreLocal{LValue{target, InstructionKind::Const}, v});
    }
    const Place last = f.push(entry, Primitive{3.0});
    f.terminate(entry, ReturnTerminal{last});
    HIRFunction fn = f.finish();
    b.adopt();
    EXPECT_FALSE(rewrite_instruction_kinds_based_on_reassignment(fn, b.env).has_value());
    std::vector<InstructionKind> kinds;
    for (size_t at : writes) {
      kinds.push_back(std::get<StoreLocal>(b.value_at(fn, entry, at)).lvalue.kind);
    }
    return kinds;
  };
  const std::vector<InstructionKind> separate(3, InstructionKind::Const);
  const std::vector<InstructionKind> reassigned = {InstructionKind::Let, InstructionKind::Reassign,
                                                   InstructionKind::Reassign};
  EXPECT_EQ(run(true), reassigned);
  EXPECT_EQ(run(false), separate);
  EXPECT_EQ(run(true), reassigned);
}

TEST(RewriteInstructionKindsTest, InconsistentDestructuringChangesNothing) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block();
  const Place a = b.fx.named("a"), fresh = b.fx.named("b"), a2 = b.fx.named("a");
  b.fx.tables.identifiers[a2.identifier].declaration_id =
      b.fx.tables.identifiers[a.identifier].declaration_id;
  const Place one = f.push(entry, Primitive{1.0});
  f.push(entry, StoreLocal{LValue{a, InstructionKind::Reassign}, one});
  const Place arr = f.push(entry, ArrayExpression{b.fx.list<ArrayElement>({one})});
  Place fresh_at = fresh;
  fresh_at.loc = Span(5, 6);
  f.push(entry, Destructure{LValuePattern{ArrayPattern{b.fx.list<ArrayPatternItem>({a2, fresh_at})},
                                          InstructionKind::Let},
                            arr});
  f.terminate(entry, ReturnTerminal{arr});
  HIRFunction fn = f.finish();
  b.adopt();
  const auto error = rewrite_instruction_kinds_based_on_reassignment(fn, b.env);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "Expected consistent kind for destructuring");
  EXPECT_EQ(error->help(), "Other places were `Reassign` but '" +
                               print_place(fresh_at, b.env.tables) + "' is const");
  ASSERT_EQ(error->labels().size(), 1u);
  EXPECT_EQ(error->labels()[0].span, Span(5, 6));
  // Nothing noted before the failure was applied.
  EXPECT_EQ(std::get<StoreLocal>(b.value_at(fn, entry, 1)).lvalue.kind, InstructionKind::Reassign);
  EXPECT_EQ(std::get<Destructure>(b.value_at(fn, entry, 3)).lvalue.kind, InstructionKind::Let);
}

TEST(RewriteInstructionKindsTest, InvariantsOfDeclarations) {
  {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place x = b.fx.named("x");
    f.push(entry, DeclareLocal{LValue{x, InstructionKind::Let}});
    f.push(entry, DeclareLocal{LValue{x, InstructionKind::Let}});
    f.terminate(entry, ReturnTerminal{x});
    HIRFunction fn = f.finish();
    b.adopt();
    const auto error = rewrite_instruction_kinds_based_on_reassignment(fn, b.env);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Expected variable not to be defined prior to declaration");
    EXPECT_EQ(error->help(), print_place(x, b.env.tables) + " was already defined");
  }
  {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place x = b.fx.named("x");
    f.push(entry, PrefixUpdate{x, x});
    f.terminate(entry, ReturnTerminal{x});
    HIRFunction fn = f.finish();
    b.adopt();
    const auto error = rewrite_instruction_kinds_based_on_reassignment(fn, b.env);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Expected variable to have been defined");
  }
  {
    // A destructuring into new names in a value block.
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block(BlockKind::Value);
    const Place x = b.fx.named("x");
    const Place arr = f.push(entry, ArrayExpression{b.fx.list<ArrayElement>({})});
    f.push(entry, Destructure{LValuePattern{ArrayPattern{b.fx.list<ArrayPatternItem>({x})},
                                            InstructionKind::Const},
                              arr});
    f.terminate(entry, ReturnTerminal{arr});
    HIRFunction fn = f.finish();
    b.adopt();
    const auto error = rewrite_instruction_kinds_based_on_reassignment(fn, b.env);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(),
              "TODO: Handle reassignment in a value block where the original declaration was "
              "removed by dead code elimination (DCE)");
  }
}

// Through the pipeline: a conditional expression merges its two arms in one
// phi, and each definition has a fresh identifier.
TEST(EnterSsaTest, ThePipelineRowsRenameAndMerge) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  const auto run = hir_testing::run_pipeline_until("const Foo = (b) => b ? 1 : 2;",
                                                   "eliminate_redundant_phi", {}, options);
  ASSERT_TRUE(run.reached);
  EXPECT_EQ(run.hir, R"(function <anonymous>(<unknown> b$9): <unknown> $8
bb0 (block):
  [1] Ternary test=bb3 fallthrough=bb2
bb3 (value):
  preds: bb0
  [2] <unknown> $10 = LoadLocal <unknown> b$9
  [3] Branch <unknown> $10 consequent=bb4 alternate=bb5 fallthrough=bb2
bb4 (value):
  preds: bb3
  [4] <unknown> $11 = Primitive 1
  [5] <unknown> $13 = StoreLocal Const <unknown> $12 = <unknown> $11
  [6] Goto(Break) bb2
bb5 (value):
  preds: bb3
  [7] <unknown> $14 = Primitive 2
  [8] <unknown> $16 = StoreLocal Const <unknown> $15 = <unknown> $14
  [9] Goto(Break) bb2
bb2 (block):
  preds: bb4, bb5
  <unknown> $17 = phi(bb4: <unknown> $12, bb5: <unknown> $15)
  [10] Return ArrowExpressionBody <unknown> $17
)");
}

}  // namespace
}  // namespace nuv::vavuv
