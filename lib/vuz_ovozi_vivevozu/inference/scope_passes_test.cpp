// Scope alignment, merging, terminals and flattening on HIR built by hand,
// with the ranges set as the earlier passes would leave them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/inference/align_reactive_scopes_to_block_scopes_hir.h"
#include "vuz_ovozi_vivevozu/inference/build_reactive_scope_terminals_hir.h"
#include "vuz_ovozi_vivevozu/inference/flatten_reactive_loops_hir.h"
#include "vuz_ovozi_vivevozu/inference/flatten_scopes_with_hooks_or_use_hir.h"
#include "vuz_ovozi_vivevozu/inference/merge_overlapping_reactive_scopes_hir.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using Bounds = std::pair<uint32_t, uint32_t>;

InstructionId iid(uint32_t n) { return InstructionId::from_usize(n); }

struct Bench {
  HirFixture fx;
  Environment env = Environment::new_(nullptr, {});
  bool adopted = false;

  // A scope [start, end) whose members share its range.
  ReactiveScopeId scope(uint32_t start, uint32_t end) { return fx.scope(start, end); }
  void share(const Place& place, ReactiveScopeId scope) {
    fx.set_scope(place, scope);
    fx.tables.identifiers[place.identifier].mutable_range = fx.tables.scopes[scope].range;
  }
  // A member with a range of its own.
  void member_with_range(const Place& place, ReactiveScopeId scope, uint32_t start, uint32_t end) {
    fx.set_scope(place, scope);
    MutableRange& range = fx.tables.identifiers[place.identifier].mutable_range;
    range.start = iid(start);
    range.end = iid(end);
  }
  void type(const Place& place, Type type) {
    fx.tables.types[fx.tables.identifiers[place.identifier].type] = std::move(type);
  }
  // Moves the tables into an environment with an arena; call once, after
  // building.
  Environment& adopt() {
    env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
    adopted = true;
    return env;
  }
  HirTables& tables() { return adopted ? env.tables : fx.tables; }
  Bounds bounds(ReactiveScopeId scope) {
    const MutableRange& r = tables().scopes[scope].range;
    return {uint32_t(r.start.index()), uint32_t(r.end.index())};
  }
  Bounds bounds(const Place& place) {
    const MutableRange& r = tables().identifiers[place.identifier].mutable_range;
    return {uint32_t(r.start.index()), uint32_t(r.end.index())};
  }
  std::optional<ReactiveScopeId> scope_of(const Place& place) {
    return tables().identifiers[place.identifier].scope;
  }
};

ArenaVec<ObjectExpressionProperty> no_properties(HirFixture& fx) {
  return fx.list<ObjectExpressionProperty>({});
}

// --- Alignment to block scopes

// bb0: [1] x = {}  [2] t = p  [3] if t -> bb1 else bb2
// bb1: [4] y = x   [5] u = 1   [6] w = {}  [7] goto bb2
// bb2: [8] v = w   [9] return v
// `ends_inside` begins before the `if` and ends inside its consequent;
// `only_inside` lives in the consequent alone; `leaves_branch` begins in
// the consequent and is still used after it.
TEST(AlignScopesToBlocksTest, ScopesCrossingAnIfCoverItsWholeRange) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block(), then = f.block(), join = f.block();
  const Place p = b.fx.named("p");
  const Place x = f.push(entry, ObjectExpression{no_properties(b.fx)});
  const Place t = f.push(entry, LoadLocal{p});
  f.terminate(entry, IfTerminal{t, then, join, join});
  const Place y = f.push(then, LoadLocal{x});
  const Place u = f.push(then, Primitive{1.0});
  const Place w = f.push(then, ObjectExpression{no_properties(b.fx)});
  f.terminate(then, GotoTerminal{join, GotoVariant::Break});
  const Place v = f.push(join, LoadLocal{w});
  f.terminate(join, ReturnTerminal{v});
  HIRFunction fn = f.finish();

  const ReactiveScopeId ends_inside = b.scope(1, 5);
  const ReactiveScopeId only_inside = b.scope(5, 6);
  const ReactiveScopeId leaves_branch = b.scope(6, 10);
  b.share(x, ends_inside);
  b.member_with_range(y, ends_inside, 4, 5);  // its own range identity
  b.share(u, only_inside);
  b.share(w, leaves_branch);
  b.share(v, leaves_branch);
  align_reactive_scopes_to_block_scopes_hir(fn, b.adopt());

  EXPECT_EQ(b.bounds(ends_inside), Bounds(1, 8)) << "ends at the first id of the fallthrough";
  EXPECT_EQ(b.bounds(x), Bounds(1, 8)) << "a member sharing the range follows it";
  EXPECT_EQ(b.bounds(y), Bounds(4, 5)) << "a member with its own range keeps it";
  EXPECT_EQ(b.bounds(only_inside), Bounds(5, 6)) << "not active when the if was met";
  EXPECT_EQ(b.bounds(leaves_branch), Bounds(3, 10)) << "starts at the if";
  EXPECT_EQ(b.bounds(v), Bounds(3, 10));
}

// bb0: [1..n] made_i = {}  [n+1] t = p  [n+2] if t -> bb1 else bb2
// bb1: [n+3..2n+2] used_i = made_i  [2n+3] goto bb2
// bb2: [2n+4] v = 1  [2n+5] return v
// Scope i covers made_i and used_i, so every scope is open across the `if`
// at once: the open scopes outgrow one node of their tree, whose nodes the
// thread keeps for the next function.
TEST(AlignScopesToBlocksTest, ManyScopesOpenAcrossAnIfInSuccessiveFunctions) {
  for (const uint32_t n : {300u, 3u, 120u}) {
    SCOPED_TRACE(n);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block(), then = f.block(), join = f.block();
    std::vector<Place> made, used;
    for (uint32_t i = 0; i < n; ++i) {
      made.push_back(f.push(entry, ObjectExpression{no_properties(b.fx)}));
    }
    const Place t = f.push(entry, LoadLocal{b.fx.named("p")});
    f.terminate(entry, IfTerminal{t, then, join, join});
    for (uint32_t i = 0; i < n; ++i) used.push_back(f.push(then, LoadLocal{made[i]}));
    f.terminate(then, GotoTerminal{join, GotoVariant::Break});
    const Place v = f.push(join, Primitive{1.0});
    f.terminate(join, ReturnTerminal{v});
    HIRFunction fn = f.finish();

    std::vector<ReactiveScopeId> scopes;
    for (uint32_t i = 0; i < n; ++i) {
      scopes.push_back(b.scope(i + 1, n + 4 + i));
      b.share(made[i], scopes[i]);
      b.share(used[i], scopes[i]);
    }
    align_reactive_scopes_to_block_scopes_hir(fn, b.adopt());
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_EQ(b.bounds(scopes[i]), Bounds(i + 1, 2 * n + 4)) << "scope " << i;
      ASSERT_EQ(b.bounds(used[i]), Bounds(i + 1, 2 * n + 4)) << "scope " << i;
    }
  }
}

// bb0: [1] ternary test=bb1 fallthrough=bb4
// bb1 (value): [2] o = {}  [3] branch o ? bb2 : bb3
// bb2 (value): [4] a = o  [5] goto bb4      bb3 (value): [6] c = 1  [7] goto bb4
// bb4: [8] r = phi  [9] second = o ... [10] return
TEST(AlignScopesToBlocksTest, AScopeUsedInAValueBlockCoversTheStatementAroundIt) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block(), test = f.block(BlockKind::Value),
                yes = f.block(BlockKind::Value), no = f.block(BlockKind::Value), join = f.block();
  f.terminate(entry, TernaryTerminal{test, join});
  const Place o = f.push(test, ObjectExpression{no_properties(b.fx)});
  f.terminate(test, BranchTerminal{o, yes, no, join});
  const Place a = f.push(yes, LoadLocal{o});
  f.terminate(yes, GotoTerminal{join, GotoVariant::Break});
  const Place c = f.push(no, Primitive{1.0});
  f.terminate(no, GotoTerminal{join, GotoVariant::Break});
  const Place r = f.push(join, LoadLocal{c});
  f.terminate(join, ReturnTerminal{r});
  HIRFunction fn = f.finish();

  const ReactiveScopeId in_test = b.scope(2, 3);
  const ReactiveScopeId in_branch = b.scope(4, 5);
  b.share(o, in_test);
  b.share(a, in_branch);
  align_reactive_scopes_to_block_scopes_hir(fn, b.adopt());
  // From the ternary's terminal to the first id of its fallthrough, for the
  // test block and the branches (value blocks inside the value block) alike.
  EXPECT_EQ(b.bounds(in_test), Bounds(1, 8));
  EXPECT_EQ(b.bounds(in_branch), Bounds(1, 8));
  EXPECT_EQ(b.bounds(o), Bounds(1, 8));
}

// bb0: [1] label bb1 fallthrough=bb2
// bb1: [2] label bb3 fallthrough=bb4
// bb3: [3] o = {}  [4] goto bb2 (a break out of both labels) or bb4
// bb4: [5] goto bb2
// bb2: [6] return
TEST(AlignScopesToBlocksTest, ABreakPastAnInnerLabelWidensToTheOuterLabel) {
  struct Case {
    const char* what;
    bool outer;
    Bounds expected;
  };
  for (const Case& c : {Case{"to the outer label's fallthrough", true, {1, 6}},
                        Case{"to the innermost fallthrough: the ordinary end", false, {3, 5}}}) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block(), outer = f.block(), inner = f.block(), inner_done = f.block(),
                  done = f.block();
    f.terminate(entry, LabelTerminal{outer, done});
    f.terminate(outer, LabelTerminal{inner, inner_done});
    const Place o = f.push(inner, ObjectExpression{no_properties(b.fx)});
    f.terminate(inner, GotoTerminal{c.outer ? done : inner_done, GotoVariant::Break});
    f.terminate(inner_done, GotoTerminal{done, GotoVariant::Break});
    f.terminate(done, ReturnTerminal{f.push(done, Primitive{1.0})});
    HIRFunction fn = f.finish();
    const ReactiveScopeId scope = b.scope(3, 5);
    b.share(o, scope);
    align_reactive_scopes_to_block_scopes_hir(fn, b.adopt());
    EXPECT_EQ(b.bounds(scope), c.expected) << c.what;
  }
}

// Two labels that share their fallthrough are both pending when the break
// to it is met: the break widens to the outer one, the first pending.
// bb0: [1] label bb1 (fallthrough bb3)
// bb1: [2] label bb2 (fallthrough bb3)
// bb2: [3] o = {}  [4] goto bb3
// bb3: [5] return
TEST(AlignScopesToBlocksTest, ABreakToAFallthroughPendingTwiceWidensToTheFirst) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block(), outer = f.block(), inner = f.block(), done = f.block();
  f.terminate(entry, LabelTerminal{outer, done});
  f.terminate(outer, LabelTerminal{inner, done});
  const Place o = f.push(inner, ObjectExpression{no_properties(b.fx)});
  f.terminate(inner, GotoTerminal{done, GotoVariant::Break});
  f.terminate(done, ReturnTerminal{f.push(done, Primitive{1.0})});
  HIRFunction fn = f.finish();
  const ReactiveScopeId scope = b.scope(3, 5);
  b.share(o, scope);
  align_reactive_scopes_to_block_scopes_hir(fn, b.adopt());
  EXPECT_EQ(b.bounds(scope), (Bounds{1, 5}));
}

// --- Merging overlapping scopes

// Instructions 1 to 10 in one block; each scope has one member, the lvalue
// of the instruction given, sharing its range; a mutation reads a scope's
// member as the object of a property store.
struct MergeCase {
  const char* what;
  std::vector<Bounds> scopes;
  std::vector<uint32_t> defined_at;                    // per scope
  std::vector<std::pair<uint32_t, size_t>> mutations;  // (instruction, scope)
  std::vector<size_t> roots;                           // per scope: whose scope it ends in
  std::vector<Bounds> ranges;                          // per scope: its member's range
};

TEST(MergeOverlappingScopesTest, OverlapsAndOuterMutationsMergeNestedScopesStayApart) {
  const std::vector<MergeCase> cases = {
      {"[1:4] and [2:6] overlap: one scope [1:6] named by the first",
       {{1, 4}, {2, 6}},
       {1, 2},
       {},
       {0, 0},
       {{1, 6}, {2, 6}}},
      {"[1:3] and [3:5] only touch", {{1, 3}, {3, 5}}, {1, 3}, {}, {0, 1}, {{1, 3}, {3, 5}}},
      {"[2:4] inside [1:6] stays apart", {{1, 6}, {2, 4}}, {1, 2}, {}, {0, 1}, {{1, 6}, {2, 4}}},
      {"[2:4] inside [1:6] mutating the outer value merges",
       {{1, 6}, {2, 4}},
       {1, 2},
       {{3, 0}},
       {0, 0},
       {{1, 6}, {2, 4}}},
      {"a mutation of the outer value after the inner scope closed merges nothing",
       {{1, 8}, {2, 4}},
       {1, 2},
       {{5, 0}},
       {0, 1},
       {{1, 8}, {2, 4}}},
      {"the same start and end merge as soon as they start",
       {{2, 5}, {2, 5}},
       {2, 3},
       {},
       {0, 0},
       {{2, 5}, {2, 5}}},
      {"a chain of overlaps ends in one scope",
       {{1, 4}, {2, 6}, {5, 8}},
       {1, 2, 5},
       {},
       {0, 0, 0},
       {{1, 8}, {2, 6}, {5, 8}}},
      {"an empty range never merges", {{1, 6}, {3, 3}}, {1, 3}, {{4, 1}}, {0, 1}, {{1, 6}, {3, 3}}},
  };
  for (const MergeCase& c : cases) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    std::vector<Place> members;
    std::vector<ReactiveScopeId> scopes;
    for (const Bounds& s : c.scopes) {
      members.push_back(b.fx.temp());
      scopes.push_back(b.scope(s.first, s.second));
      b.share(members.back(), scopes.back());
    }
    for (uint32_t i = 1; i <= 10; ++i) {
      InstructionValue value = Primitive{double(i)};
      for (const auto& [at, scope] : c.mutations) {
        if (at == i) {
          value = PropertyStore{members[scope], std::string_view("x"), {}, b.fx.temp()};
        }
      }
      bool defined = false;
      for (size_t s = 0; s < members.size(); ++s) {
        if (c.defined_at[s] == i) {
          f.push_into(entry, members[s], value);
          defined = true;
        }
      }
      if (!defined) f.push(entry, value);
    }
    f.terminate(entry, ReturnTerminal{b.fx.temp()});
    HIRFunction fn = f.finish();
    merge_overlapping_reactive_scopes_hir(fn, b.adopt());
    for (size_t s = 0; s < members.size(); ++s) {
      EXPECT_EQ(b.scope_of(members[s]), scopes[c.roots[s]]) << c.what << ", scope " << s;
      EXPECT_EQ(b.bounds(members[s]), c.ranges[s]) << c.what << ", scope " << s;
    }
    EXPECT_EQ(b.bounds(scopes[0]), c.ranges[0]) << c.what;
  }
}

// [1] o = {} (outer [1:6])  [2] n = 1 (primitive, in the outer scope too)
// [3] f = closure capturing o or n, in its own scope [3:5]  [4] call f
TEST(MergeOverlappingScopesTest, AClosureCapturingAPrimitiveMergesNothing) {
  for (const bool primitive : {true, false}) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place o = f.push(entry, ObjectExpression{no_properties(b.fx)});
    const Place n = f.push(entry, Primitive{1.0});
    HIRFunction inner = b.fx.function().finish();
    inner.context = b.fx.list<Place>({primitive ? n : o});
    const FunctionId id = b.fx.add_function(std::move(inner));
    const Place closure = f.push(entry, FunctionExpression{{}, {}, {}, id});
    f.push(entry, CallExpression{closure, b.fx.list<CallArgument>({})});
    f.terminate(entry, ReturnTerminal{closure});
    HIRFunction fn = f.finish();
    const ReactiveScopeId outer = b.scope(1, 6), own = b.scope(3, 5);
    b.share(o, outer);
    b.share(n, outer);
    b.type(n, Type::primitive());
    b.share(closure, own);
    merge_overlapping_reactive_scopes_hir(fn, b.adopt());
    EXPECT_EQ(b.scope_of(closure), primitive ? own : outer) << primitive;
  }
}

// [1] r = {}  [2] g = r.g  [3] q = {}  [4] h = q.h  [5] x = 5
// [6] i = q.h(x)  [7] o = r.g(i)  [8] return o
// A scope takes in a call when it holds the method's load and ends at or
// before the call; the inner call comes first, so a scope it widens can
// then hold the outer load up to the outer call.
TEST(MergeOverlappingScopesTest, ScopesHoldingAMethodLoadTakeInItsCall) {
  struct Case {
    const char* what;
    Bounds range;
    int member;  // 0: r, 1: q, 2: x
    Bounds expected;
  };
  const Case cases[] = {
      {"both loads: widened for the inner call, then the outer", {1, 5}, 0, {1, 8}},
      {"only the inner load", {3, 5}, 1, {3, 7}},
      {"the inner load, ending at the inner call", {4, 6}, 1, {4, 7}},
      {"ends after both calls", {1, 9}, 0, {1, 9}},
      {"holds no load", {5, 6}, 2, {5, 6}},
      {"empty", {2, 2}, 0, {2, 2}},
  };
  for (const Case& c : cases) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place r = f.push(entry, ObjectExpression{no_properties(b.fx)});
    const Place g = f.push(entry, PropertyLoad{r, std::string_view("g")});
    const Place q = f.push(entry, ObjectExpression{no_properties(b.fx)});
    const Place h = f.push(entry, PropertyLoad{q, std::string_view("h")});
    const Place x = f.push(entry, Primitive{5.0});
    const Place i = f.push(entry, MethodCall{q, h, b.fx.list<CallArgument>({x})});
    const Place o = f.push(entry, MethodCall{r, g, b.fx.list<CallArgument>({i})});
    f.terminate(entry, ReturnTerminal{o});
    HIRFunction fn = f.finish();
    const Place members[] = {r, q, x};
    const ReactiveScopeId scope = b.scope(c.range.first, c.range.second);
    b.share(members[c.member], scope);
    merge_overlapping_reactive_scopes_hir(fn, b.adopt());
    EXPECT_EQ(b.bounds(scope), c.expected) << c.what;
    EXPECT_EQ(b.bounds(members[c.member]), c.expected) << c.what;
  }
}

// [1] r = {}  [2] g = r.g  [3] x = 5  [4] y = 6  [5] o = r.g(x)  [6] return o
// The scope of r, [1:3), takes in the call and becomes [1:6); a scope of y
// that then starts inside it and ends after it merges with it, one that
// ends before the call (where r is read) stays nested. Both are judged on
// the widened range.
TEST(MergeOverlappingScopesTest, AScopeWidenedForACallMergesWithTheScopeItNowOverlaps) {
  struct Case {
    const char* what;
    Bounds later;  // the scope of y
    bool merged;
    Bounds expected;  // of the scope of r
  };
  const Case cases[] = {
      {"overlaps the widened range", {4, 7}, true, {1, 7}},
      {"ends inside the widened range, before the call", {4, 5}, false, {1, 6}},
  };
  for (const Case& c : cases) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place r = f.push(entry, ObjectExpression{no_properties(b.fx)});
    const Place g = f.push(entry, PropertyLoad{r, std::string_view("g")});
    const Place x = f.push(entry, Primitive{5.0});
    const Place y = f.push(entry, Primitive{6.0});
    const Place o = f.push(entry, MethodCall{r, g, b.fx.list<CallArgument>({x})});
    f.terminate(entry, ReturnTerminal{o});
    HIRFunction fn = f.finish();
    const ReactiveScopeId first = b.scope(1, 3), later = b.scope(c.later.first, c.later.second);
    b.share(r, first);
    b.share(y, later);
    merge_overlapping_reactive_scopes_hir(fn, b.adopt());
    EXPECT_EQ(b.scope_of(y), c.merged ? first : later) << c.what;
    EXPECT_EQ(b.bounds(first), c.expected) << c.what;
  }
}

// The method calls gathered for one function are not those of the next:
// [1] r = {}  [2] g = r.g  [3] x = 5  [4] o = r.<method>(x), the method
// being the load g in the first function and a place never assigned in the
// second, whose scope of r, [1:3), then takes in no call.
TEST(MergeOverlappingScopesTest, TheCallsOfOneFunctionAreNotKeptForTheNext) {
  for (const bool loaded : {true, false}) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    const Place r = f.push(entry, ObjectExpression{no_properties(b.fx)});
    const Place g = f.push(entry, PropertyLoad{r, std::string_view("g")});
    const Place x = f.push(entry, Primitive{5.0});
    const Place method = loaded ? g : b.fx.temp();
    const Place o = f.push(entry, MethodCall{r, method, b.fx.list<CallArgument>({x})});
    f.terminate(entry, ReturnTerminal{o});
    HIRFunction fn = f.finish();
    const ReactiveScopeId scope = b.scope(1, 3);
    b.share(r, scope);
    merge_overlapping_reactive_scopes_hir(fn, b.adopt());
    const Bounds expected = loaded ? Bounds{1, 5} : Bounds{1, 3};
    EXPECT_EQ(b.bounds(scope), expected) << loaded;
  }
}

// --- Scope terminals

// One block of instructions 1 to `count`, then a terminal; scopes and
// their members as given. The block ends in an `if` to a join block
// holding a phi of a value from each predecessor.
struct SplitBench : Bench {
  HIRFunction fn;
  std::vector<Place> values;
  BlockId entry, then, join;

  explicit SplitBench(uint32_t count) {
    FunctionBuilder f = fx.function();
    entry = f.block();
    then = f.block();
    join = f.block();
    for (uint32_t i = 1; i <= count; ++i) values.push_back(f.push(entry, Primitive{double(i)}));
    f.terminate(entry, IfTerminal{values.back(), then, join, join});
    const Place other = f.push(then, Primitive{0.0});
    f.terminate(then, GotoTerminal{join, GotoVariant::Break});
    const Place merged = fx.temp();
    f.phi(join, merged, {{entry, values.back()}, {then, other}});
    f.terminate(join, ReturnTerminal{merged});
    fn = f.finish();
  }
  // The member of the new scope is the instruction at `start`.
  ReactiveScopeId add(uint32_t start, uint32_t end) {
    const ReactiveScopeId s = scope(start, end);
    share(values[start - 1], s);
    return s;
  }
  std::string print() { return hir_testing::print_function(fn, tables()); }
};

TEST(ScopeTerminalsTest, AScopeSplitsItsBlockIntoScopeBodyAndFallthrough) {
  SplitBench b(6);
  const ReactiveScopeId scope = b.add(3, 5);
  ASSERT_FALSE(build_reactive_scope_terminals_hir(b.fn, b.adopt()).has_value());
  // Renumbered: the `Scope` terminal and the break take ids of their own.
  // The piece keeping the old terminal is the join's predecessor now; its
  // phi operand moves to the end.
  EXPECT_EQ(b.print(), R"(function <anonymous>(): <unknown> $0
bb0 (block):
  [1] <unknown> $1 = Primitive 1
  [2] <unknown> $2 = Primitive 2
  [3] Scope @0 block=bb3 fallthrough=bb4
bb3 (block):
  preds: bb0
  [4] <unknown> $3_@0[3:7] = Primitive 3
  [5] <unknown> $4 = Primitive 4
  [6] Goto(Break) bb4
bb4 (block):
  preds: bb3
  [7] <unknown> $5 = Primitive 5
  [8] <unknown> $6 = Primitive 6
  [9] If <unknown> $6 consequent=bb1 alternate=bb2 fallthrough=bb2
bb1 (block):
  preds: bb4
  [10] <unknown> $7 = Primitive 0
  [11] Goto(Break) bb2
bb2 (block):
  preds: bb1, bb4
  <unknown> $8 = phi(bb1: <unknown> $7, bb4: <unknown> $6)
  [12] Return Statement <unknown> $8
)");
  EXPECT_EQ(b.bounds(scope), Bounds(3, 7));
}

TEST(ScopeTerminalsTest, ScopesEndingAtTheTerminalOrNestingShareBlocksCorrectly) {
  {
    // The fallthrough holds only the terminal the block had.
    SplitBench b(2);
    b.add(2, 3);
    ASSERT_FALSE(build_reactive_scope_terminals_hir(b.fn, b.adopt()).has_value());
    const BasicBlock& fallthrough = b.fn.body.blocks[BlockId::from_usize(4)];
    EXPECT_TRUE(fallthrough.instructions.is_empty());
    EXPECT_EQ(fallthrough.terminal.kind(), TerminalKind::If);
  }
  {
    // [2:8] with [4:6]: the inner `Scope` terminal ends a block of the
    // outer scope's body, and the inner fallthrough breaks to the outer one.
    SplitBench b(9);
    const ReactiveScopeId outer = b.add(2, 8), inner = b.add(4, 6);
    ASSERT_FALSE(build_reactive_scope_terminals_hir(b.fn, b.adopt()).has_value());
    std::vector<std::string> terminals;
    for (const BasicBlock& block : b.fn.body.blocks.values()) {
      terminals.push_back(hir_testing::print_terminal(block.terminal, b.tables()));
    }
    EXPECT_EQ(terminals, (std::vector<std::string>{
                             "Scope @0 block=bb3 fallthrough=bb4",
                             "Scope @1 block=bb5 fallthrough=bb6",
                             "Goto(Break) bb6",
                             "Goto(Break) bb4",
                             "If <unknown> $9 consequent=bb1 alternate=bb2 fallthrough=bb2",
                             "Goto(Break) bb2",
                             "Return Statement <unknown> $11",
                         }));
    EXPECT_EQ(b.bounds(outer), Bounds(2, 12));
    EXPECT_EQ(b.bounds(inner), Bounds(5, 9));
  }
}

TEST(ScopeTerminalsTest, OverlappingScopesAreAnInvariantAndChangeNothing) {
  SplitBench b(9);
  b.add(2, 6);
  b.add(4, 8);
  Environment& env = b.adopt();
  const std::string before = b.print();
  const auto error = build_reactive_scope_terminals_hir(b.fn, env);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "Invalid nesting in program blocks or scopes");
  EXPECT_EQ(error->help(), "Items overlap but are not nested: 2:6(4:8)");
  EXPECT_EQ(b.print(), before);
}

TEST(ScopeTerminalsTest, WithoutScopesTheBlocksAreOnlyReorderedAndRenumbered) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block(), orphan = f.block(), done = f.block();
  f.push(entry, Primitive{1.0});
  f.terminate(entry, GotoTerminal{done, GotoVariant::Break});
  f.terminate(orphan, GotoTerminal{done, GotoVariant::Break});
  const Place empty_scope_member = f.push(done, Primitive{2.0});
  f.terminate(done, ReturnTerminal{empty_scope_member});
  HIRFunction fn = f.finish();
  b.share(empty_scope_member, b.scope(4, 4));  // an empty range makes no terminal
  ASSERT_FALSE(build_reactive_scope_terminals_hir(fn, b.adopt()).has_value());
  EXPECT_EQ(hir_testing::print_function(fn, b.tables()), R"(function <anonymous>(): <unknown> $0
bb0 (block):
  [1] <unknown> $1 = Primitive 1
  [2] Goto(Break) bb2
bb2 (block):
  preds: bb0
  [3] <unknown> $2_@0 = Primitive 2
  [4] Return Statement <unknown> $2_@0
)");
}

// --- Flattening

// bb0: Scope(enclosing) -> bb1, ft bb7
// bb1: For init=bb2 test=bb3 loop=bb4 ft=bb6
// bb2: goto bb3      bb3: branch -> bb4 / bb6
// bb4: Scope(inside) -> bb5, ft bb8    bb5: [..] goto bb8   bb8: goto bb3
// bb6: goto bb7      bb7: Scope(after) -> bb9, ft bb10  bb9: goto bb10  bb10: return
TEST(FlattenReactiveLoopsTest, ScopesInsideALoopBodyArePrunedOthersStay) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block(), loop = f.block(), init = f.block(),
                test = f.block(BlockKind::Loop), body = f.block(), inside = f.block(),
                continue_ = f.block(), loop_done = f.block(), after = f.block(),
                after_body = f.block(), done = f.block();
  const ReactiveScopeId enclosing = b.scope(1, 2), in_loop = b.scope(3, 4), later = b.scope(5, 6);
  f.terminate(entry, ScopeTerminal{loop, after, enclosing});
  f.terminate(loop, ForTerminal{init, test, std::nullopt, body, loop_done});
  f.terminate(init, GotoTerminal{test, GotoVariant::Break});
  f.terminate(test, BranchTerminal{f.push(test, Primitive{true}), body, loop_done, loop_done});
  f.terminate(body, ScopeTerminal{inside, continue_, in_loop});
  f.push(inside, Primitive{1.0});
  f.terminate(inside, GotoTerminal{continue_, GotoVariant::Break});
  f.terminate(continue_, GotoTerminal{test, GotoVariant::Continue});
  f.terminate(loop_done, GotoTerminal{after, GotoVariant::Break});
  f.terminate(after, ScopeTerminal{after_body, done, later});
  f.terminate(after_body, GotoTerminal{done, GotoVariant::Break});
  f.terminate(done, ReturnTerminal{f.push(done, Primitive{2.0})});
  HIRFunction fn = f.finish();
  flatten_reactive_loops_hir(fn);
  EXPECT_EQ(fn.body.blocks[entry].terminal.kind(), TerminalKind::Scope);
  ASSERT_EQ(fn.body.blocks[body].terminal.kind(), TerminalKind::PrunedScope);
  const auto& pruned = std::get<PrunedScopeTerminal>(fn.body.blocks[body].terminal.data);
  EXPECT_EQ(pruned.block, inside);
  EXPECT_EQ(pruned.fallthrough, continue_);
  EXPECT_EQ(pruned.scope, in_loop);
  EXPECT_EQ(fn.body.blocks[after].terminal.kind(), TerminalKind::Scope);
}

// The callee kinds a scope may hold; the shapes are the default ones or
// registered by the case.
enum class Callee { Hook, UseOperator, PlainFunction, Untyped, UnknownShape };

struct HookBench : Bench {
  // bb0: Scope(outer) -> bb1, ft bb2
  // bb1: [1] g = callee  Scope(inner) -> bb3, ft bb4
  // bb3: [2] maybe a value  [3] call g   goto bb4
  // bb4: goto bb2
  // bb2: [4] call of `after` callee, return
  HIRFunction fn;
  BlockId entry, outer_body, outer_done, inner_body, inner_done;
  ReactiveScopeId outer, inner;

  Type callee_type(Callee callee) {
    switch (callee) {
      case Callee::Hook:
        return Type::function(Type::poly(), ShapeId("BuiltInUseContextHook"), false);
      case Callee::UseOperator:
        return Type::function(Type::poly(), ShapeId("BuiltInUseOperator"), false);
      case Callee::PlainFunction:
        return Type::function(Type::poly(), ShapeId("BuiltInFunction"), false);
      case Callee::Untyped:
        return Type::poly();
      case Callee::UnknownShape:
        return Type::function(Type::poly(), ShapeId("NoSuchShape"), false);
    }
    return Type::poly();
  }

  void build(Callee callee, bool computes_value, std::optional<Callee> after = std::nullopt) {
    FunctionBuilder f = fx.function();
    entry = f.block();
    outer_body = f.block();
    inner_body = f.block();
    inner_done = f.block();
    outer_done = f.block();
    outer = scope(1, 2);
    inner = scope(2, 3);
    f.terminate(entry, ScopeTerminal{outer_body, outer_done, outer});
    const Place g =
        f.push(outer_body, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}});
    type(g, callee_type(callee));
    f.terminate(outer_body, ScopeTerminal{inner_body, inner_done, inner});
    if (computes_value) f.push(inner_body, ArrayExpression{fx.list<ArrayElement>({})});
    f.push(inner_body, CallExpression{g, fx.list<CallArgument>({})});
    f.terminate(inner_body, GotoTerminal{inner_done, GotoVariant::Break});
    f.terminate(inner_done, GotoTerminal{outer_done, GotoVariant::Break});
    if (after) {
      const Place h =
          f.push(outer_done, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "h"}});
      type(h, callee_type(*after));
      f.push(outer_done, CallExpression{h, fx.list<CallArgument>({})});
    }
    f.terminate(outer_done, ReturnTerminal{f.push(outer_done, Primitive{1.0})});
    fn = f.finish();
  }
  TerminalKind kind(BlockId block) { return fn.body.blocks[block].terminal.kind(); }
};

TEST(FlattenScopesWithHooksTest, ScopesOpenAroundAHookCallArePruned) {
  struct Case {
    const char* what;
    Callee callee;
    bool computes_value;
    TerminalKind outer, inner;
  };
  const Case cases[] = {
      {"a scope holding only the hook call becomes a label; the one around it is pruned",
       Callee::Hook, false, TerminalKind::PrunedScope, TerminalKind::Label},
      {"a scope computing a value and calling a hook is pruned with the scopes around it",
       Callee::Hook, true, TerminalKind::PrunedScope, TerminalKind::PrunedScope},
      {"`use` prunes like a hook", Callee::UseOperator, false, TerminalKind::PrunedScope,
       TerminalKind::Label},
      {"a plain function call keeps the scopes", Callee::PlainFunction, true, TerminalKind::Scope,
       TerminalKind::Scope},
      {"a callee without a function type keeps the scopes", Callee::Untyped, true,
       TerminalKind::Scope, TerminalKind::Scope},
  };
  for (const Case& c : cases) {
    HookBench b;
    b.build(c.callee, c.computes_value);
    ASSERT_FALSE(flatten_scopes_with_hooks_or_use_hir(b.fn, b.adopt()).has_value()) << c.what;
    EXPECT_EQ(b.kind(b.entry), c.outer) << c.what;
    EXPECT_EQ(b.kind(b.outer_body), c.inner) << c.what;
    if (c.inner == TerminalKind::Label) {
      const auto& label = std::get<LabelTerminal>(b.fn.body.blocks[b.outer_body].terminal.data);
      EXPECT_EQ(label.block, b.inner_body);
      EXPECT_EQ(label.fallthrough, b.inner_done);
    }
  }
}

TEST(FlattenScopesWithHooksTest, AHookAfterTheScopesFallthroughPrunesNothing) {
  HookBench b;
  b.build(Callee::PlainFunction, true, Callee::Hook);
  ASSERT_FALSE(flatten_scopes_with_hooks_or_use_hir(b.fn, b.adopt()).has_value());
  EXPECT_EQ(b.kind(b.entry), TerminalKind::Scope);
  EXPECT_EQ(b.kind(b.outer_body), TerminalKind::Scope);
}

TEST(FlattenScopesWithHooksTest, AnUnregisteredCalleeShapeStopsBeforeAnyChange) {
  HookBench b;
  // The hook in the inner scope would prune both; the unknown shape after
  // them is met in the first walk, before anything is replaced.
  b.build(Callee::Hook, false, Callee::UnknownShape);
  const auto error = flatten_scopes_with_hooks_or_use_hir(b.fn, b.adopt());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "[HIR] Vevari internal error: cannot resolve shape NoSuchShape");
  EXPECT_EQ(b.kind(b.entry), TerminalKind::Scope);
  EXPECT_EQ(b.kind(b.outer_body), TerminalKind::Scope);
}

// The thread keeps the walk's tables for the next function: a scope left
// waiting on a block the walk had passed (as a malformed graph may leave
// one) must not close a scope of the next function at a block of the same
// id. Each function is run alone and after the other.
TEST(FlattenScopesWithHooksTest, KeptTablesLeaveNothingForTheNextFunction) {
  auto leave_waiting = [] {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId first = f.block(), passed = f.block(), opens = f.block(), body = f.block();
    f.terminate(first, GotoTerminal{passed, GotoVariant::Break});
    f.terminate(passed, GotoTerminal{opens, GotoVariant::Break});
    f.terminate(opens, ScopeTerminal{body, passed, b.scope(1, 2)});
    f.terminate(body, ReturnTerminal{f.push(body, Primitive{1.0})});
    HIRFunction fn = f.finish(false);
    ASSERT_FALSE(flatten_scopes_with_hooks_or_use_hir(fn, b.adopt()).has_value());
    EXPECT_EQ(fn.body.blocks[opens].terminal.kind(), TerminalKind::Scope);
  };
  auto hook_in_nested_scopes = [] {
    HookBench b;
    b.build(Callee::Hook, false);
    ASSERT_FALSE(flatten_scopes_with_hooks_or_use_hir(b.fn, b.adopt()).has_value());
    // The outer scope's first block has the id the waiting scope named.
    EXPECT_EQ(b.kind(b.entry), TerminalKind::PrunedScope);
    EXPECT_EQ(b.kind(b.outer_body), TerminalKind::Label);
  };
  hook_in_nested_scopes();
  leave_waiting();
  hook_in_nested_scopes();
  leave_waiting();
  leave_waiting();
  hook_in_nested_scopes();
}

// A tagged template in a scope: only a typed tag that reads its callee and
// every argument and returns an ordinary value keeps the scope.
TEST(FlattenScopesWithHooksTest, TaggedTemplatesPruneUnlessTheTagOnlyReads) {
  struct Case {
    const char* what;
    std::optional<FunctionSignature> signature;  // none: an untyped tag
    bool prunes;
  };
  FunctionSignature reads;
  reads.positional_params = {Effect::Read};
  reads.rest_param = Effect::Read;
  reads.return_value_kind = MutabilityKind::Primitive;
  FunctionSignature first_only = reads;
  first_only.rest_param.reset();  // the interpolation has no parameter
  FunctionSignature captures = reads;
  captures.rest_param = Effect::Capture;
  FunctionSignature impure = reads;
  impure.impure = true;
  FunctionSignature returns_poly = reads;
  returns_poly.return_value_kind = MutabilityKind::PossiblyFrozen;
  FunctionSignature hook = reads;
  hook.hook_kind = HookKind::Custom;
  const Case cases[] = {
      {"an untyped tag", std::nullopt, true},
      {"a tag reading the strings and the interpolation", reads, false},
      {"a tag without an effect for the interpolation", first_only, true},
      {"a tag capturing the interpolation", captures, true},
      {"an impure tag", impure, true},
      {"a tag whose result may be frozen", returns_poly, true},
      {"a hook tag", hook, true},
  };
  for (const Case& c : cases) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block(), body = f.block(), done = f.block();
    f.terminate(entry, ScopeTerminal{body, done, b.scope(1, 5)});
    const Place tag = f.push(body, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "tag"}});
    const Place x = f.push(body, Primitive{1.0});
    f.push(body,
           TaggedTemplateExpression{tag, b.fx.list<TemplateQuasi>({}), b.fx.list<Place>({x})});
    f.terminate(body, GotoTerminal{done, GotoVariant::Break});
    f.terminate(done, ReturnTerminal{x});
    HIRFunction fn = f.finish();
    Environment& env = b.adopt();
    if (c.signature) {
      env.tables.types[env.tables.identifiers[tag.identifier].type] =
          env.shapes.add_function({}, *c.signature, Type::poly(), std::nullopt, false);
    }
    ASSERT_FALSE(flatten_scopes_with_hooks_or_use_hir(fn, env).has_value()) << c.what;
    EXPECT_EQ(fn.body.blocks[entry].terminal.kind(),
              c.prunes ? TerminalKind::PrunedScope : TerminalKind::Scope)
        << c.what;
  }
}

}  // namespace
}  // namespace nuv::vavuv
