#include "vuz_ovozi_vivevozu/inference/propagate_scope_dependencies_hir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;

std::string_view sv(const char* text) { return text; }

// Functions written with the fixture, with scope terminals placed by hand
// as the scope-terminal pass leaves them: a scope's range runs from its
// terminal to the first id of its fallthrough block.
struct Bench {
  HirFixture fx;
  FunctionBuilder f = fx.function();
  Environment env = Environment::new_(nullptr, {});
  std::vector<std::pair<ReactiveScopeId, BlockId>> scope_blocks;  // scope, block holding it
  HIRFunction fn;

  Place param(const char* name) {
    const Place p = fx.named(name);
    f.function().params.push(Param{p});
    return p;
  }
  // A named place standing for a later SSA version of `of`.
  Place version(const Place& of) {
    const Place p = fx.named(fx.tables.identifiers[of.identifier].name->value);
    fx.tables.identifiers[p.identifier].declaration_id =
        fx.tables.identifiers[of.identifier].declaration_id;
    return p;
  }
  void type(const Place& place, Type t) {
    fx.tables.types[fx.tables.identifiers[place.identifier].type] = std::move(t);
  }
  ReactiveScopeId scope(BlockId at, BlockId body, BlockId fallthrough, bool pruned = false) {
    const ReactiveScopeId id = fx.scope(0, 0);
    if (pruned) {
      f.terminate(at, PrunedScopeTerminal{body, fallthrough, id});
    } else {
      f.terminate(at, ScopeTerminal{body, fallthrough, id});
    }
    scope_blocks.emplace_back(id, at);
    return id;
  }
  void jump(BlockId from, BlockId to) { f.terminate(from, GotoTerminal{to}); }
  Place array(BlockId block, std::initializer_list<Place> items) {
    auto elements = ArenaVec<ArrayElement>(fx.allocator);
    for (const Place& p : items) elements.push(ArrayElement{p});
    return f.push(block, ArrayExpression{elements});
  }
  void store(BlockId block, const Place& into, const Place& value,
             InstructionKind kind = InstructionKind::Const) {
    f.push(block, StoreLocal{LValue{into, kind}, value});
  }
  Place load(BlockId block, const Place& from) { return f.push(block, LoadLocal{from}); }
  Place property(BlockId block, const Place& object, const char* name) {
    return f.push(block, PropertyLoad{object, sv(name)});
  }

  void run() {
    fn = f.finish();
    for (const auto& [scope, block] : scope_blocks) {
      const BasicBlock& holder = fn.body.blocks[block];
      const BlockId fallthrough = *terminal_fallthrough(holder.terminal);
      const BasicBlock& after = fn.body.blocks[fallthrough];
      const InstructionId end = after.instructions.is_empty()
                                    ? after.terminal.id
                                    : fn.instruction(after.instructions[0]).id;
      fx.tables.scopes[scope].range.start = holder.terminal.id;
      fx.tables.scopes[scope].range.end = end;
    }
    env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
    propagate_scope_dependencies_hir(fn, env);
  }
  std::string line(ReactiveScopeId scope) {
    return hir_testing::print_scope_dependencies(scope, env.tables);
  }
  std::string at(const Place& place) {
    const Identifier& identifier = env.tables.identifiers[place.identifier];
    return std::string(identifier.name ? identifier.name->value : "") + "$" +
           std::to_string(place.identifier.index());
  }
};

std::string at_scope(ReactiveScopeId scope) { return " @" + std::to_string(scope.index()); }

// function C(props) { const x = [props.a.b]; return x; }: the loads come
// before the scope, the read of `.b` proves props.a non-null on the way in.
TEST(ScopeDependenciesTest, AComponentScopeDependsOnTheWholeSafePath) {
  Bench b;
  const Place props = b.param("props");
  b.f.function().fn_type = VavuvFunctionType::Component;
  const BlockId entry = b.f.block(), body = b.f.block(), after = b.f.block();
  const Place t1 = b.load(entry, props);
  const Place t2 = b.property(entry, t1, "a");
  const Place t3 = b.property(entry, t2, "b");
  const ReactiveScopeId s = b.scope(entry, body, after);
  const Place x = b.fx.named("x");
  const Place made = b.array(body, {t3});
  b.fx.set_scope(made, s);
  b.fx.set_scope(x, s);
  b.store(body, x, made);
  b.jump(body, after);
  b.f.terminate(after, ReturnTerminal{b.load(after, x)});
  b.run();
  EXPECT_EQ(b.line(s), "scope @0: dependencies props.a.b; declarations " + b.at(x) + at_scope(s));
  // The printout shows the line under the scope terminal.
  const std::string printed = hir_testing::print_function(b.fn, b.env.tables);
  EXPECT_NE(printed.find("Scope @0"), std::string::npos);
  EXPECT_NE(printed.find("\n  " + b.line(s) + "\n"), std::string::npos) << printed;
}

// let x; scope { if (c) { x = [props.a.b]; } } return x;
struct ConditionalRead {
  ReactiveScopeId scope;
  Place reassigned;
};
ConditionalRead build_conditional_read(Bench& b) {
  const Place props = b.param("props"), cond = b.param("c");
  const BlockId entry = b.f.block(), body = b.f.block(), then = b.f.block(),
                otherwise = b.f.block(), join = b.f.block(), after = b.f.block();
  const Place x = b.fx.named("x");
  b.store(entry, x, b.f.push(entry, Primitive{PrimitiveUndefined{}}), InstructionKind::Let);
  const ReactiveScopeId s = b.scope(entry, body, after);
  b.f.terminate(body, IfTerminal{b.load(body, cond), then, otherwise, join});
  const Place t2 = b.property(then, b.load(then, props), "a");
  const Place x1 = b.version(x);
  b.store(then, x1, b.array(then, {b.property(then, t2, "b")}), InstructionKind::Reassign);
  b.jump(then, join);
  b.jump(otherwise, join);
  b.jump(join, after);
  b.f.terminate(after, ReturnTerminal{b.load(after, x)});
  return {s, x1};
}

// if (c) { x = [props.a.b]; } inside the scope: the read is conditional, so
// only what is known non-null at the scope's start is safe: nothing in a
// plain function (the root alone), the props object in a component.
TEST(ScopeDependenciesTest, AConditionalReadIsCutToWhatIsKnownNonNull) {
  struct Case {
    VavuvFunctionType type;
    const char* expected;
  };
  for (const Case& c : {Case{VavuvFunctionType::Other, "props"},
                        Case{VavuvFunctionType::Component, "props.a"}}) {
    Bench b;
    b.f.function().fn_type = c.type;
    const ConditionalRead read = build_conditional_read(b);
    b.run();
    EXPECT_EQ(b.line(read.scope), "scope @0: dependencies c, " + std::string(c.expected) +
                                      "; reassignments " + b.at(read.reassigned))
        << int(c.type);
  }
}

// [t: [s: y = []] ...]: scope t spans `outer` up to `after`, s nested in it
// spans `inner` up to `inner_after`, where `inner` stores a new array to y
// and jumps; the caller fills `inner_after` and `after`.
struct NestedScopes {
  BlockId inner_after, after;
  ReactiveScopeId t, s;
  Place y;
};
NestedScopes nested_scopes_making_y(Bench& b) {
  const BlockId entry = b.f.block(), outer = b.f.block(), inner = b.f.block(),
                inner_after = b.f.block(), after = b.f.block();
  const ReactiveScopeId t = b.scope(entry, outer, after);
  const ReactiveScopeId s = b.scope(outer, inner, inner_after);
  const Place y = b.fx.named("y");
  b.store(inner, y, b.array(inner, {}));
  b.jump(inner, inner_after);
  return {inner_after, after, t, s, y};
}

// A value made in S nested in T and read after both is handed out by both,
// each entry naming S; a scope without candidates keeps no dependencies.
TEST(ScopeDependenciesTest, AValueReadAfterNestedScopesIsDeclaredByEachNamingTheInnermost) {
  Bench b;
  const auto [inner_after, after, t, s, y] = nested_scopes_making_y(b);
  b.jump(inner_after, after);
  const Place read = b.load(after, y);
  b.f.terminate(after, ReturnTerminal{b.array(after, {read, b.load(after, y)})});
  b.run();
  EXPECT_EQ(b.line(s), "scope @1: declarations " + b.at(y) + at_scope(s));
  EXPECT_EQ(b.line(t), "scope @0: declarations " + b.at(y) + at_scope(s));
  EXPECT_TRUE(b.env.tables.scopes[t].dependencies.is_empty());
}

// A load made in a scope escapes when it is read once that scope has
// closed, wherever the other scopes stand: the inner of two nested scopes
// closing is enough, a scope without loads closing first is not, and a read
// while the producer is still open never is.
TEST(ScopeDependenciesTest, ALoadEscapesWhenReadAfterItsOwnScopeCloses) {
  enum class Shape { ReadInOuterAfterInner, ReadAfterALoadlessScopeThenAfterItsOwn,
                     ReadOnlyInsideItsScope };
  for (const Shape shape : {Shape::ReadInOuterAfterInner,
                            Shape::ReadAfterALoadlessScopeThenAfterItsOwn,
                            Shape::ReadOnlyInsideItsScope}) {
    Bench b;
    const Place p = b.param("p");
    // The blocks in body order.
    const BlockId b0 = b.f.block(), b1 = b.f.block(), b2 = b.f.block(), b3 = b.f.block(),
                  b4 = b.f.block();
    Place loaded;
    bool escapes = true;
    switch (shape) {
      case Shape::ReadInOuterAfterInner: {
        // [outer: [inner: t = p.x] u = [t]] return u
        b.scope(b0, b1, b4);
        b.scope(b1, b2, b3);
        loaded = b.property(b2, b.load(b2, p), "x");
        b.jump(b2, b3);
        const Place u = b.fx.named("u");
        b.store(b3, u, b.array(b3, {loaded}));
        b.jump(b3, b4);
        b.f.terminate(b4, ReturnTerminal{b.load(b4, u)});
        break;
      }
      case Shape::ReadAfterALoadlessScopeThenAfterItsOwn: {
        // [s1: v = []] [s2: t = p.x] return [t, v]
        b.scope(b0, b1, b2);
        const Place v = b.fx.named("v");
        b.store(b1, v, b.array(b1, {}));
        b.jump(b1, b2);
        b.scope(b2, b3, b4);
        loaded = b.property(b3, b.load(b3, p), "x");
        b.jump(b3, b4);
        b.f.terminate(b4, ReturnTerminal{b.array(b4, {loaded, b.load(b4, v)})});
        break;
      }
      case Shape::ReadOnlyInsideItsScope: {
        // [s1: t = p.x; w = [t]] [s2: z = []] return [w, z]
        b.scope(b0, b1, b2);
        loaded = b.property(b1, b.load(b1, p), "x");
        const Place w = b.fx.named("w");
        b.store(b1, w, b.array(b1, {loaded}));
        b.jump(b1, b2);
        b.scope(b2, b3, b4);
        const Place z = b.fx.named("z");
        b.store(b3, z, b.array(b3, {}));
        b.jump(b3, b4);
        b.f.terminate(b4, ReturnTerminal{b.array(b4, {b.load(b4, w), b.load(b4, z)})});
        escapes = false;
        break;
      }
    }
    b.run();
    const EscapingSet escaping = collect_escaping_temporaries(b.fn, b.env);
    EXPECT_EQ(escaping.contains(b.env.tables.identifiers[loaded.identifier].declaration_id),
              escapes)
        << int(shape);
  }
}

// [t: [s: y = []] read y] read y; read y: the first read, with t still
// open, is handed out by s alone; the next, once t is closed too, makes t
// declare it as well, and the last adds nothing.
TEST(ScopeDependenciesTest, AValueReadBetweenItsScopesClosingIsDeclaredByEachOnceClosed) {
  Bench b;
  const auto [inner_after, after, t, s, y] = nested_scopes_making_y(b);
  const Place inside = b.load(inner_after, y);
  b.store(inner_after, b.fx.named("z"), b.array(inner_after, {inside}));
  b.jump(inner_after, after);
  b.f.terminate(after, ReturnTerminal{b.array(after, {b.load(after, y), b.load(after, y)})});
  b.run();
  EXPECT_EQ(b.line(s), "scope @1: declarations " + b.at(y) + at_scope(s));
  EXPECT_EQ(b.line(t).rfind("scope @0: declarations " + b.at(y) + at_scope(s), 0), 0u)
      << b.line(t);
  const ArenaVec<IdentifierId>& declared = b.env.tables.scopes[t].declarations;
  EXPECT_EQ(std::count(declared.begin(), declared.end(), y.identifier), 1);
}

// let x = 0; [scope: x = 1; x = 2; let z = 1; z = 2;] return x;
TEST(ScopeDependenciesTest, AnEarlierVariableReassignedInAScopeIsOneReassignment) {
  Bench b;
  const BlockId entry = b.f.block(), body = b.f.block(), after = b.f.block();
  const Place x = b.fx.named("x");
  b.store(entry, x, b.f.push(entry, Primitive{0.0}), InstructionKind::Let);
  const ReactiveScopeId s = b.scope(entry, body, after);
  const Place x1 = b.version(x), x2 = b.version(x);
  b.store(body, x1, b.f.push(body, Primitive{1.0}), InstructionKind::Reassign);
  b.store(body, x2, b.f.push(body, Primitive{2.0}), InstructionKind::Reassign);
  const Place z = b.fx.named("z");
  const Place z1 = b.version(z);
  b.store(body, z, b.f.push(body, Primitive{1.0}), InstructionKind::Let);
  b.store(body, z1, b.f.push(body, Primitive{2.0}), InstructionKind::Reassign);
  b.jump(body, after);
  b.f.terminate(after, ReturnTerminal{b.load(after, x2)});
  b.run();
  EXPECT_EQ(b.line(s), "scope @0: reassignments " + b.at(x1));
}

// A parameter is valid in every scope; an inner scope's read of a value the
// outer scope made stays with the inner scope; the parameter is passed up.
TEST(ScopeDependenciesTest, InnerScopesPassUpOnlyWhatIsOlderThanTheOuterScope) {
  Bench b;
  const Place p = b.param("p");
  const BlockId entry = b.f.block(), outer = b.f.block(), inner = b.f.block(),
                inner_after = b.f.block(), between = b.f.block(), second = b.f.block(),
                after = b.f.block();
  const ReactiveScopeId o = b.scope(entry, outer, between);
  const Place made = b.fx.named("made");
  b.store(outer, made, b.array(outer, {}));
  const ReactiveScopeId i = b.scope(outer, inner, inner_after);
  const Place inner_value = b.fx.named("inner");
  b.store(inner, inner_value, b.array(inner, {b.load(inner, made), b.load(inner, p)}));
  b.jump(inner, inner_after);
  b.jump(inner_after, between);
  const ReactiveScopeId later = b.scope(between, second, after);
  const Place other = b.fx.named("other");
  b.store(second, other, b.array(second, {b.load(second, p)}));
  b.jump(second, after);
  b.f.terminate(after, ReturnTerminal{b.array(after, {b.load(after, inner_value),
                                                      b.load(after, other)})});
  b.run();
  EXPECT_EQ(b.line(i), "scope @1: dependencies made, p; declarations " + b.at(inner_value) +
                           at_scope(i));
  EXPECT_EQ(b.line(o), "scope @0: dependencies p; declarations " + b.at(inner_value) +
                           at_scope(i));
  EXPECT_EQ(b.line(later),
            "scope @2: dependencies p; declarations " + b.at(other) + at_scope(later));
}

// `ref.current.value` on a use-ref depends on `ref`; a ref value and an
// object method are never dependencies.
TEST(ScopeDependenciesTest, RefReadsDependOnTheRefAndRefValuesAndMethodsAreDropped) {
  Bench b;
  const Place ref = b.param("ref"), value = b.param("value"), method = b.param("method");
  b.type(ref, Type::object("BuiltInUseRefId"));
  b.type(value, Type::object("BuiltInRefValue"));
  b.type(method, Type::object_method());
  const BlockId entry = b.f.block(), body = b.f.block(), after = b.f.block();
  const ReactiveScopeId s = b.scope(entry, body, after);
  const Place current = b.property(body, b.load(body, ref), "current");
  const Place deep = b.property(body, current, "value");
  const Place x = b.fx.named("x");
  b.store(body, x, b.array(body, {deep, b.load(body, value), b.load(body, method)}));
  b.jump(body, after);
  b.f.terminate(after, ReturnTerminal{b.load(after, x)});
  b.run();
  EXPECT_EQ(b.line(s), "scope @0: dependencies ref; declarations " + b.at(x) + at_scope(s));
}

// A load made in one scope and read in a later one is that scope's output
// and the later scope's dependency, by its own identifier.
TEST(ScopeDependenciesTest, ATemporaryReadAfterItsScopeIsDeclaredAndDependedOn) {
  Bench b;
  const Place props = b.param("props");
  b.f.function().fn_type = VavuvFunctionType::Component;
  const BlockId entry = b.f.block(), first = b.f.block(), between = b.f.block(),
                second = b.f.block(), after = b.f.block();
  const ReactiveScopeId s1 = b.scope(entry, first, between);
  const Place loaded = b.property(first, b.load(first, props), "a");
  const Place x = b.fx.named("x");
  b.store(first, x, b.array(first, {loaded}));
  b.jump(first, between);
  const ReactiveScopeId s2 = b.scope(between, second, after);
  const Place y = b.fx.named("y");
  b.store(second, y, b.array(second, {loaded}));
  b.jump(second, after);
  b.f.terminate(after, ReturnTerminal{b.array(after, {b.load(after, x), b.load(after, y)})});
  b.run();
  EXPECT_EQ(b.line(s1), "scope @0: dependencies props.a; declarations " + b.at(loaded) +
                            at_scope(s1) + ", " + b.at(x) + at_scope(s1));
  EXPECT_EQ(b.line(s2), "scope @1: dependencies " + b.at(loaded) + "; declarations " + b.at(y) +
                            at_scope(s2));
}

// Two SSA versions of one variable with equal paths: one dependency, the
// first met.
TEST(ScopeDependenciesTest, VersionsOfOneVariableGiveOneDependency) {
  Bench b;
  const BlockId entry = b.f.block(), body = b.f.block(), after = b.f.block();
  const Place v = b.fx.named("v");
  b.store(entry, v, b.array(entry, {}), InstructionKind::Let);
  const Place v1 = b.version(v);
  b.store(entry, v1, b.array(entry, {}), InstructionKind::Reassign);
  const ReactiveScopeId s = b.scope(entry, body, after);
  const Place x = b.fx.named("x");
  b.store(body, x, b.array(body, {b.load(body, v1), b.load(body, v)}));
  b.jump(body, after);
  b.f.terminate(after, ReturnTerminal{b.load(after, x)});
  b.run();
  const ArenaVec<ReactiveScopeDependency>& deps = b.env.tables.scopes[s].dependencies;
  ASSERT_EQ(deps.size(), 1u);
  EXPECT_EQ(deps[0].identifier, v1.identifier);
}

// [scope: x = [p, p, q]]: a root read twice is one dependency, taking the
// flag of the read met first; the roots keep the order first read.
TEST(ScopeDependenciesTest, ARootReadTwiceTakesItsFirstReadsFlag) {
  for (const bool first_reactive : {true, false}) {
    Bench b;
    const Place p = b.param("p");
    const Place q = b.param("q");
    const BlockId entry = b.f.block(), body = b.f.block(), after = b.f.block();
    const ReactiveScopeId s = b.scope(entry, body, after);
    Place first = p;
    first.reactive = first_reactive;
    Place second = p;
    second.reactive = !first_reactive;
    const Place x = b.fx.named("x");
    b.store(body, x, b.array(body, {first, second, q}));
    b.jump(body, after);
    b.f.terminate(after, ReturnTerminal{b.load(after, x)});
    b.run();
    EXPECT_EQ(b.line(s), "scope @0: dependencies p, q; declarations " + b.at(x) + at_scope(s));
    const ArenaVec<ReactiveScopeDependency>& deps = b.env.tables.scopes[s].dependencies;
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0].reactive, first_reactive);
    EXPECT_TRUE(deps[0].path.is_empty());
  }
}

// A pruned scope passes its reads up to the enclosing scope and gets none.
TEST(ScopeDependenciesTest, APrunedScopePassesItsReadsUpAndKeepsNone) {
  Bench b;
  const Place p = b.param("p");
  const BlockId entry = b.f.block(), outer = b.f.block(), pruned = b.f.block(),
                pruned_after = b.f.block(), after = b.f.block();
  const ReactiveScopeId o = b.scope(entry, outer, after);
  const ReactiveScopeId inner = b.scope(outer, pruned, pruned_after, /*pruned=*/true);
  const Place z = b.fx.named("z");
  b.store(pruned, z, b.array(pruned, {b.load(pruned, p)}));
  b.jump(pruned, pruned_after);
  b.jump(pruned_after, after);
  b.f.terminate(after, ReturnTerminal{b.load(after, z)});
  b.run();
  EXPECT_EQ(b.line(o), "scope @0: dependencies p; declarations " + b.at(z) + at_scope(inner));
  EXPECT_TRUE(b.env.tables.scopes[inner].dependencies.is_empty());
}

// const f = () => props.a; made in a scope: the closure's read counts for
// that scope, through the captured `props`.
TEST(ScopeDependenciesTest, ANestedFunctionsReadsCountForTheScopeThatMakesIt) {
  Bench b;
  const Place props = b.param("props");
  b.f.function().fn_type = VavuvFunctionType::Component;
  FunctionBuilder inner = b.fx.function();
  inner.function().context.push(props);
  const BlockId inner_entry = inner.block();
  const Place captured = inner.push(inner_entry, LoadLocal{props});
  const Place read = inner.push(inner_entry, PropertyLoad{captured, sv("a")});
  inner.terminate(inner_entry, ReturnTerminal{read});
  const FunctionId lowered = b.fx.add_function(inner.finish());

  const BlockId entry = b.f.block(), body = b.f.block(), after = b.f.block();
  const ReactiveScopeId s = b.scope(entry, body, after);
  const Place f = b.fx.named("f");
  b.store(body, f, b.f.push(body, FunctionExpression{std::nullopt, std::nullopt, std::nullopt,
                                                      lowered}));
  b.jump(body, after);
  b.f.terminate(after, ReturnTerminal{b.load(after, f)});
  b.run();
  EXPECT_EQ(b.line(s), "scope @0: dependencies props.a; declarations " + b.at(f) + at_scope(s));
}

// A hoisted declaration before the scope is not where the value is made:
// the store inside the scope is, so the scope hands the value out.
TEST(ScopeDependenciesTest, AHoistedDeclarationIsNotADeclarationSite) {
  for (InstructionKind hoisted : {InstructionKind::HoistedConst, InstructionKind::HoistedLet,
                                  InstructionKind::HoistedFunction}) {
    Bench b;
    const BlockId entry = b.f.block(), body = b.f.block(), after = b.f.block();
    const Place x = b.fx.named("x");
    b.f.push(entry, DeclareLocal{LValue{x, hoisted}});
    const ReactiveScopeId s = b.scope(entry, body, after);
    b.store(body, x, b.array(body, {}));
    b.jump(body, after);
    b.f.terminate(after, ReturnTerminal{b.load(after, x)});
    b.run();
    EXPECT_EQ(b.line(s), "scope @0: declarations " + b.at(x) + at_scope(s)) << int(hoisted);
  }
}

// Loads merged by a phi inside the scope are read where they meet:
// `c ? p : q` depends on c, p and q.
TEST(ScopeDependenciesTest, PhiOperandsThatStandForPathsAreRead) {
  Bench b;
  const Place c = b.param("c"), p = b.param("p"), q = b.param("q");
  const BlockId entry = b.f.block(), body = b.f.block(), then = b.f.block(),
                otherwise = b.f.block(), join = b.f.block(), after = b.f.block();
  const ReactiveScopeId s = b.scope(entry, body, after);
  b.f.terminate(body, IfTerminal{b.load(body, c), then, otherwise, join});
  const Place from_p = b.property(then, b.load(then, p), "v");
  b.jump(then, join);
  const Place from_q = b.load(otherwise, q);
  b.jump(otherwise, join);
  const Place merged = b.fx.temp();
  b.f.phi(join, merged, {{then, from_p}, {otherwise, from_q}});
  const Place x = b.fx.named("x");
  b.store(join, x, b.array(join, {merged}));
  b.jump(join, after);
  b.f.terminate(after, ReturnTerminal{b.load(after, x)});
  b.run();
  EXPECT_EQ(b.line(s), "scope @0: dependencies c, p, q; declarations " + b.at(x) + at_scope(s));
}

// Functions of different shapes and sizes, each run through the pass and
// printed scope by scope.
std::string every_scope(Bench& b) {
  std::string out;
  for (const ReactiveScope& scope : b.env.tables.scopes) out += b.line(scope.id) + "\n";
  return out;
}

std::string component_reading_paths_in_two_scopes() {
  Bench b;
  const Place props = b.param("props");
  b.f.function().fn_type = VavuvFunctionType::Component;
  const BlockId entry = b.f.block(), first = b.f.block(), between = b.f.block(),
                second = b.f.block(), after = b.f.block();
  const Place deep = b.property(entry, b.property(entry, b.load(entry, props), "a"), "b");
  const ReactiveScopeId s1 = b.scope(entry, first, between);
  const Place loaded = b.property(first, b.load(first, props), "c");
  const Place x = b.fx.named("x");
  b.store(first, x, b.array(first, {loaded, deep}));
  b.jump(first, between);
  b.scope(between, second, after);
  const Place y = b.fx.named("y");
  b.store(second, y, b.array(second, {loaded, b.property(second, b.load(second, x), "d")}));
  b.jump(second, after);
  b.f.terminate(after, ReturnTerminal{b.array(after, {b.load(after, x), b.load(after, y)})});
  (void)s1;
  b.run();
  return every_scope(b);
}

std::string plain_function_reading_conditionally() {
  Bench b;
  build_conditional_read(b);
  b.run();
  return every_scope(b);
}

std::string value_read_after_nested_scopes() {
  Bench b;
  const Place p = b.param("p");
  const BlockId entry = b.f.block(), outer = b.f.block(), inner = b.f.block(),
                inner_after = b.f.block(), after = b.f.block();
  b.scope(entry, outer, after);
  b.scope(outer, inner, inner_after);
  const Place y = b.fx.named("y");
  b.store(inner, y, b.array(inner, {b.load(inner, p)}));
  b.jump(inner, inner_after);
  b.jump(inner_after, after);
  b.f.terminate(after, ReturnTerminal{b.array(after, {b.load(after, y)})});
  b.run();
  return every_scope(b);
}

// The pass keeps its tables on the thread from one function to the next:
// what it finds for a function must not depend on those run before it.
TEST(ScopeDependenciesTest, AFunctionsResultDoesNotDependOnTheFunctionsBeforeIt) {
  using Build = std::string (*)();
  const std::vector<Build> builds = {component_reading_paths_in_two_scopes,
                                     plain_function_reading_conditionally,
                                     value_read_after_nested_scopes};
  // Each alone, on a thread of its own that has kept nothing.
  std::vector<std::string> alone;
  for (const Build build : builds) std::thread([&] { alone.push_back(build()); }).join();
  EXPECT_NE(alone[0].find("props.a.b"), std::string::npos) << alone[0];
  std::thread([&] {
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < builds.size(); ++i) EXPECT_EQ(builds[i](), alone[i]) << i;
      for (size_t i = builds.size(); i-- > 0;) EXPECT_EQ(builds[i](), alone[i]) << i;
    }
  }).join();
}

// The same on whole components whose closures run, or may, inside the
// scopes: what the walks found for the nested functions of one component
// (their ids start from 0 in each) must not carry over to the next.
TEST(ScopeDependenciesTest, AComponentsResultDoesNotDependOnTheComponentsBeforeIt) {
  const char* const sources[] = {
      // g is not invoked here; the walk of g, which reads only what g
      // makes, has h invoked. In the next one g is invoked, and h not.
      "function C(p) {\n"
      "  const k = () => p.d;\n"
      "  const g = () => { const h = () => p.a.b.c; h(); };\n"
      "  return <div>{[g, k]}</div>;\n"
      "}",
      "function C(p) {\n"
      "  const k = () => p.d;\n"
      "  const g = () => { const h = () => p.a.b.c; k(); return [h]; };\n"
      "  g();\n"
      "  let x;\n"
      "  if (p.cond) { x = [p.a.b.c]; }\n"
      "  return <div>{x}</div>;\n"
      "}",
      "function C(p) {\n"
      "  const g = () => { const h = () => p.a.b; h(); return p.c; };\n"
      "  return <div>{[g, p.a]}</div>;\n"
      "}",
      "function C(p) {\n"
      "  const k = () => p.d;\n"
      "  const g = () => { const h = () => p.a.b; k(); return [h]; };\n"
      "  const x = [p.a];\n"
      "  g();\n"
      "  return <div>{x}</div>;\n"
      "}",
      "function C(p) {\n"
      "  const g = () => { const h = () => { p.a.b.c; }; h(); };\n"
      "  const y = [p.a?.b];\n"
      "  useEffect(g);\n"
      "  return <div>{y}</div>;\n"
      "}",
      "function C(p) {\n"
      "  const m = () => p.q.r;\n"
      "  const g = () => { const h = () => p.a.b; m(); return h; };\n"
      "  const z = [p.a, p.q];\n"
      "  return <div onClick={g}>{z}</div>;\n"
      "}",
  };
  auto text = [](const char* source) {
    const hir_testing::PipelineRun run =
        hir_testing::run_pipeline_until(source, "propagate_scope_dependencies_hir");
    EXPECT_TRUE(run.reached) << source;
    return run.hir;
  };
  std::vector<std::string> alone;
  for (const char* source : sources) std::thread([&] { alone.push_back(text(source)); }).join();
  std::thread([&] {
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < std::size(sources); ++i) EXPECT_EQ(text(sources[i]), alone[i]) << i;
      for (size_t i = std::size(sources); i-- > 0;) EXPECT_EQ(text(sources[i]), alone[i]) << i;
    }
  }).join();
}

// A closure called in the body proves what it reads non-null where it is
// made, so the scope making it may depend on the whole path; one only
// handed on proves nothing. With the call, the closure's own scope (@0)
// keeps `p.a.b`; without it, the read is cut to `p.a`.
TEST(ScopeDependenciesTest, OnlyAClosureCalledInTheBodyLendsItsReads) {
  struct Case {
    const char* source;
    const char* scope_line;
  };
  const Case cases[] = {
      {"function C(p) {\n"
       "  const f = () => p.a.b;\n"
       "  f();\n"
       "  let x;\n"
       "  if (p.cond) { x = [p.a.b]; }\n"
       "  return <div>{x}</div>;\n"
       "}",
       "scope @0: dependencies p.a.b;"},
      {"function C(p) {\n"
       "  const f = () => p.a.b;\n"
       "  let x;\n"
       "  if (p.cond) { x = [p.a.b, f]; }\n"
       "  return <div>{x}</div>;\n"
       "}",
       "scope @0: dependencies p.a;"},
  };
  for (const Case& c : cases) {
    const hir_testing::PipelineRun run =
        hir_testing::run_pipeline_until(c.source, "propagate_scope_dependencies_hir");
    ASSERT_TRUE(run.reached) << c.source;
    EXPECT_NE(run.hir.find(c.scope_line), std::string::npos) << c.source << "\n" << run.hir;
  }
}

// The pass bounds the declarations by the identifier count: every
// identifier must have a declaration below it when the pass runs, versions
// made by SSA (reassigned, in loops, in branches, in closures) included. A
// declaration past the count would be taken for none.
TEST(ScopeDependenciesTest, EveryDeclarationLiesBelowTheIdentifierCount) {
  const char* const sources[] = {
      "function C(p) {\n"
      "  let x = p.a;\n"
      "  if (p.b) { x = p.c; } else { x = [p.d]; }\n"
      "  return <div>{x}</div>;\n"
      "}",
      "function C(p) {\n"
      "  let n = 0;\n"
      "  for (let i = 0; i < p.items.length; i++) { n = n + p.items[i].v; }\n"
      "  const f = () => { let y = n; y = y + 1; return y; };\n"
      "  return <div onClick={f}>{n}</div>;\n"
      "}",
      "function C(p) {\n"
      "  let s = p?.a?.b;\n"
      "  while (s) { s = s.next; }\n"
      "  return <div>{[s, p.c]}</div>;\n"
      "}",
  };
  for (const char* source : sources) {
    size_t checked = 0;
    const hir_testing::PipelineRun run = hir_testing::run_pipeline_until_observed(
        source, "propagate_scope_dependencies_hir",
        [&](const HIRFunction&, const Environment& env) {
          for (const Identifier& identifier : env.tables.identifiers) {
            EXPECT_LT(identifier.declaration_id.index(), env.tables.identifiers.size()) << source;
            ++checked;
          }
        });
    ASSERT_TRUE(run.reached) << source;
    EXPECT_GT(checked, 0u) << source;
  }
}

}  // namespace
}  // namespace nuv::vavuv
