#include "vuz_ovozi_vivevozu/inference/infer_reactive_scope_variables.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;

InstructionId iid(uint32_t n) { return InstructionId::from_usize(n); }

// Builds with the fixture; ranges are set as range inference would leave
// them, then the tables go to an environment.
struct Bench {
  HirFixture fx;
  Environment env = Environment::new_(nullptr, {});
  void range(const Place& place, uint32_t start, uint32_t end) {
    MutableRange& r = fx.tables.identifiers[place.identifier].mutable_range;
    r.start = iid(start);
    r.end = iid(end);
  }
  // Every instruction's result lives for its own instruction, as range
  // inference leaves an unmutated value.
  void own_ranges(const HIRFunction& fn) {
    for (const Instruction& instruction : fn.instructions) {
      const uint32_t i = uint32_t(instruction.id.index());
      range(instruction.lvalue, i, i + 1);
    }
  }
  void primitive(const Place& place) {
    fx.tables.types[fx.tables.identifiers[place.identifier].type] = Type::primitive();
  }
  void adopt(EnvironmentConfig config = {}) {
    env = Environment::new_(&fx.allocator, config);
    env.tables = std::move(fx.tables);
  }
  const Identifier& id(const Place& place) { return env.tables.identifiers[place.identifier]; }
  std::optional<ReactiveScopeId> scope(const Place& place) { return id(place).scope; }
  std::pair<uint32_t, uint32_t> range_of(const Place& place) {
    return {uint32_t(id(place).mutable_range.start.index()),
            uint32_t(id(place).mutable_range.end.index())};
  }
};

ArenaVec<CallArgument> args(HirFixture& fx, std::initializer_list<CallArgument> list) {
  return fx.list<CallArgument>(list);
}

// function C(p) { const a = []; a.push(p.x); return a; }, with the ranges
// that make `a` mutable up to the push: the creation, the store and the
// push share one scope, and every member carries its range.
TEST(InferReactiveScopeVariablesTest, ACreationAndItsMutationShareOneScope) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place p = b.fx.named("p"), a = b.fx.named("a");
  f.function().params.push(Param{p});
  const BlockId entry = f.block();
  const Place array = f.push(entry, ArrayExpression{b.fx.list<ArrayElement>({})});     // 1
  f.push(entry, StoreLocal{LValue{a, InstructionKind::Const}, array});                 // 2
  const Place receiver = f.push(entry, LoadLocal{a});                                  // 3
  const Place push = f.push(entry, PropertyLoad{receiver, std::string_view("push")});  // 4
  const Place props = f.push(entry, LoadLocal{p});                                     // 5
  const Place x = f.push(entry, PropertyLoad{props, std::string_view("x")});           // 6
  const Place call = f.push(entry, MethodCall{receiver, push, args(b.fx, {x})});       // 7
  const Place result = f.push(entry, LoadLocal{a});                                    // 8
  f.terminate(entry, ReturnTerminal{result});                                          // 9
  HIRFunction fn = f.finish();
  b.own_ranges(fn);
  for (const Place& member : {array, a, receiver}) b.range(member, 1, 8);
  b.range(p, 0, 0);
  b.primitive(call);
  b.adopt();
  ASSERT_FALSE(infer_reactive_scope_variables(fn, b.env).has_value());
  const auto scope = b.scope(array);
  ASSERT_TRUE(scope.has_value());
  for (const Place& member : {a, receiver, push}) EXPECT_EQ(b.scope(member), scope);
  EXPECT_EQ(b.range_of(push), (std::pair<uint32_t, uint32_t>{1, 8}));
  EXPECT_EQ(b.env.tables.scopes[*scope].range.end, iid(8));
  // Reads that nothing mutates stay out; the call's primitive result too.
  for (const Place& other : {props, x, call, result, p}) EXPECT_FALSE(b.scope(other).has_value());
  EXPECT_EQ(b.env.tables.scopes.size(), 1u);
}

// The sets left for the next row serve that function and environment
// alone, once; anything else (another function, a grown identifier table,
// a second take) works its own sets out.
TEST(InferReactiveScopeVariablesTest, LeftSetsServeOnlyTheirOwnFunctionOnce) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block();
  const Place object = f.push(entry, ObjectExpression{b.fx.list<ObjectExpressionProperty>({})});
  const Place global = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}});
  const Place call = f.push(entry, CallExpression{global, args(b.fx, {object})});
  f.terminate(entry, ReturnTerminal{call});
  HIRFunction fn = f.finish();
  b.own_ranges(fn);
  b.range(object, 1, 4);
  b.range(global, 0, 0);
  FunctionBuilder g = b.fx.function();
  const BlockId other_entry = g.block();
  const Place other_value = g.push(other_entry, Primitive{1.0});
  g.terminate(other_entry, ReturnTerminal{other_value});
  HIRFunction other = g.finish();
  b.own_ranges(other);
  b.adopt();

  const std::vector<IdentifierId> computed = mutable_value_sets(fn, b.env).items();
  ASSERT_FALSE(computed.empty());
  // A marker set no function here would give.
  auto marker = [&] {
    DisjointSet<IdentifierId> sets;
    sets.union_all({global.identifier, other_value.identifier});
    return sets;
  };
  const std::vector<IdentifierId> marked = marker().items();
  ASSERT_NE(marked, computed);

  keep_mutable_value_sets(fn, b.env, marker());
  EXPECT_EQ(take_mutable_value_sets(fn, b.env).items(), marked);
  EXPECT_EQ(take_mutable_value_sets(fn, b.env).items(), computed);

  keep_mutable_value_sets(fn, b.env, marker());
  EXPECT_EQ(take_mutable_value_sets(other, b.env).items(),
            mutable_value_sets(other, b.env).items());
  EXPECT_EQ(take_mutable_value_sets(fn, b.env).items(), computed);

  keep_mutable_value_sets(fn, b.env, marker());
  drop_mutable_value_sets();
  EXPECT_EQ(take_mutable_value_sets(fn, b.env).items(), computed);

  keep_mutable_value_sets(fn, b.env, marker());
  (void)b.env.new_identifier();
  EXPECT_EQ(take_mutable_value_sets(fn, b.env).items(), computed);

  // The row itself takes what was left: the scopes follow the left sets.
  keep_mutable_value_sets(fn, b.env, marker());
  ASSERT_FALSE(infer_reactive_scope_variables(fn, b.env).has_value());
  ASSERT_TRUE(b.scope(global).has_value());
  EXPECT_EQ(b.scope(other_value), b.scope(global));
  EXPECT_FALSE(b.scope(object).has_value());
}

// The walk that works the sets out also notes whether the function has a
// hand-memoized region and its last id, so that the scope row need not walk
// again; those notes go with the sets left for the same function only. Here
// the left sets are B's, but the thread's last walk was A's (no region, a
// smaller last id), or A's walk came after B's sets were left: B's region
// must still become one scope, as when B's sets are worked out afresh, and
// as when B's own notes go with them.
TEST(InferReactiveScopeVariablesTest, LeftSetsBringTheirWalksNotesForTheirFunctionOnly) {
  struct Built {
    Bench b;
    HIRFunction with_region, without;
    Place global, call, value;
  };
  // B: StartMemoize, a global's call (work) and a primitive, FinishMemoize,
  // then return: the three values join one scope only through the region.
  auto build = [] {
    auto built = std::make_unique<Built>();
    Bench& b = built->b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    f.push(entry, StartMemoize{1});
    built->global = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}});
    built->call = f.push(entry, CallExpression{built->global, args(b.fx, {})});
    built->value = f.push(entry, Primitive{1.0});
    FinishMemoize finish;
    finish.decl = built->value;
    finish.manual_memo_id = 1;
    f.push(entry, finish);
    f.terminate(entry, ReturnTerminal{built->call});
    built->with_region = f.finish();
    b.own_ranges(built->with_region);
    FunctionBuilder g = b.fx.function();
    const BlockId other_entry = g.block();
    g.terminate(other_entry, ReturnTerminal{g.push(other_entry, Primitive{2.0})});
    built->without = g.finish();
    b.own_ranges(built->without);
    b.adopt();
    return built;
  };
  auto partition = [](Built& built) {
    std::vector<std::optional<ReactiveScopeId>> scopes;
    for (const Place& p : {built.global, built.call, built.value}) {
      scopes.push_back(built.b.scope(p));
    }
    return scopes;
  };

  auto fresh = build();
  drop_mutable_value_sets();
  ASSERT_FALSE(infer_reactive_scope_variables(fresh->with_region, fresh->b.env).has_value());
  const auto expected = partition(*fresh);
  ASSERT_TRUE(expected.front().has_value());
  for (const auto& scope : expected) EXPECT_EQ(scope, expected.front());

  // A's walk comes before B's sets are left, or after.
  enum class Order { OwnWalkLast, OtherWalkLast, OtherWalkAfterLeaving };
  for (const Order order :
       {Order::OwnWalkLast, Order::OtherWalkLast, Order::OtherWalkAfterLeaving}) {
    SCOPED_TRACE(int(order));
    auto run = build();
    DisjointSet<IdentifierId> sets = mutable_value_sets(run->with_region, run->b.env);
    if (order == Order::OtherWalkLast) (void)mutable_value_sets(run->without, run->b.env);
    keep_mutable_value_sets(run->with_region, run->b.env, std::move(sets));
    if (order == Order::OtherWalkAfterLeaving) {
      (void)mutable_value_sets(run->without, run->b.env);
    }
    ASSERT_FALSE(infer_reactive_scope_variables(run->with_region, run->b.env).has_value());
    EXPECT_EQ(partition(*run), expected);
  }
}

// Members [3:7] and [5:12] meet at instruction 5: one scope [3:12]; a
// global read there (start 0) stays out. Locations merge to the outer
// bounds.
TEST(InferReactiveScopeVariablesTest, OneScopeSpansItsMembersRangesAndLocations) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block();
  std::vector<Place> pad;
  for (int i = 0; i < 2; ++i) pad.push_back(f.push(entry, Primitive{double(i)}));  // 1, 2
  const Place early =
      f.push(entry, ObjectExpression{b.fx.list<ObjectExpressionProperty>({})});  // 3
  const Place global = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}});
  const Place joined = f.push(entry, CallExpression{global, args(b.fx, {early})});  // 5
  for (int i = 0; i < 6; ++i) pad.push_back(f.push(entry, Primitive{double(i)}));   // 6-11
  f.terminate(entry, ReturnTerminal{joined});                                       // 12
  HIRFunction fn = f.finish();
  b.own_ranges(fn);
  b.range(early, 3, 7);
  b.range(joined, 5, 12);
  b.range(global, 0, 0);
  b.fx.tables.identifiers[early.identifier].loc = Span(40, 50);
  b.fx.tables.identifiers[joined.identifier].loc = Span(30, 45);
  b.adopt();
  ASSERT_FALSE(infer_reactive_scope_variables(fn, b.env).has_value());
  ASSERT_TRUE(b.scope(early).has_value());
  EXPECT_EQ(b.scope(joined), b.scope(early));
  EXPECT_FALSE(b.scope(global).has_value());
  const ReactiveScope& scope = b.env.tables.scopes[*b.scope(early)];
  EXPECT_EQ(scope.range.start, iid(3));
  EXPECT_EQ(scope.range.end, iid(12));
  for (const Place& member : {early, joined}) {
    EXPECT_EQ(b.range_of(member), (std::pair<uint32_t, uint32_t>{3, 12}));
    // The range is the scope's, identity included.
    EXPECT_EQ(b.id(member).mutable_range.range_id, scope.range.range_id);
  }
  ASSERT_TRUE(scope.loc.has_value());
  EXPECT_EQ(scope.loc->start, 30u);
  EXPECT_EQ(scope.loc->end, 50u);
}

// Which single instructions open a scope of their own, ranges one
// instruction long.
TEST(InferReactiveScopeVariablesTest, WhatMayAllocateGetsAScope) {
  enum class Shape { PrimitiveCall, ObjectCall, MethodCallLoad, RestDestructure, PlainDestructure };
  struct Case {
    const char* name;
    Shape shape;
    bool scoped;  // the instruction's lvalue
  };
  const std::vector<Case> cases = {
      {"a call with a primitive result", Shape::PrimitiveCall, false},
      {"a call with another result", Shape::ObjectCall, true},
      {"a method call with a primitive result", Shape::MethodCallLoad, false},
      {"a destructuring with a rest element", Shape::RestDestructure, true},
      {"a destructuring without one", Shape::PlainDestructure, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place v = b.fx.named("v"), item = b.fx.named("item");
    f.function().params.push(Param{v});
    const BlockId entry = f.block();
    const Place loaded = f.push(entry, LoadLocal{v});
    std::optional<Place> method;
    Place subject;
    switch (c.shape) {
      case Shape::PrimitiveCall:
      case Shape::ObjectCall:
        subject = f.push(entry, CallExpression{loaded, args(b.fx, {})});
        break;
      case Shape::MethodCallLoad:
        method = f.push(entry, PropertyLoad{loaded, std::string_view("m")});
        subject = f.push(entry, MethodCall{loaded, *method, args(b.fx, {})});
        break;
      case Shape::RestDestructure:
      case Shape::PlainDestructure: {
        ArenaVec<ArrayPatternItem> items = b.fx.list<ArrayPatternItem>({item});
        if (c.shape == Shape::RestDestructure) {
          items = b.fx.list<ArrayPatternItem>({SpreadPattern{item}});
        }
        subject = f.push(
            entry, Destructure{LValuePattern{ArrayPattern{items}, InstructionKind::Const}, loaded});
        break;
      }
    }
    f.terminate(entry, ReturnTerminal{subject});
    HIRFunction fn = f.finish();
    b.own_ranges(fn);
    b.own_ranges(fn);
    if (c.shape != Shape::ObjectCall) b.primitive(subject);
    b.adopt();
    ASSERT_FALSE(infer_reactive_scope_variables(fn, b.env).has_value());
    EXPECT_EQ(b.scope(subject).has_value(), c.scoped);
    // The loaded method always gets one, here of its own.
    if (method) {
      EXPECT_TRUE(b.scope(*method).has_value());
    }
    EXPECT_FALSE(b.scope(loaded).has_value());
    EXPECT_FALSE(b.scope(item).has_value());
  }
}

// x = c ? y : z read after the join. Unmutated, the phi joins its operands
// only in the forest mode; an operand defined in the block itself or later
// (a loop) unites it with them and with the variable's first declaration.
TEST(InferReactiveScopeVariablesTest, PhisJoinTheirOperands) {
  struct Case {
    const char* name;
    bool forest;
    bool operand_after;  // the second operand's range starts at the join
    bool joined;
  };
  const std::vector<Case> cases = {
      {"not mutated", false, false, false},
      {"not mutated, forest", true, false, true},
      {"an operand starting at the join", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place x = b.fx.named("x"), x1 = b.fx.named("x"), x2 = b.fx.named("x"),
                phi = b.fx.named("x");
    for (const Place& version : {x1, x2, phi}) {
      b.fx.tables.identifiers[version.identifier].declaration_id =
          b.fx.tables.identifiers[x.identifier].declaration_id;
    }
    const BlockId entry = f.block(), then = f.block(), other = f.block(), join = f.block();
    f.push(entry, DeclareLocal{LValue{x, InstructionKind::Let}});                               // 1
    const Place test = f.push(entry, Primitive{true});                                          // 2
    f.terminate(entry, IfTerminal{test, then, other, join});                                    // 3
    const Place one = f.push(then, ObjectExpression{b.fx.list<ObjectExpressionProperty>({})});  // 4
    f.push(then, StoreLocal{LValue{x1, InstructionKind::Reassign}, one});                       // 5
    f.terminate(then, GotoTerminal{join});                                                      // 6
    const Place two =
        f.push(other, ObjectExpression{b.fx.list<ObjectExpressionProperty>({})});  // 7
    f.push(other, StoreLocal{LValue{x2, InstructionKind::Reassign}, two});         // 8
    f.terminate(other, GotoTerminal{join});                                        // 9
    f.phi(join, phi, {{then, x1}, {other, x2}});
    const Place read = f.push(join, LoadLocal{phi});  // 10
    f.terminate(join, ReturnTerminal{read});          // 11
    HIRFunction fn = f.finish();
    b.own_ranges(fn);
    b.own_ranges(fn);
    b.range(x1, 5, 6);
    b.range(x2, c.operand_after ? 10 : 8, c.operand_after ? 11 : 9);
    b.range(phi, 0, 0);  // never mutated, so the read at 10 does not pull it in
    EnvironmentConfig config;
    config.enable_forest = c.forest;
    b.adopt(config);
    ASSERT_FALSE(infer_reactive_scope_variables(fn, b.env).has_value());
    const auto scope = b.scope(phi);
    EXPECT_EQ(scope.has_value(), c.joined);
    if (!c.joined) continue;
    EXPECT_EQ(b.scope(x1), scope);
    EXPECT_EQ(b.scope(x2), scope);
    // The first declaration joins only a mutated phi.
    EXPECT_EQ(b.scope(x), c.operand_after ? scope : std::nullopt);
  }
}

TEST(InferReactiveScopeVariablesTest, ARangePastTheLastInstructionIsAnInvariant) {
  struct Case {
    uint32_t start, end;
    const char* message;  // empty when valid
  };
  // Ids 1 to 3: M + 1 is 4.
  const std::vector<Case> cases = {
      {1, 4, ""},
      {1, 5,
       "Invalid mutable range for scope: Scope @0 has range [1:5] but the valid range is [1:4]"},
      {0, 3,
       "Invalid mutable range for scope: Scope @0 has range [0:3] but the valid range is [1:4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place array = f.push(entry, ArrayExpression{b.fx.list<ArrayElement>({})});
    f.push(entry, Primitive{1.0});
    f.terminate(entry, ReturnTerminal{array});
    HIRFunction fn = f.finish();
    b.own_ranges(fn);
    b.own_ranges(fn);
    b.range(array, c.start, c.end);
    b.adopt();
    const auto error = infer_reactive_scope_variables(fn, b.env);
    if (std::string_view(c.message).empty()) {
      EXPECT_FALSE(error.has_value());
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->message(), c.message);
    }
    // The scope and the member's assignment stay either way.
    EXPECT_EQ(b.scope(array), ReactiveScopeId::from_usize(0));
  }
}

// The scopes of the values defined between a StartMemoize and its
// FinishMemoize, as the pipeline leaves them at this row: none when the
// row is not reached.
std::vector<std::optional<uint32_t>> memo_region_scopes(std::string_view source,
                                                        PluginOptions options = {}) {
  std::vector<std::optional<uint32_t>> scopes;
  hir_testing::run_pipeline_until_observed(
      source, "infer_reactive_scope_variables",
      [&](const HIRFunction& fn, const Environment& env) {
        bool inside = false;
        for (const BasicBlock& block : fn.body.blocks.values()) {
          for (InstructionIndex index : block.instructions) {
            const Instruction& instruction = fn.instruction(index);
            if (std::holds_alternative<StartMemoize>(instruction.value)) inside = true;
            if (std::holds_alternative<FinishMemoize>(instruction.value)) inside = false;
            if (!inside || std::holds_alternative<StartMemoize>(instruction.value)) continue;
            const auto& scope = env.tables.identifiers[instruction.lvalue.identifier].scope;
            scopes.push_back(scope ? std::optional(uint32_t(scope->index())) : std::nullopt);
          }
        }
      },
      {}, options);
  return scopes;
}

// A computation memoized by hand is one scope: the loop's values, the call
// whose result is dropped and the primitive result alike. One of cheap
// values alone gets none, and without the preservation guarantee the
// values keep the scopes of their own ranges.
TEST(InferReactiveScopeVariablesTest, AHandMemoizedComputationIsOneScope) {
  const std::string_view loop =
      "import { useMemo } from 'vavuv';\n"
      "function C({ xs }) { const t = useMemo(() => {\n"
      "  let s = 0; for (const x of xs) { g(); s += x; } return s;\n"
      "}, [xs]); return <b>{t}</b>; }";
  const auto joined = memo_region_scopes(loop);
  ASSERT_GT(joined.size(), 5u);
  for (const auto& scope : joined) EXPECT_EQ(scope, joined.front());
  EXPECT_TRUE(joined.front().has_value());

  const auto cheap = memo_region_scopes(
      "import { useMemo } from 'vavuv';\n"
      "function C({ a }) { const t = useMemo(() => a * 2 + 1, [a]); return <b>{t}</b>; }");
  ASSERT_FALSE(cheap.empty());
  for (const auto& scope : cheap) EXPECT_FALSE(scope.has_value());

  PluginOptions off;
  off.environment.enable_preserve_existing_memoization_guarantees = false;
  off.environment.validate_preserve_existing_memoization_guarantees = true;
  const auto own = memo_region_scopes(loop, off);
  ASSERT_EQ(own.size(), joined.size());
  EXPECT_NE(own, joined);
}

}  // namespace
}  // namespace nuv::vavuv
