/*
 * Checks that a method load ends in the same scope as its call, and an object method in the same
 * scope as its object. The alignment tests build small functions by hand: they push instructions,
 * finish the function, give places their scopes with `Bench::join`, move the tables into the
 * environment with `adopt`, run a pass and read scopes and ranges back. Other tests compile source
 * text up to a named pipeline row and inspect the function there. The last test checks ranges
 * instead of scope ids: no scope may hold a load without its call.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/inference/align_method_call_scopes.h"
#include "vuz_ovozi_vivevozu/inference/align_object_method_scopes.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;

// Plain instruction numbers with the end excluded: {2, 3} covers instruction 2 alone.
struct Range {
  uint32_t start, end;
};

// Functions built with the fixture, scopes set as scope inference leaves
// them: each member shares its scope's range.
struct Bench {
  HirFixture fx;
  // A placeholder until `adopt` replaces it. `join` writes to the fixture's tables and the readers
  // below look in `env.tables`, so join before `adopt` and read after it.
  Environment env = Environment::new_(nullptr, {});

  ReactiveScopeId join(const Place& place, Range range) {
    const ReactiveScopeId scope = fx.scope(range.start, range.end);
    join(place, scope);
    return scope;
  }
  void join(const Place& place, ReactiveScopeId scope) {
    Identifier& identifier = fx.tables.identifiers[place.identifier];
    identifier.scope = scope;
    // Copies the whole range, its identity included. That identity is what makes the place a
    // sharer, so a later change to the scope's range can reach it.
    identifier.mutable_range = fx.tables.scopes[scope].range;
  }
  void adopt() {
    env = Environment::new_(&fx.allocator, {});
    // Functions, scopes and identifiers move together, so the ids held by a test stay valid while
    // `fx.tables` must no longer be used.
    env.tables = std::move(fx.tables);
  }
  std::optional<ReactiveScopeId> scope(const Place& place) const {
    return env.tables.identifiers[place.identifier].scope;
  }
  std::pair<uint32_t, uint32_t> range(ReactiveScopeId scope) const {
    const MutableRange& r = env.tables.scopes[scope].range;
    return {uint32_t(r.start.index()), uint32_t(r.end.index())};
  }
  std::pair<uint32_t, uint32_t> range(const Place& place) const {
    const MutableRange& r = env.tables.identifiers[place.identifier].mutable_range;
    return {uint32_t(r.start.index()), uint32_t(r.end.index())};
  }
};

// receiver [1], method load [2], call [3], return [4].
struct MethodCallFn {
  BlockId entry;
  Place receiver, load, call;
};
// Leaves both places without a scope. The push order fixes the instruction numbers, and the ranges
// {2, 3} for the load and {3, 4} for the call used by the tests depend on it.
MethodCallFn method_call(Bench& b, FunctionBuilder& f) {
  const BlockId entry = f.block();
  MethodCallFn out;
  out.entry = entry;
  out.receiver = f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "o"}});
  out.load = f.push(entry, PropertyLoad{out.receiver, std::string_view("m")});
  out.call = f.push(entry, MethodCall{out.receiver, out.load, b.fx.list<CallArgument>({})});
  f.terminate(entry, ReturnTerminal{out.call});
  return out;
}

TEST(AlignMethodCallScopesTest, TheMethodLoadFollowsItsCall) {
  struct Case {
    const char* what;
    // An empty option leaves that place outside any scope.
    std::optional<Range> load, call;
    // The load ends in the call's scope (else in none); the call's scope's
    // range afterwards.
    bool load_in_call_scope;
    std::optional<Range> call_range;
  };
  const std::vector<Case> cases = {
      {"both scoped: they merge into the call's, spanning both", Range{2, 3}, Range{3, 4}, true,
       Range{2, 4}},
      {"a merged start of 0 wins", Range{0, 3}, Range{3, 4}, true, Range{0, 4}},
      {"a scoped load feeding an unscoped call loses its scope", Range{2, 3}, std::nullopt, false,
       std::nullopt},
      {"an unscoped load joins the call's scope, whose range stays", std::nullopt, Range{3, 4},
       true, Range{3, 4}},
      {"neither scoped: nothing changes", std::nullopt, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const MethodCallFn m = method_call(b, f);
    HIRFunction fn = f.finish();
    std::optional<ReactiveScopeId> load_scope, call_scope;
    // Scopes live in the identifier table and not in the function, so they can be set after
    // `finish`.
    if (c.load) load_scope = b.join(m.load, *c.load);
    if (c.call) call_scope = b.join(m.call, *c.call);
    // A named member of the call's scope, no instruction's lvalue, shares
    // its range.
    const Place member = b.fx.named("member");
    if (call_scope) b.join(member, *call_scope);
    b.adopt();
    align_method_call_scopes(fn, b.env);
    // When the load is to join the call, this compares with the call's original scope id, so a
    // merge that kept the load's scope instead would fail. In the first case the range is then
    // min(2, 3) to max(3, 4), which is {2, 4}.
    EXPECT_EQ(b.scope(m.load), c.load_in_call_scope ? call_scope : std::nullopt) << c.what;
    EXPECT_EQ(b.scope(m.call), call_scope) << c.what;
    if (c.call_range) {
      const std::pair<uint32_t, uint32_t> want{c.call_range->start, c.call_range->end};
      EXPECT_EQ(b.range(*call_scope), want) << c.what;
      EXPECT_EQ(b.range(m.call), want) << c.what;
      // The member is reached only through the shared range identity, so this fails if the new
      // range is written to the scope and the instruction results alone.
      EXPECT_EQ(b.range(member), want) << c.what;
    }
    // The absorbed scope itself is left as it was.
    if (load_scope) {
      const std::pair<uint32_t, uint32_t> was{c.load->start, c.load->end};
      EXPECT_EQ(b.range(*load_scope), was) << c.what;
    }
  }
}

// The outer function holds no method call, so the expected merge can only come from following the
// closure into its lowered function.
TEST(AlignMethodCallScopesTest, NestedFunctionsAreAlignedInTheSameRun) {
  Bench b;
  FunctionBuilder inner = b.fx.function();
  const MethodCallFn m = method_call(b, inner);
  HIRFunction inner_fn = inner.finish();
  const ReactiveScopeId call_scope = b.join(m.call, Range{3, 4});
  b.join(m.load, Range{2, 3});
  // The function must be in the tables before `adopt` moves them. The places in `m` are still
  // usable, since they name identifiers and not parts of the function.
  const FunctionId id = b.fx.add_function(std::move(inner_fn));
  FunctionBuilder outer = b.fx.function();
  const BlockId entry = outer.block();
  FunctionExpression closure;
  closure.lowered_func = id;
  outer.terminate(entry, ReturnTerminal{outer.push(entry, closure)});
  HIRFunction fn = outer.finish();
  b.adopt();
  align_method_call_scopes(fn, b.env);
  EXPECT_EQ(b.scope(m.load), call_scope);
  EXPECT_EQ(b.range(call_scope), (std::pair<uint32_t, uint32_t>{2, 4}));
}

// method [1], object holding it [2], a read of the object [3], return [4].
struct ObjectFn {
  Place method, object, read;
};
// The property's value is the very place the method was stored in, which ties the object to its
// method. The extra read at 3 gives the object a use after its creation, matching the range {2, 4}
// set for it.
ObjectFn object_with_method(Bench& b, FunctionBuilder& f) {
  FunctionBuilder body = b.fx.function();
  const BlockId inner_entry = body.block();
  body.terminate(inner_entry, ReturnTerminal{body.push(inner_entry, Primitive{1.0})});
  const FunctionId id = b.fx.add_function(body.finish());
  const BlockId entry = f.block();
  ObjectFn out;
  out.method = f.push(entry, ObjectMethod{id});
  out.object = f.push(entry, ObjectExpression{b.fx.list<ObjectExpressionProperty>(
                                 {ObjectProperty{IdentifierKey{"m"}, out.method}})});
  out.read = f.push(entry, LoadLocal{out.object});
  f.terminate(entry, ReturnTerminal{out.read});
  return out;
}

TEST(AlignObjectMethodScopesTest, AnObjectAndItsMethodShareOneScope) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const ObjectFn o = object_with_method(b, f);
  HIRFunction fn = f.finish();
  const ReactiveScopeId method_scope = b.join(o.method, Range{1, 2});
  // The two ranges overlap nowhere, {1, 2} ending where {2, 4} begins, yet the scopes must merge:
  // the start becomes min(1, 2) and the end max(2, 4).
  const ReactiveScopeId object_scope = b.join(o.object, Range{2, 4});
  const Place object_member = b.fx.named("kept");
  b.join(object_member, object_scope);
  b.adopt();
  align_object_method_scopes(fn, b.env);
  // The method's scope absorbs the object's and spans both.
  EXPECT_EQ(b.scope(o.method), method_scope);
  EXPECT_EQ(b.scope(o.object), method_scope);
  EXPECT_EQ(b.range(method_scope), (std::pair<uint32_t, uint32_t>{1, 4}));
  EXPECT_EQ(b.range(o.method), (std::pair<uint32_t, uint32_t>{1, 4}));
  // Only instruction lvalues are re-pointed; the absorbed scope is kept.
  EXPECT_EQ(b.scope(object_member), object_scope);
  EXPECT_EQ(b.range(object_scope), (std::pair<uint32_t, uint32_t>{2, 4}));
}

// Server output infers no scopes: an object or method without one is left
// alone instead of failing.
TEST(AlignObjectMethodScopesTest, WithoutScopesThereIsNothingToAlign) {
  // Covers neither place having a scope and the object alone having one; in the second case the
  // object must keep its scope though its method has none.
  for (const bool object_scoped : {false, true}) {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const ObjectFn o = object_with_method(b, f);
    HIRFunction fn = f.finish();
    if (object_scoped) b.join(o.object, Range{2, 4});
    b.adopt();
    EXPECT_EQ(internal_error_text([&] { align_object_method_scopes(fn, b.env); }),
              kNoInternalError);
    EXPECT_EQ(b.scope(o.method), std::nullopt);
    EXPECT_EQ(b.scope(o.object).has_value(), object_scoped);
  }
}

TEST(AlignObjectMethodScopesTest, ServerOutputRunsThroughTheScopeRows) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  options.output_mode = OutputMode::Ssr;
  const auto run =
      hir_testing::run_pipeline_until("function C() { const o = { m() {} }; return o; }",
                                      "align_object_method_scopes", {}, options);
  ASSERT_TRUE(run.reached) << testing::PrintToString(run.diagnostics);
  // Shows that the method is present in the printed function; without it, the absence of `_@`
  // checked next would prove nothing.
  EXPECT_NE(run.hir.find("= ObjectMethod"), std::string::npos) << run.hir;
  EXPECT_EQ(run.hir.find("_@"), std::string::npos) << run.hir;
}

TEST(AlignObjectMethodScopesTest, AnObjectLiteralWithAMethodEndsInOneScope) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  std::optional<ReactiveScopeId> method, object;
  const bool reached = hir_testing::run_pipeline_to(
      "function C(p) { const o = { m() { return p; }, n: [p] }; return o; }",
      "align_object_method_scopes",
      [&](HIRFunction& fn, Environment& env) {
        // Only this function's own blocks are read. The source has one object literal and one
        // method, so each variable is set from a single instruction.
        for (const BasicBlock& block : fn.body.blocks.values()) {
          for (InstructionIndex index : block.instructions) {
            const Instruction& i = fn.instruction(index);
            const auto scope = env.tables.identifiers[i.lvalue.identifier].scope;
            if (std::holds_alternative<ObjectMethod>(i.value)) method = scope;
            if (std::holds_alternative<ObjectExpression>(i.value)) object = scope;
          }
        }
      },
      options);
  ASSERT_TRUE(reached);
  // Two empty options compare equal, so without this check the comparison below would also pass if
  // neither had a scope.
  ASSERT_TRUE(method.has_value());
  EXPECT_EQ(method, object);
}

// Both passes walk closures nested as deep as the lowering accepts, each
// aligned in its own function.
TEST(ScopeAlignmentTest, DeeplyNestedClosuresAreAligned) {
  // The loop includes level 0, so this makes 20001 functions; a walk that recursed once per level
  // would need as many nested frames.
  constexpr int kDepth = 20000;
  Bench b;
  std::vector<Place> loads, calls;
  std::optional<FunctionId> inner;
  for (int level = 0; level <= kDepth; ++level) {
    FunctionBuilder f = b.fx.function();
    const MethodCallFn m = method_call(b, f);
    if (inner) {
      FunctionExpression closure;
      closure.lowered_func = *inner;
      // Pushed after the load and the call, so those keep numbers 2 and 3 at every level and the
      // same ranges fit throughout.
      f.push(m.entry, closure);
    }
    HIRFunction fn = f.finish();
    // Each level starts with two separate scopes, so the equality checked at the end holds only
    // where a merge took place.
    b.join(m.load, Range{2, 3});
    b.join(m.call, Range{3, 4});
    loads.push_back(m.load);
    calls.push_back(m.call);
    inner = b.fx.add_function(std::move(fn));
  }
  // The passes take the outermost function apart from the environment. It is moved out before
  // `adopt`, while `fx.tables` still holds it.
  HIRFunction outer = std::move(b.fx.tables.functions[*inner]);
  b.adopt();
  align_method_call_scopes(outer, b.env);
  align_object_method_scopes(outer, b.env);
  for (size_t i = 0; i < loads.size(); ++i) {
    // Stops at the first level that differs instead of reporting thousands of them.
    ASSERT_EQ(b.scope(loads[i]), b.scope(calls[i])) << i;
  }
}

// The arguments mutate an array whose scope opened before the method was
// loaded: the scope must take in the call too, or the loaded method would
// be cut off from its call. Every scope holds both or neither, nested calls
// included.
TEST(MergeOverlappingScopesTest, AMethodLoadAndItsCallStayInOneScope) {
  constexpr std::string_view kSources[] = {
      "function C(p) { const t = []; const f = (v) => { t.push(v); return v; }; "
      "const m = Math.max(f(p.x), f(p.y)); return <b data-m={m}>{t.length}</b>; }",
      "function C(p) { const t = []; const f = (v) => { t.push(v); return v; }; "
      "const m = p.o.g(Math.min(f(p.x), 1), f(p.y)); return <b data-m={m}>{t.length}</b>; }",
      // The scope is widened for the inner call, then again for the outer.
      "function C(p) { const t = []; const f = (v) => { t.push(v); return v; }; "
      "const m = p.o.g(p.q.h(f(p.x)), f(p.y)); return <b data-m={m}>{t.length}</b>; }",
      // Many scopes and calls, one after another.
      "function C(p) { const a = []; a.push(p.x); const b = []; b.push(a.at(0)); "
      "const c = []; c.push(b.at(0), a.at(1)); return <b>{a}{b}{c}</b>; }",
  };
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  for (std::string_view source : kSources) {
    // Counts the method calls checked, so that a source in which none was found cannot pass
    // unnoticed.
    size_t calls = 0;
    const bool reached = hir_testing::run_pipeline_to(
        source, "build_reactive_scope_terminals_hir",
        [&](HIRFunction& fn, Environment& env) {
          // Filled from all blocks before any call is looked at, so finding a call's load does not
          // depend on the order of the blocks or on both being in one block.
          std::vector<std::pair<InstructionId, IdentifierId>> defined;
          std::vector<ReactiveScopeId> scopes;
          for (const BasicBlock& block : fn.body.blocks.values()) {
            for (InstructionIndex index : block.instructions) {
              const Instruction& i = fn.instruction(index);
              defined.emplace_back(i.id, i.lvalue.identifier);
              if (auto scope = env.tables.identifiers[i.lvalue.identifier].scope) {
                // A scope is listed once for each result in it; the repeats only check the same
                // range again.
                scopes.push_back(*scope);
              }
            }
          }
          for (const BasicBlock& block : fn.body.blocks.values()) {
            for (InstructionIndex index : block.instructions) {
              const Instruction& i = fn.instruction(index);
              const auto* call = std::get_if<MethodCall>(&i.value);
              if (!call) continue;
              ++calls;
              std::optional<InstructionId> load;
              for (const auto& [id, lvalue] : defined) {
                if (lvalue == call->property.identifier) load = id;
              }
              // A failure here leaves only this callback; the checks after the pipeline run still
              // execute.
              ASSERT_TRUE(load.has_value());
              for (ReactiveScopeId scope : scopes) {
                const MutableRange& r = env.tables.scopes[scope].range;
                // The end is excluded: with a scope over [3, 8), a load at 4 is inside but a call
                // at 8 is not, and the comparison below fails. A scope holding neither passes, so
                // unrelated scopes do no harm.
                auto inside = [&](InstructionId at) { return r.start <= at && at < r.end; };
                EXPECT_EQ(inside(*load), inside(i.id)) << source;
              }
            }
          }
        },
        options);
    ASSERT_TRUE(reached) << source;
    EXPECT_GE(calls, 1u) << source;
  }
}

}  // namespace
}  // namespace nuv::vavuv
