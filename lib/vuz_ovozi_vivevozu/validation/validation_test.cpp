// The ref lattice, and the validations on HIR that the lowering cannot
// produce or that needs effects the inference does not give yet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/validation/ref_access_type.h"
#include "vuz_ovozi_vivevozu/validation/validate_context_variable_lvalues.h"
#include "vuz_ovozi_vivevozu/validation/validate_hooks_usage.h"
#include "vuz_ovozi_vivevozu/validation/validate_locals_not_reassigned_after_render.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_derived_computations_in_effects.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_freezing_known_mutable_functions.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_ref_access_in_render.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_set_state_in_render.h"
#include "vuz_ovozi_vivevozu/validation/validate_use_memo.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using T = RefAccessType;

// "Kind id" with "-" for no id; structures with their parts.
std::string describe(const T& t) {
  auto id = [&] { return t.ref_id ? std::to_string(*t.ref_id) : std::string("-"); };
  switch (t.kind) {
    case RefAccessKind::None:
      return "None";
    case RefAccessKind::Nullish:
      return "Nullish";
    case RefAccessKind::NullCheck:
      return "NullCheck " + id();
    case RefAccessKind::Ref:
      return "Ref " + id();
    case RefAccessKind::RefValue:
      return "RefValue " + id() + (t.loc ? " at" : "");
    case RefAccessKind::Structure:
      break;
  }
  std::string text = "Structure(";
  if (t.value) text += describe(*t.value);
  if (t.function) text += std::string(t.function->reads_ref ? " reads" : " fn");
  return text + ")";
}

RefFunctionInfo function_info(bool reads, OptSpan access = std::nullopt) {
  RefFunctionInfo info;
  info.reads_ref = reads;
  info.access_loc = access;
  return info;
}

TEST(RefAccessLatticeTest, JoinTable) {
  RefBoxes boxes;
  const T rv1 = T::ref_value(1, Span(3, 4), Span(3, 3));
  struct Case {
    T a, b;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {T::nullish(), T::null_check(1), "None"},
      {T::null_check(1), T::nullish(), "None"},
      {T::null_check(1), T::null_check(2), "None"},
      {T::null_check(1), T::null_check(1), "NullCheck 1"},
      {T::nullish(), T::nullish(), "Nullish"},
      {T::null_check(1), T::ref(2), "Ref 2"},
      {T::ref(2), T::null_check(1), "Ref 2"},
      {T::nullish(), rv1, "RefValue 1 at"},
      {rv1, T::ref(2), "RefValue 1 at"},
      {T::ref(2), rv1, "RefValue 1 at"},
      {rv1, T::ref_value(2, Span(5, 6)), "RefValue -"},
      {rv1, T::ref_value(1, Span(9, 9)), "RefValue 1 at"},
      {T::ref(1), T::ref(1), "Ref 1"},
      {T::structure(boxes, T::ref(1), std::nullopt),
       T::structure(boxes, std::nullopt, function_info(false)), "Structure(Ref 1 fn)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(join_ref_types(boxes, c.a, c.b)), c.joined)
        << describe(c.a) << " with " << describe(c.b);
  }
  // None is neutral on both sides.
  for (const Case& c : cases) {
    EXPECT_EQ(describe(join_ref_types(boxes, T::none(), c.a)), describe(c.a));
    EXPECT_EQ(describe(join_ref_types(boxes, c.a, T::none())), describe(c.a));
  }
  EXPECT_EQ(describe(join_ref_type_list(boxes, {})), "None");
  EXPECT_EQ(describe(join_ref_type_list(boxes, {T::nullish(), T::ref(4), T::null_check(4)})),
            "Ref 4");
}

TEST(RefAccessLatticeTest, JoiningDistinctRefsDrawsOneIdentity) {
  RefBoxes boxes;
  const RefId before = fresh_ref_id();
  const T same = join_ref_types(boxes, T::ref(1), T::ref(1));
  const RefId unchanged = fresh_ref_id();
  EXPECT_EQ(unchanged, before + 1) << "equal refs draw nothing";
  EXPECT_EQ(*same.ref_id, 1u);

  const T distinct = join_ref_types(boxes, T::ref(1), T::ref(2));
  const T with_structure =
      join_ref_types(boxes, T::ref(1), T::structure(boxes, std::nullopt, function_info(true)));
  const RefId after = fresh_ref_id();
  EXPECT_EQ(*distinct.ref_id, unchanged + 1);
  // A ref with a structure is a bare ref: the structure's read is dropped.
  EXPECT_EQ(describe(with_structure), "Ref " + std::to_string(unchanged + 2));
  EXPECT_EQ(after, unchanged + 3);
}

TEST(RefAccessLatticeTest, StructureFunctionsJoinTheirReads) {
  RefBoxes boxes;
  const T quiet = T::structure(boxes, std::nullopt, function_info(false, Span(1, 2)));
  const T reading = T::structure(boxes, std::nullopt, function_info(true, Span(7, 8)));
  const T joined = join_ref_types(boxes, quiet, reading);
  ASSERT_TRUE(joined.function);
  EXPECT_TRUE(joined.function->reads_ref);
  EXPECT_EQ(joined.function->access_loc, Span(1, 2));
  const T later =
      join_ref_types(boxes, T::structure(boxes, std::nullopt, function_info(false)), reading);
  EXPECT_EQ(later.function->access_loc, Span(7, 8));
  EXPECT_EQ(describe(unwrap_structure(T::structure(
                boxes, T::structure(boxes, T::ref(3), std::nullopt), function_info(false)))),
            "Ref 3");
  EXPECT_EQ(describe(unwrap_structure(quiet)), "Structure( fn)");
}

TEST(RefAccessLatticeTest, EqualityComparesLessThanTheStructure) {
  RefBoxes boxes;
  struct Case {
    T a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {T::ref(1), T::ref(2), true},
      {T::ref_value(1, Span(2, 3)), T::ref_value(2, Span(2, 3), Span(0, 1)), true},
      {T::ref_value(1, Span(2, 3)), T::ref_value(1, Span(2, 4)), false},
      {T::ref_value(1), T::ref_value(1, Span(2, 3)), false},
      {T::null_check(1), T::null_check(2), false},
      {T::none(), T::nullish(), false},
      {T::structure(boxes, T::ref(1), std::nullopt), T::structure(boxes, T::ref(9), std::nullopt),
       true},
      {T::structure(boxes, T::ref(1), std::nullopt),
       T::structure(boxes, std::nullopt, std::nullopt), false},
      {T::structure(boxes, std::nullopt, function_info(false)),
       T::structure(boxes, std::nullopt, function_info(true)), false},
      {T::structure(boxes, std::nullopt, function_info(true, Span(1, 2))),
       T::structure(boxes, std::nullopt, function_info(true, Span(1, 3))), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ref_types_equal(c.a, c.b), c.equal) << describe(c.a) << " / " << describe(c.b);
  }
}

// Values point into their boxes: a box stays where it is while many more
// are made, and clearing lets the next run reuse the storage.
TEST(RefAccessLatticeTest, BoxesStayInPlaceUntilCleared) {
  RefBoxes boxes;
  std::vector<T> held;
  for (RefId i = 0; i < 300; ++i) held.push_back(T::structure(boxes, T::ref(i), std::nullopt));
  for (RefId i = 0; i < 300; ++i) EXPECT_EQ(*held[i].value->ref_id, i);
  const size_t kept = boxes.capacity();
  boxes.clear();
  for (RefId i = 0; i < 300; ++i) held[i] = T::structure(boxes, T::ref(i + 1000), std::nullopt);
  EXPECT_EQ(boxes.capacity(), kept) << "a second run of the same size grows nothing";
  for (RefId i = 0; i < 300; ++i) EXPECT_EQ(*held[i].value->ref_id, i + 1000);
}

TEST(RefAccessLatticeTest, EnvironmentWidensThroughAliases) {
  RefAccessEnv env;
  const IdentifierId a = IdentifierId::from_usize(1), b = IdentifierId::from_usize(2);
  env.set(a, T::none());
  EXPECT_FALSE(env.changed) << "a new entry of None is no change";
  ASSERT_NE(env.get(a), nullptr);
  env.set(b, T::nullish());
  EXPECT_TRUE(env.changed);

  env.changed = false;
  env.define_alias(IdentifierId::from_usize(3), a);
  env.set(IdentifierId::from_usize(3), T::ref(5));
  EXPECT_TRUE(env.changed);
  EXPECT_EQ(describe(*env.get(a)), "Ref 5");
  EXPECT_FALSE(env.has_own_entry(IdentifierId::from_usize(3)))
      << "the alias has no entry of its own";

  // Entries only move up the join.
  env.changed = false;
  env.set(a, T::nullish());
  EXPECT_FALSE(env.changed);
  EXPECT_EQ(describe(*env.get(a)), "Ref 5");
}

// A watch is stale when an entry it read changes before it ends; watches
// nest, and a change counts for each open watch that read the entry.
TEST(RefAccessLatticeTest, WatchesSeeChangesAfterTheirReads) {
  const IdentifierId a = IdentifierId::from_usize(1), b = IdentifierId::from_usize(2),
                     c = IdentifierId::from_usize(3), alias = IdentifierId::from_usize(4);
  struct Case {
    const char* name;
    std::function<void(RefAccessEnv&)> inside_outer_before_inner;
    std::function<void(RefAccessEnv&)> inside_inner;
    bool inner_stale, outer_stale;
  };
  const std::vector<Case> cases = {
      {"a change before any read", [](RefAccessEnv&) {},
       [&](RefAccessEnv& e) {
         e.set(a, T::nullish());
         (void)e.get(a);
       },
       false, false},
      {"read by the outer watch, changed in the inner",
       [&](RefAccessEnv& e) { (void)e.get(a); }, [&](RefAccessEnv& e) { e.set(a, T::nullish()); },
       false, true},
      {"read and changed in the inner", [](RefAccessEnv&) {},
       [&](RefAccessEnv& e) {
         (void)e.get(b);
         e.set(b, T::nullish());
       },
       true, true},
      {"read through an alias", [](RefAccessEnv&) {},
       [&](RefAccessEnv& e) {
         (void)e.get(alias);
         e.set(c, T::nullish());
       },
       true, true},
      {"a None entry made after the read is no change", [](RefAccessEnv&) {},
       [&](RefAccessEnv& e) {
         (void)e.get(a);
         e.set(a, T::none());
       },
       false, false},
      {"a value equal to the entry is no change", [&](RefAccessEnv& e) { e.set(b, T::nullish()); },
       [&](RefAccessEnv& e) {
         (void)e.get(b);
         e.set(b, T::nullish());
       },
       false, false},
  };
  RefAccessEnv env;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    env.reset(8);
    env.define_alias(alias, c);
    ASSERT_TRUE(env.begin_watch());
    k.inside_outer_before_inner(env);
    ASSERT_TRUE(env.begin_watch());
    k.inside_inner(env);
    EXPECT_EQ(env.end_watch(), k.inner_stale);
    EXPECT_EQ(env.end_watch(), k.outer_stale);
  }
  // After an inner watch ends stale, the next one at its depth starts fresh.
  env.reset(8);
  ASSERT_TRUE(env.begin_watch());
  ASSERT_TRUE(env.begin_watch());
  (void)env.get(a);
  env.set(a, T::nullish());
  EXPECT_TRUE(env.end_watch());
  ASSERT_TRUE(env.begin_watch());
  EXPECT_FALSE(env.end_watch());
  EXPECT_TRUE(env.end_watch());
}

// --- Validations on hand-built functions

Environment take_environment(HirFixture& fx, EnvironmentConfig config = {}) {
  Environment env = Environment::new_(&fx.allocator, std::move(config));
  env.tables = std::move(fx.tables);
  return env;
}

void set_type(Environment& env, const Place& place, Type type) {
  env.tables.types[env.tables.identifiers[place.identifier].type] = std::move(type);
}

std::vector<std::string> messages(const Environment& env) {
  std::vector<std::string> out;
  for (const NuvDiagnostic& d : env.errors.list) out.emplace_back(d.message());
  return out;
}

// A loop that carries `a := ref` and `b := a`, so a ref reaches `b` only in
// the third pass, and `f(b)` reports only then. A function value after the
// shift runs its own analysis, which clears the shared change flag: the
// enclosing analysis stops after its second pass and the report is missed.
TEST(RefAccessInRenderTest, ANestedAnalysisClearsTheSharedChangeFlag) {
  for (const bool with_nested : {false, true}) {
    SCOPED_TRACE(with_nested ? "with a function value" : "without");
    HirFixture fx;
    FunctionBuilder inner = fx.function();
    const BlockId only = inner.block();
    const Place undefined = inner.push(only, Primitive{PrimitiveUndefined{}});
    inner.terminate(only, ReturnTerminal{undefined, ReturnVariant::ArrowExpressionBody});
    const FunctionId nested = fx.add_function(inner.finish());

    FunctionBuilder f = fx.function();
    const BlockId entry = f.block(), header = f.block(), body = f.block(), exit = f.block();
    const Place ref = fx.named("ref");
    f.function().params = fx.list<Param>({ref});
    const Place null = f.push(entry, Primitive{PrimitiveNull{}});
    const Place callee =
        f.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "f"}});
    f.terminate(entry, GotoTerminal{header});
    const Place a = fx.named("a"), b = fx.named("b"), a2 = fx.temp(), b2 = fx.temp();
    f.phi(header, b, {{entry, null}, {body, b2}});
    f.phi(header, a, {{entry, null}, {body, a2}});
    const Place test = f.push(header, Primitive{true});
    f.terminate(header, BranchTerminal{test, body, exit, exit});
    Place b_at = b;
    b_at.loc = Span(40, 41);
    f.push(body, CallExpression{callee, fx.list<CallArgument>({b_at})});
    f.push_into(body, b2, TypeCastExpression{a});
    f.push_into(body, a2, TypeCastExpression{ref});
    if (with_nested) f.push(body, FunctionExpression{.lowered_func = nested});
    f.terminate(body, GotoTerminal{header, GotoVariant::Continue});
    f.terminate(exit, ReturnTerminal{null});
    HIRFunction fn = f.finish();
    Environment env = take_environment(fx);
    set_type(env, ref, Type::object("BuiltInUseRefId"));

    validate_no_ref_access_in_render(fn, env);
    if (with_nested) {
      EXPECT_TRUE(env.errors.list.empty()) << messages(env)[0];
    } else {
      ASSERT_EQ(messages(env), std::vector<std::string>{"Cannot access refs during render"});
      EXPECT_EQ(env.errors.list[0].labels()[0].span, Span(40, 41));
    }
  }
}

// The same loop with a function value `g = () => f(b)` before the shift
// and a call `g()` after the loop. `g` is analysed in every pass; in the
// second it changes nothing, and in the third `b` holds the ref, so `g`
// must be seen to read it then: a result kept from the second pass would
// miss the report. With nothing nullish (the loop starts from 0 and `g`
// returns its call), `g`'s analysis finds nothing in one round, and the
// change to what it reads must still send it through a new analysis.
// Calling a `g` that only passes its own constant, or a loop in which `b`
// never holds the ref, reports nothing.
TEST(RefAccessInRenderTest, ANestedFunctionSeesACapturedValueThatWidensLater) {
  const struct {
    const char* name;
    bool nullish;   // the loop starts from null and `g` returns undefined
    bool passes_b;  // `g` passes `b`, not a constant of its own
    bool widens;    // `b` comes to hold the ref
  } cases[] = {
      {"g passes b", true, true, true},
      {"g passes a constant", true, false, true},
      {"nothing nullish, b becomes the ref", false, true, true},
      {"nothing nullish, b stays a number", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HirFixture fx;
    const Place a = fx.named("a"), b = fx.named("b"), a2 = fx.temp(), b2 = fx.temp();
    FunctionBuilder inner = fx.function();
    const BlockId only = inner.block();
    const Place inner_callee =
        inner.push(only, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "f"}});
    Place argument = c.passes_b ? b : inner.push(only, Primitive{1.0});
    argument.loc = Span(40, 41);
    const Place result =
        inner.push(only, CallExpression{inner_callee, fx.list<CallArgument>({argument})});
    const Place returned = c.nullish ? inner.push(only, Primitive{PrimitiveUndefined{}}) : result;
    inner.terminate(only, ReturnTerminal{returned, ReturnVariant::ArrowExpressionBody});
    inner.function().context = fx.list<Place>({b});
    const FunctionId nested = fx.add_function(inner.finish());

    FunctionBuilder f = fx.function();
    const BlockId entry = f.block(), header = f.block(), body = f.block(), exit = f.block();
    const Place ref = fx.named("ref");
    f.function().params = fx.list<Param>({ref});
    const Place start =
        c.nullish ? f.push(entry, Primitive{PrimitiveNull{}}) : f.push(entry, Primitive{0.0});
    f.terminate(entry, GotoTerminal{header});
    f.phi(header, b, {{entry, start}, {body, b2}});
    f.phi(header, a, {{entry, start}, {body, a2}});
    const Place test = f.push(header, Primitive{true});
    f.terminate(header, BranchTerminal{test, body, exit, exit});
    Place g = f.push(body, FunctionExpression{.lowered_func = nested});
    f.push_into(body, b2, TypeCastExpression{a});
    f.push_into(body, a2, TypeCastExpression{c.widens ? ref : start});
    f.terminate(body, GotoTerminal{header, GotoVariant::Continue});
    g.loc = Span(60, 61);
    f.push(exit, CallExpression{g, fx.list<CallArgument>({})});
    f.terminate(exit, ReturnTerminal{start});
    HIRFunction fn = f.finish();
    Environment env = take_environment(fx);
    set_type(env, ref, Type::object("BuiltInUseRefId"));

    validate_no_ref_access_in_render(fn, env);
    if (!c.passes_b || !c.widens) {
      EXPECT_TRUE(env.errors.list.empty()) << messages(env)[0];
      continue;
    }
    ASSERT_EQ(messages(env), std::vector<std::string>{"Cannot access refs during render"});
    const auto& labels = env.errors.list[0].labels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].span, Span(60, 61));
    EXPECT_EQ(labels[0].label->as_str(), "This function accesses a ref value");
    EXPECT_EQ(labels[1].span, Span(40, 41));
  }
}

// Hook calls off the path every render takes are reported; the first call
// that may be a hook's may come before, inside or after a branch.
TEST(HooksUsageTest, OnlyHooksOffTheUnconditionalPathAreConditional) {
  struct Case {
    const char* source;
    std::vector<std::string> calls;  // where the calls reported as conditional start, in order
  };
  const std::vector<Case> cases = {
      {"function C(p) { if (p) { useState(0); } return 1; }", {"useState(0)"}},
      {"function C(p) { useState(0); if (p) { useState(1); } return 1; }", {"useState(1)"}},
      {"function C(p) { if (p) { f(); } useState(0); return 1; }", {}},
      {"function C(p) { f(); g(); return <div />; }", {}},
      {"function C(p) { const x = p ? useState(0) : 0; useRef(x); return x; }", {"useState(0)"}},
  };
  for (const Case& c : cases) {
    const std::string source = c.source;
    std::vector<size_t> want;
    for (const std::string& call : c.calls) want.push_back(source.find(call));
    std::vector<size_t> got;
    const bool reached =
        hir_testing::run_pipeline_to(source, "infer_types", [&](HIRFunction& fn, Environment& env) {
          env.errors.list.clear();
          EXPECT_FALSE(validate_hooks_usage(fn, env));
          for (const NuvDiagnostic& d : env.errors.list) {
            EXPECT_EQ(d.message(),
                      "Hooks must always be called in a consistent order and may not be called "
                      "conditionally");
            ASSERT_FALSE(d.labels().empty());
            got.push_back(d.labels()[0].span.start);
          }
        });
    ASSERT_TRUE(reached) << source;
    EXPECT_EQ(got, want) << source;
  }
}

// Runs `check` on the one-block function of `source` after `row`, as
// lowered and with a predecessor that names no block: the broken graph
// stops the check with the invariant and records nothing; the graph as
// lowered records one finding with `message`, whose first label starts at
// `label_at` when it is given.
void expect_unwalkable_graph_stops_check(
    const std::string& source, std::string_view row,
    std::optional<NuvDiagnostic> (*check)(HIRFunction&, Environment&), std::string_view message,
    std::optional<size_t> label_at) {
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "a predecessor naming no block" : "the graph as lowered");
    const bool reached =
        hir_testing::run_pipeline_to(source, row, [&](HIRFunction& fn, Environment& env) {
          env.errors.list.clear();
          ASSERT_EQ(fn.body.blocks.len(), 1u);
          const BlockId missing = env.next_block_id();
          if (broken) fn.body.blocks.get(fn.body.entry)->preds.insert(missing);
          const std::optional<NuvDiagnostic> error = check(fn, env);
          if (broken) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(),
                      invariant_no_visited_predecessor(missing.index()).message());
            EXPECT_TRUE(env.errors.list.empty());
          } else {
            EXPECT_FALSE(error);
            ASSERT_EQ(env.errors.list.size(), 1u);
            EXPECT_EQ(env.errors.list[0].message(), message);
            if (label_at) {
              ASSERT_FALSE(env.errors.list[0].labels().empty());
              EXPECT_EQ(env.errors.list[0].labels()[0].span.start, *label_at);
            }
          }
        });
    ASSERT_TRUE(reached);
  }
}

// Calls in the entry block are on every path: a known hook there is not
// reported and a hook-like value is only dynamic. A predecessor that names
// no block breaks the blocks every path runs, and the check stops at the
// first call that may be a hook's, in the entry block too.
TEST(HooksUsageTest, AGraphThatCannotBeWalkedStopsTheCheckInTheEntryBlock) {
  const std::string source = "function C(p) { const v = p.useThing; v(); useState(0); return 1; }";
  expect_unwalkable_graph_stops_check(source, "infer_types", &validate_hooks_usage,
                                      err_hooks_dynamic({}, {}).message(), source.find("v()"));
}

// The thread keeps the check's tables from one function to the next and
// empties only what a run wrote: in a sequence of functions on one thread,
// each reports what it reports on a thread of its own. The functions share
// identifier numbers, so a kind or an origin left behind (a known hook, a
// hook-like name) would make a later plain value look like a hook.
TEST(HooksUsageTest, KeptTablesLeaveNothingForTheNextRun) {
  const std::vector<std::string> sources = {
      "function A() { const [s, set] = useState(0); const useX = useMemo(() => s, [s]); "
      "useEffect(() => { set(1); }); return useX; }",
      "function B(p) { const x = p.a; const y = x.b; const z = [y, x]; if (p) { y(); } "
      "return <div a={z}>{y}</div>; }",
      "function C(p) { if (p) { useState(0); } const v = p.useThing; return v(); }",
      "function D(p) { const f = p.g; const h = f; return <i>{h}{f}</i>; }",
  };
  auto run = [](const std::string& source) {
    std::vector<std::string> out;
    const bool reached =
        hir_testing::run_pipeline_to(source, "infer_types", [&](HIRFunction& fn, Environment& env) {
          env.errors.list.clear();
          if (std::optional<NuvDiagnostic> error = validate_hooks_usage(fn, env)) {
            out.push_back("stopped: " + std::string(error->message()));
          }
          for (const NuvDiagnostic& d : env.errors.list) {
            out.emplace_back(d.message());
            for (const LabeledSpan& l : d.labels()) out.push_back(std::to_string(l.span.start));
          }
        });
    EXPECT_TRUE(reached) << source;
    return out;
  };
  std::vector<std::vector<std::string>> alone(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    std::thread fresh([&] { alone[i] = run(sources[i]); });
    fresh.join();
  }
  EXPECT_FALSE(alone[2].empty()) << sources[2];
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i : {0, 1, 2, 3, 0, 3, 2, 1}) EXPECT_EQ(run(sources[i]), alone[i]) << sources[i];
  }
}

// The origins are kept by the thread with the kinds. A loop's phi reads its
// back-edge operand before the loop body writes it: the origin it finds
// there is this run's or none, never one an earlier function recorded for
// the same identifier. Here the loop's hook-like value has no origin of its
// own, so its dynamic call is labelled at the call alone.
TEST(HooksUsageTest, AnOriginAnEarlierFunctionRecordedLabelsNothing) {
  for (const bool after_earlier : {false, true}) {
    SCOPED_TRACE(after_earlier ? "after a function giving the operand an origin" : "alone");
    HirFixture fx;
    Place later = fx.temp();
    // The earlier function writes `later` at 5..6.
    FunctionBuilder e = fx.function();
    const BlockId only = e.block();
    Place located = later;
    located.loc = Span(5, 6);
    e.push_into(only, located, Primitive{1.0});
    e.terminate(only, ReturnTerminal{located});
    HIRFunction earlier = e.finish();
    // entry -> loop (phi, call) -> body (writes `later`) -> loop | done
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block(), loop = f.block(), body = f.block(), done = f.block();
    const Place first = f.push(entry, Primitive{2.0});
    f.terminate(entry, GotoTerminal{loop});
    Place hook = fx.named("useHook");
    f.phi(loop, hook, {{entry, first}, {body, later}});
    Place callee = hook;
    callee.loc = Span(30, 37);
    f.push(loop, CallExpression{callee, {}});
    f.terminate(loop, BranchTerminal{first, body, done, done});
    f.push_into(body, later, Primitive{3.0});
    f.terminate(body, GotoTerminal{loop});
    f.terminate(done, ReturnTerminal{first});
    HIRFunction fn = f.finish();
    Environment env = take_environment(fx);
    if (after_earlier) {
      ASSERT_FALSE(validate_hooks_usage(earlier, env));
      env.errors.list.clear();
    }
    ASSERT_FALSE(validate_hooks_usage(fn, env));
    ASSERT_EQ(env.errors.list.size(), 1u);
    EXPECT_EQ(env.errors.list[0].message(), err_hooks_dynamic({}, {}).message());
    std::vector<uint32_t> labels;
    for (const LabeledSpan& l : env.errors.list[0].labels()) labels.push_back(l.span.start);
    EXPECT_EQ(labels, std::vector<uint32_t>{30});
  }
}

// Only an effect hook called with a callback and a list is looked into: a
// state set from the listed values alone is derived; an effect without a
// list, or one whose callback reads more than its list, is left alone.
TEST(DerivedComputationsInEffectsTest, OnlyEffectsWithAListAreLookedInto) {
  const struct {
    const char* name;
    const char* effect;
    size_t reported;
  } cases[] = {
      {"derived from its list", "useEffect(() => { setX(a + b); }, [a, b]);", 1},
      {"without a list", "useEffect(() => { setX(a + b); });", 0},
      {"reading past its list", "useEffect(() => { setX(a + b); }, [a]);", 0},
      {"no effect at all", "f(() => { setX(a + b); }, [a, b]);", 0},
  };
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  options.environment.validate_no_derived_computations_in_effects = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = "function C({a, b}) { const [x, setX] = useState(0); " +
                               std::string(c.effect) + " return x; }";
    size_t reported = 0;
    const bool reached = hir_testing::run_pipeline_to(
        source, "validate_no_derived_computations_in_effects",
        [&](HIRFunction& fn, Environment& env) {
          env.errors.list.clear();
          EXPECT_FALSE(validate_no_derived_computations_in_effects(fn, env));
          reported = env.errors.list.size();
        },
        options);
    ASSERT_TRUE(reached) << source;
    EXPECT_EQ(reported, c.reported);
  }
}

// A setter called in the entry block runs on every render. A predecessor
// that names no block breaks the blocks every path runs, and the check
// stops at the first setter call, in the entry block too.
TEST(SetStateInRenderTest, AGraphThatCannotBeWalkedStopsTheCheckInTheEntryBlock) {
  const std::string source = "function C() { const [x, setX] = useState(0); setX(1); return x; }";
  expect_unwalkable_graph_stops_check(source, "infer_mutation_aliasing_ranges",
                                      &validate_no_set_state_in_render,
                                      err_set_state_in_render({}).message(), std::nullopt);
}

// setter(1) between the memoization markers, then after them.
TEST(SetStateInRenderTest, CallsInsideManualMemoizationAreReportedAsSuch) {
  HirFixture fx;
  FunctionBuilder f = fx.function();
  const BlockId entry = f.block();
  const Place setter = fx.named("setX");
  f.function().params = fx.list<Param>({setter});
  Place in_memo = setter, after = setter;
  in_memo.loc = Span(10, 14);
  after.loc = Span(20, 24);
  const Place one = f.push(entry, Primitive{1.0});
  f.push(entry, StartMemoize{.manual_memo_id = 3});
  f.push(entry, CallExpression{in_memo, fx.list<CallArgument>({one})});
  f.push(entry, FinishMemoize{.decl = one, .manual_memo_id = 3});
  f.push(entry, CallExpression{after, fx.list<CallArgument>({one})});
  f.terminate(entry, ReturnTerminal{one});
  HIRFunction fn = f.finish();
  Environment env = take_environment(fx);
  set_type(env, setter, Type::function(Type::poly(), "BuiltInSetState", false));

  EXPECT_FALSE(validate_no_set_state_in_render(fn, env));
  ASSERT_EQ(env.errors.list.size(), 2u);
  EXPECT_EQ(env.errors.list[0].message(),
            "Calling setState from useMemo may trigger an infinite loop");
  EXPECT_EQ(env.errors.list[0].labels()[0].span, Span(10, 14));
  EXPECT_EQ(env.errors.list[0].labels()[0].label->as_str(), "Found setState() within useMemo()");
  EXPECT_EQ(env.errors.list[1].message(), "Cannot call setState during render");
  EXPECT_EQ(env.errors.list[1].labels()[0].span, Span(20, 24));
}

// Which calls of a setter run on every path: the first call asked about
// may sit in a branch, after one, or in the entry.
TEST(SetStateInRenderTest, OnlyCallsOnEveryPathAreReported) {
  struct Case {
    const char* source;
    std::vector<std::string> calls;  // the texts reported, in order
  };
  const std::vector<Case> cases = {
      {"function C(p) { const [s, setS] = useState(0); if (p) { setS(1); } return s; }", {}},
      {"function C(p) { const [s, setS] = useState(0); if (p) { setS(1); } setS(2); return s; }",
       {"setS(2)"}},
      {"function C(p) { const [s, setS] = useState(0); setS(1); if (p) { setS(2); } return s; }",
       {"setS(1)"}},
      {"function C(p) { const [s, setS] = useState(0); const f = () => setS(1); return s; }", {}},
  };
  for (const Case& c : cases) {
    const std::string source = c.source;
    std::vector<std::string> got;
    const bool reached = hir_testing::run_pipeline_to(
        source, "infer_mutation_aliasing_ranges", [&](HIRFunction& fn, Environment& env) {
          env.errors.list.clear();
          EXPECT_FALSE(validate_no_set_state_in_render(fn, env));
          for (const NuvDiagnostic& d : env.errors.list) {
            // The label covers the callee; the call's text runs to its `)`.
            ASSERT_FALSE(d.labels().empty());
            const size_t start = d.labels()[0].span.start;
            got.push_back(source.substr(start, source.find(')', start) + 1 - start));
          }
        });
    ASSERT_TRUE(reached) << source;
    EXPECT_EQ(got, c.calls) << source;
  }
}

TEST(SetStateInRenderTest, MarkersOutOfStepAreInternalErrors) {
  struct Case {
    std::vector<InstructionValue> markers;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{StartMemoize{.manual_memo_id = 1}, StartMemoize{.manual_memo_id = 2}},
       "Unexpected nested StartMemoize instructions"},
      {{StartMemoize{.manual_memo_id = 1}, FinishMemoize{.manual_memo_id = 2}},
       "Expected FinishMemoize to align with previous StartMemoize instruction"},
      {{FinishMemoize{.manual_memo_id = 1}},
       "Expected FinishMemoize to align with previous StartMemoize instruction"},
  };
  for (const Case& c : cases) {
    HirFixture fx;
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block();
    for (const InstructionValue& marker : c.markers) f.push(entry, marker);
    f.terminate(entry, ReturnTerminal{f.push(entry, Primitive{PrimitiveUndefined{}})});
    HIRFunction fn = f.finish();
    Environment env = take_environment(fx);
    std::optional<NuvDiagnostic> error = validate_no_set_state_in_render(fn, env);
    ASSERT_TRUE(error) << c.error;
    EXPECT_EQ(error->message(), c.error);
  }
}

// The outer function reads `x` (at `loc`) as a local; a function nested
// `depth` deep in it (the outer function itself at 0) stores it as a
// context variable, or, without `context`, as a local. The check's result,
// and x.
std::pair<std::optional<NuvDiagnostic>, IdentifierId> check_local_then_context(
    Span loc, int depth = 1, bool context = true) {
  HirFixture fx;
  Place x = fx.named("x");
  x.loc = loc;
  const Place one = fx.temp();
  auto store = [&](FunctionBuilder& b, BlockId block) {
    if (context) {
      b.push(block, StoreContext{LValue{x, InstructionKind::Reassign}, one});
    } else {
      b.push(block, StoreLocal{LValue{x, InstructionKind::Reassign}, one});
    }
  };
  std::optional<FunctionId> nested;
  for (int level = depth; level > 0; --level) {
    FunctionBuilder inner = fx.function();
    const BlockId ib = inner.block();
    inner.push_into(ib, one, Primitive{1.0});
    if (level == depth) store(inner, ib);
    if (nested) inner.push(ib, FunctionExpression{.lowered_func = *nested});
    inner.terminate(ib, ReturnTerminal{one});
    nested = fx.add_function(inner.finish());
  }

  FunctionBuilder f = fx.function();
  const BlockId entry = f.block();
  f.push_into(entry, one, Primitive{1.0});
  f.push(entry, LoadLocal{x});
  if (depth == 0) store(f, entry);
  if (nested) f.push(entry, FunctionExpression{.lowered_func = *nested});
  f.terminate(entry, ReturnTerminal{one});
  HIRFunction fn = f.finish();
  Environment env = take_environment(fx);
  return {validate_context_variable_lvalues(fn, env), x.identifier};
}

TEST(ContextVariableLValuesTest, LocalThenContextAccessIsAnInvariant) {
  const auto [error, x] = check_local_then_context(Span(30, 31));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "Expected all references to a variable to be consistently local or context references");
  EXPECT_EQ(error->help(), "Identifier <unknown> x$" + std::to_string(x.index()) +
                               " is referenced as a context variable, but was previously "
                               "referenced as a local variable");
  ASSERT_EQ(error->labels().size(), 1u);
  EXPECT_EQ(error->labels()[0].label->as_str(), "this is local");
  EXPECT_EQ(error->labels()[0].span, Span(30, 31));
}

// A context reference anywhere in the functions the outer one creates,
// at any depth, is met with the local one; with local references only,
// there is nothing to find.
TEST(ContextVariableLValuesTest, ContextReferencesAreFoundAtAnyDepth) {
  for (const bool context : {true, false}) {
    for (const int depth : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::to_string(depth) + (context ? " deep, context" : " deep, local"));
      const auto [error, x] = check_local_then_context(Span(30, 31), depth, context);
      EXPECT_EQ(error.has_value(), context);
    }
  }
}

TEST(ContextVariableLValuesTest, DestructuringAndSharedAccesses) {
  HirFixture fx;
  Place x = fx.named("x"), y = fx.named("y"), t = fx.temp();
  Place x_at = x;
  x_at.loc = Span(5, 6);
  auto destructure = [&](const Place& target, const Place& value) {
    return Destructure{
        LValuePattern{ArrayPattern{fx.list<ArrayPatternItem>({target})}, InstructionKind::Reassign},
        value};
  };
  // Two nested functions both read `y` as a context variable.
  auto reader = [&] {
    FunctionBuilder g = fx.function();
    const BlockId gb = g.block();
    g.terminate(gb, ReturnTerminal{g.push(gb, LoadContext{y})});
    return fx.add_function(g.finish());
  };
  const FunctionId first = reader(), second = reader();
  FunctionBuilder f = fx.function();
  const BlockId entry = f.block();
  const Place value = f.push(entry, Primitive{1.0});
  f.push(entry, DeclareContext{LValue{x, InstructionKind::Let}});
  f.push(entry, destructure(x_at, value));
  f.push(entry, destructure(x_at, value));
  // A destructured temporary stored as a local is on the local side.
  f.push(entry, destructure(t, value));
  f.push(entry, StoreLocal{LValue{t, InstructionKind::Reassign}, value});
  f.push(entry, DeclareContext{LValue{y, InstructionKind::Let}});
  f.push(entry, FunctionExpression{.lowered_func = first});
  f.push(entry, FunctionExpression{.lowered_func = second});
  f.terminate(entry, ReturnTerminal{value});
  HIRFunction fn = f.finish();
  Environment env = take_environment(fx);

  EXPECT_FALSE(validate_context_variable_lvalues(fn, env));
  ASSERT_EQ(messages(env),
            (std::vector<std::string>{"Support destructuring of context variables",
                                      "Support destructuring of context variables"}));
  EXPECT_EQ(env.errors.list[0].labels()[0].span, Span(5, 6));
}

// The thread keeps the check's tables: a function whose run ends early
// (here at the invariant) leaves nothing that a later function, whose
// identifiers have the same numbers, would read as an earlier reference.
TEST(ContextVariableLValuesTest, KeptTablesLeaveNothingForTheNextFunction) {
  // x read as a local, then stored as a context variable by a nested
  // function: the run stops at the second reference.
  auto mixed = [] { return check_local_then_context(Span()).first.has_value(); };
  // The same identifier numbers, every reference a context one.
  auto context_only = [] {
    HirFixture fx;
    const Place x = fx.named("x");
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block();
    f.push(entry, DeclareContext{LValue{x, InstructionKind::Let}});
    const Place read = f.push(entry, LoadContext{x});
    f.terminate(entry, ReturnTerminal{read});
    HIRFunction fn = f.finish();
    Environment env = take_environment(fx);
    const bool error = validate_context_variable_lvalues(fn, env).has_value();
    return error || !env.errors.list.empty();
  };
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(mixed());
    EXPECT_FALSE(context_only()) << "a reference of the earlier function was seen";
  }
}

// --- Validations that read effects, on lowered functions with the effects
// the inference would give set by hand.

// Every operand reads, except JSX attribute values, which freeze.
void set_operand_effects(HIRFunction& fn, Environment& env) {
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    for (InstructionIndex index : block.instructions) {
      InstructionValue& value = fn.instruction(index).value;
      const bool jsx = std::holds_alternative<JsxExpression>(value);
      map_instruction_value_operands(value, env.tables.functions, [&](Place& p) {
        p.effect = jsx ? Effect::Freeze : Effect::Read;
      });
      if (const auto* f = std::get_if<FunctionExpression>(&value)) {
        set_operand_effects(env.tables.functions[f->lowered_func], env);
      }
    }
    map_terminal_operands(block.terminal, [](Place& p) { p.effect = Effect::Read; });
  }
}

struct Found {
  std::string message;
  std::string description;
  std::vector<std::string> labels;  // "label@start"
};

std::vector<Found> found(const Environment& env) {
  std::vector<Found> out;
  for (const NuvDiagnostic& d : env.errors.list) {
    Found f{std::string(d.message()), std::string(d.help().value_or("")), {}};
    for (const LabeledSpan& l : d.labels()) {
      f.labels.push_back(std::string(l.label ? l.label->as_str() : "") + "@" +
                         std::to_string(l.span.start));
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Runs `check` on the snippet's component after the aliasing rows, with the
// operand effects set; the findings it records.
std::vector<Found> after_effects(std::string_view source,
                                 const std::function<void(HIRFunction&, Environment&)>& check) {
  std::vector<Found> result;
  PluginOptions all;
  all.compilation_mode = CompilationMode::All;
  const bool reached = hir_testing::run_pipeline_to(
      source, "infer_mutation_aliasing_ranges",
      [&](HIRFunction& fn, Environment& env) {
        set_operand_effects(fn, env);
        env.errors.list.clear();
        check(fn, env);
        result = found(env);
      },
      all);
  EXPECT_TRUE(reached) << source;
  return result;
}

std::string at(std::string_view source, std::string_view text) {
  return "@" + std::to_string(source.find(text));
}

// f(ref, v) with v = ref.current, under the effects a call may carry: the
// effects decide which operands are checked, and how.
TEST(RefAccessInRenderTest, CallEffectsDecideHowOperandsAreChecked) {
  const std::string source =
      "function C() { const ref = useRef(null); const v = ref.current; f(ref, v); return 1; }";
  const std::string value = "Cannot access ref value during render" + at(source, "ref.current");
  const std::string passed_ref =
      "Passing a ref to a function may read its value during render" + at(source, "ref, v");
  const std::string passed_value =
      "Passing a ref to a function may read its value during render" + at(source, "ref.current");
  auto effect = [](AliasingEffectKind kind, int arg) { return std::pair{kind, arg}; };
  struct Case {
    std::string name;
    std::optional<std::vector<std::pair<AliasingEffectKind, int>>> effects;  // on arg 0 or 1
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"no effect list", std::nullopt, {passed_ref, passed_value}},
      {"an empty list", std::vector<std::pair<AliasingEffectKind, int>>{}, {}},
      {"the value frozen", {{effect(AliasingEffectKind::Freeze, 1)}}, {value}},
      {"the ref frozen", {{effect(AliasingEffectKind::Freeze, 0)}}, {}},
      {"the ref captured", {{effect(AliasingEffectKind::Capture, 0)}}, {passed_ref}},
      {"a creation is no use", {{effect(AliasingEffectKind::Create, 0)}}, {}},
      {"frozen and captured frozen count once",
       {{effect(AliasingEffectKind::CaptureFrozen, 1), effect(AliasingEffectKind::Freeze, 1)}},
       {value}},
      {"captured frozen alone passes it",
       {{effect(AliasingEffectKind::CaptureFrozen, 1)}},
       {passed_value}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> labels;
    const bool reached = hir_testing::run_pipeline_to(
        source, "infer_mutation_aliasing_ranges", [&](HIRFunction& fn, Environment& env) {
          for (Instruction& instruction : fn.instructions) {
            auto* call = std::get_if<CallExpression>(&instruction.value);
            if (call == nullptr || call->args.len() != 2) continue;
            if (!c.effects) continue;
            std::vector<AliasingEffect> list;
            for (const auto& [kind, arg] : *c.effects) {
              AliasingEffect e;
              e.kind = kind;
              e.value = e.into = e.from = std::get<Place>(call->args[arg]);
              list.push_back(e);
            }
            ArenaVec<AliasingEffect> effects = ArenaVec<AliasingEffect>::new_in(*env.arena);
            for (const AliasingEffect& e : list) effects.push(e);
            instruction.effects = effects;
          }
          validate_no_ref_access_in_render(fn, env);
          for (const Found& f : found(env)) labels.push_back(f.labels.at(0));
        });
    ASSERT_TRUE(reached);
    EXPECT_EQ(labels, c.labels);
  }
}

// The tables a thread keeps from one run to the next leave nothing behind:
// in a sequence of larger and smaller functions on one thread, each reports
// what it reports on a thread of its own, where nothing was kept. The
// passes run before the row (hooks, context references) run in each too.
TEST(RefAccessInRenderTest, KeptTablesLeaveNothingForTheNextRun) {
  const std::vector<std::string> sources = {
      "function C() { const ref = useRef(null); const v = ref.current; f(ref, v); return 1; }",
      "function D() { const x = [1]; return <p>{x}</p>; }",
      "function E() { const ref = useRef(null); const g = () => ref.current; "
      "const h = () => g(); const k = { h }; return h() + k.h(); }",
      "function F(p) { const ref = useRef(null); if (ref.current == null) { ref.current = p; } "
      "if (p) { useEffect(() => {}); } return <div a={p} />; }",
  };
  auto run = [](const std::string& source) {
    std::vector<std::string> out;
    const bool reached = hir_testing::run_pipeline_to(
        source, "infer_mutation_aliasing_ranges", [&](HIRFunction& fn, Environment& env) {
          validate_no_ref_access_in_render(fn, env);
          for (const Found& f : found(env)) {
            out.push_back(f.message);
            out.insert(out.end(), f.labels.begin(), f.labels.end());
          }
        });
    EXPECT_TRUE(reached) << source;
    return out;
  };
  std::vector<std::vector<std::string>> alone(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    std::thread fresh([&] { alone[i] = run(sources[i]); });
    fresh.join();
  }
  for (size_t i : {size_t{0}, size_t{2}, size_t{3}}) {
    EXPECT_FALSE(alone[i].empty()) << sources[i];
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i : {2, 1, 0, 3, 1, 2, 0}) EXPECT_EQ(run(sources[i]), alone[i]) << sources[i];
  }
}

// Functions without refs, whose analysis a first round that read no entry
// changed later in it may end: when a later round would still change
// something, and in the end report, the first round must have seen it
// coming. Each source needs more rounds than the analysis runs, or a
// nested analysis that does: a null shifted one variable further in each
// round of a loop, an array that nests one level deeper in each, and
// functions that each call the one declared after them. A component that
// needs no second round reports nothing.
TEST(RefAccessInRenderTest, FunctionsWithoutRefsStillReportWhatLaterRoundsFind) {
  constexpr int kChain = 12;
  auto name = [](char prefix, int i) {
    std::string text(1, prefix);
    text += std::to_string(i);
    return text;
  };
  auto shift = [&](const std::string& head, const std::string& tail,
                   const std::string& shifted = "null") {
    std::string s = head;
    s += "let a0 = 0";
    for (int i = 1; i < kChain; ++i) s += ", " + name('a', i) + " = 0";
    s += "; for (let i = 0; i < p; i++) { ";
    for (int i = 0; i + 1 < kChain; ++i) s += name('a', i) + " = " + name('a', i + 1) + "; ";
    s += name('a', kChain - 1) + " = " + shifted + "; } return a0; ";
    return s + tail;
  };
  std::string calls = "function C() { ";
  for (int i = 0; i + 1 < kChain; ++i) {
    calls += "const " + name('f', i) + " = () => " + name('f', i + 1) + "(); ";
  }
  calls += "const " + name('f', kChain - 1) + " = () => null; return [";
  for (int i = 0; i < kChain; ++i) calls += (i > 0 ? ", " : "") + name('f', i) + "()";
  calls += "]; }";
  const std::string not_converged = "Ref type environment did not converge";
  const struct {
    const char* name;
    std::string source;
    std::vector<std::string> messages;
  } cases[] = {
      {"a null shifted through a loop", shift("function C(p) { ", "}"), {not_converged}},
      // Without refs or functions, only null and undefined give values
      // other than None.
      {"an undefined shifted through a loop", shift("function C(p) { ", "}", "undefined"),
       {not_converged}},
      {"a void 0 shifted through a loop", shift("function C(p) { ", "}", "void 0"), {}},
      {"a number shifted through a loop", shift("function C(p) { ", "}", "1"), {}},
      {"a nested function shifting a null",
       shift("function C(p) { const g = () => { ", "}; return <div>{g()}</div>; }"),
       {"Cannot access refs during render"}},
      {"an array nesting deeper in a loop",
       "function C(p) { let y = [null]; for (const q of p) { y = [y, () => q]; } return y; }",
       {not_converged}},
      {"functions calling the ones declared after them", calls, {not_converged}},
      {"a component that settles",
       "function C(p) { const [v, set] = useState(null); const o = { f: () => set(1), v }; "
       "const g = () => (p.x ? null : o.f); return <div onClick={g}>{v ?? p.y}</div>; }",
       {}},
  };
  PluginOptions all;
  all.compilation_mode = CompilationMode::All;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    const bool reached = hir_testing::run_pipeline_to(
        c.source, "infer_mutation_aliasing_ranges",
        [&](HIRFunction& fn, Environment& env) {
          env.errors.list.clear();
          validate_no_ref_access_in_render(fn, env);
          got = messages(env);
        },
        all);
    ASSERT_TRUE(reached) << c.source;
    EXPECT_EQ(got, c.messages);
  }
}

// Findings are built into diagnostics only when reported: a value read
// from a ref reports where it was read, once for each way it is used, in
// the order of the first uses; a function that reads refs points at its
// first read.
TEST(RefAccessInRenderTest, RepeatedFindingsReportOnceAndFunctionsPointAtTheirFirstRead) {
  const std::string value_used_often =
      "function C() { const r = useRef(0); const v = r.current; f(v); g(v); "
      "return <div a={v}>{v}</div>; }";
  const std::string function_reading_twice =
      "function C() { const r = useRef(0); const g = () => { const a = r.current; "
      "const b = r.current; h(a); return a + b; }; return g(); }";
  const std::string two_reads_used_twice =
      "function C() { const r = useRef(0); const v = r.current; const w = r.current; "
      "f(w); f(v); g(w); g(v); return 1; }";
  const std::string passed = "Passing a ref to a function may read its value during render";
  const std::string read = "Cannot access ref value during render";
  const struct {
    const char* name;
    const std::string& source;
    std::vector<std::vector<std::string>> labels;  // of each diagnostic, in order
  } cases[] = {
      {"one read passed twice and rendered twice",
       value_used_often,
       {{passed + at(value_used_often, "r.current")}, {read + at(value_used_often, "r.current")}}},
      {"a function reading twice",
       function_reading_twice,
       {{"This function accesses a ref value" + at(function_reading_twice, "g()"),
         "The ref is accessed here" + at(function_reading_twice, "r.current")}}},
      {"two reads, each passed twice",
       two_reads_used_twice,
       {{passed + at(two_reads_used_twice, "r.current; f")},
        {passed + at(two_reads_used_twice, "r.current; const w")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> got;
    const bool reached = hir_testing::run_pipeline_to(c.source, "infer_mutation_aliasing_ranges",
                                                      [&](HIRFunction& fn, Environment& env) {
                                                        env.errors.list.clear();
                                                        validate_no_ref_access_in_render(fn, env);
                                                        for (const Found& f : found(env))
                                                          got.push_back(f.labels);
                                                      });
    ASSERT_TRUE(reached) << c.source;
    EXPECT_EQ(got, c.labels);
  }
}

TEST(LocalsReassignedAfterRenderTest, FrozenReturnedAndAsyncReassignments) {
  const auto run = [](std::string_view source) {
    return after_effects(source, [](HIRFunction& fn, Environment& env) {
      validate_locals_not_reassigned_after_render(fn, env);
    });
  };
  {
    const std::string source =
        "function C() { let count = 0; const onClick = () => { count = count + 1; }; "
        "return <div onClick={onClick} />; }";
    const auto got = run(source);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "Cannot reassign variable after render completes");
    EXPECT_EQ(got[0].description,
              "Reassigning `count` after render has completed can cause inconsistent behavior on "
              "subsequent renders. Consider using state instead");
    EXPECT_EQ(got[0].labels,
              (std::vector<std::string>{
                  "Cannot reassign `count` after render completes" + at(source, "count = count"),
                  "`count` is declared here" + at(source, "count = 0")}));
  }
  // Stored in another local and handed on: the record travels.
  EXPECT_EQ(run("function C() { let n = 0; const f = () => { n = 1; }; const g = f; "
                "return <div onClick={g} />; }")
                .size(),
            1u);
  // Returned: a terminal operand.
  EXPECT_EQ(run("function useH() { let n = 0; const f = () => { n = 1; }; return f; }").size(), 1u);
  // A handler that hands on an arrow reassigning the local.
  EXPECT_EQ(
      run("function C() { let n = 0; const f = () => { const g = () => { n = 1; }; return g; }; "
          "return <div onClick={f} />; }")
          .size(),
      1u);
  // One that only calls such an arrow itself does not escape.
  EXPECT_TRUE(run("function C() { let n = 0; const f = () => { const g = () => { n = 1; }; g(); }; "
                  "return <div onClick={f} />; }")
                  .empty());
  // Only called during render.
  EXPECT_TRUE(
      run("function C() { let n = 0; const f = () => { n = 1; }; f(); return <div />; }").empty());
  {
    const std::string source =
        "function C() { let n = 0; const f = async () => { n = 1; }; f(); return <div />; }";
    const auto got = run(source);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "Cannot reassign variable in async function");
    EXPECT_EQ(got[0].labels[0], "Cannot reassign `n`" + at(source, "n = 1"));
  }
}

TEST(LocalsReassignedAfterRenderTest, AnUnknownOperandEffectIsABrokenPipeline) {
  std::string error;
  const bool reached = hir_testing::run_pipeline_to(
      "function C() { let n = 0; const f = () => { n = 1; }; return <div onClick={f} />; }",
      "infer_mutation_aliasing_ranges", [&](HIRFunction& fn, Environment& env) {
        const auto check = [&] {
          error.clear();
          try {
            check_locals_not_reassigned_after_render(fn, env, true);
          } catch (const InternalError& e) {
            error = e.what();
          }
        };
        // The inference leaves no operand unknown.
        check();
        EXPECT_EQ(error, "");
        // One left unknown, as by a pipeline that skipped the inference.
        for (BasicBlock& block : fn.body.blocks.values_mut()) {
          for (InstructionIndex index : block.instructions) {
            InstructionValue& value = fn.instruction(index).value;
            if (!std::holds_alternative<JsxExpression>(value)) continue;
            map_instruction_value_operands(value, env.tables.functions,
                                           [](Place& p) { p.effect = Effect::Unknown; });
          }
        }
        check();
      });
  ASSERT_TRUE(reached);
  EXPECT_EQ(error, kEffectsNotInferred);
}

// The handler's own effects say it mutates what it captures.
void mark_mutation_of(HIRFunction& fn, Environment& env, std::string_view name,
                      AliasingEffectKind kind = AliasingEffectKind::Mutate) {
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const auto* f = std::get_if<FunctionExpression>(&fn.instruction(index).value);
      if (f == nullptr) continue;
      HIRFunction& inner = env.tables.functions[f->lowered_func];
      for (const Place& captured : inner.context) {
        const auto& id = env.tables.identifiers[captured.identifier];
        if (!id.name || id.name->value != name) continue;
        AliasingEffect mutate;
        mutate.kind = kind;
        mutate.value = captured;
        inner.aliasing_effects = ArenaVec<AliasingEffect>::from_list_in({mutate}, *env.arena);
      }
    }
  }
}

TEST(FreezingKnownMutableFunctionsTest, AFrozenMutatingHandlerIsReported) {
  const auto run = [](std::string_view source, bool with_effects = true) {
    return after_effects(source, [&](HIRFunction& fn, Environment& env) {
      if (with_effects) mark_mutation_of(fn, env, "cache");
      validate_no_freezing_known_mutable_functions(fn, env);
    });
  };
  const std::string named =
      "function C() { const cache = new Map(); const onClick = () => { cache.set(1, 2); }; "
      "return <div onClick={onClick} />; }";
  const auto got = run(named);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, "Cannot modify local variables after render completes");
  EXPECT_EQ(got[0].description,
            "This argument is a function which may reassign or mutate `cache` after render, which "
            "can cause inconsistent behavior on subsequent renders. Consider using state instead");
  ASSERT_EQ(got[0].labels.size(), 2u);
  EXPECT_EQ(got[0].labels[0], "This modifies `cache`" + at(named, "cache.set"));
  EXPECT_EQ(got[0].labels[1],
            "This function may (indirectly) reassign or modify `cache` after "
            "render" +
                at(named, "onClick} />"));

  const std::string inline_handler =
      "function C() { const cache = new Map(); return <div onClick={() => { cache.set(1, 2); }} "
      "/>; }";
  const auto inline_got = run(inline_handler);
  ASSERT_EQ(inline_got.size(), 1u);
  // The function's head: from its start through the opening brace.
  EXPECT_EQ(inline_got[0].labels.back(),
            "This function may (indirectly) reassign or modify `cache` after render" +
                at(inline_handler, "() => {"));

  // The inference finds the mutation in the handler's body by itself.
  const auto inferred = run(named, false);
  ASSERT_EQ(inferred.size(), 1u);
  EXPECT_EQ(inferred[0].labels, got[0].labels);
  // Without the handler's effects nothing is known to mutate.
  EXPECT_TRUE(after_effects(named, [](HIRFunction& fn, Environment& env) {
                for (const BasicBlock& block : fn.body.blocks.values()) {
                  for (InstructionIndex index : block.instructions) {
                    const auto* f = std::get_if<FunctionExpression>(&fn.instruction(index).value);
                    if (f != nullptr) env.tables.functions[f->lowered_func].aliasing_effects.reset();
                  }
                }
                validate_no_freezing_known_mutable_functions(fn, env);
              }).empty())
      << "no effects, no known mutation";
  // A conditional mutation only passes on what is already known.
  const auto chain = [](AliasingEffectKind inner, AliasingEffectKind outer) {
    return after_effects(
        "function C() { const cache = new Map(); const a = () => { cache.set(1, 2); }; "
        "const b = () => { a(); }; return <div onClick={b} />; }",
        [&](HIRFunction& fn, Environment& env) {
          mark_mutation_of(fn, env, "cache", inner);
          mark_mutation_of(fn, env, "a", outer);
          validate_no_freezing_known_mutable_functions(fn, env);
        });
  };
  const auto through = chain(AliasingEffectKind::MutateDeep, AliasingEffectKind::MutateIfMutable);
  ASSERT_EQ(through.size(), 1u);
  EXPECT_EQ(through[0].labels[0].substr(0, 21), "This modifies `cache`");
  EXPECT_TRUE(
      chain(AliasingEffectKind::MutateDeepIfMutable, AliasingEffectKind::MutateIfMutable).empty());
  EXPECT_TRUE(run("function C() { const cache = new Map(); const f = () => { cache.set(1, 2); }; "
                  "f(); return <div />; }")
                  .empty());
}

// `list` may be a fresh array: `push` in one handler modifies it, while an
// unknown method in another only may. The tables that say which captured
// locals a handler's methods modify are the handler's own, so what one
// handler found is not read for the next.
TEST(FreezingKnownMutableFunctionsTest, MethodFindingsBelongToTheirHandler) {
  struct Case {
    const char* name;
    const char* source;
    size_t reported;
  };
  const Case cases[] = {
      {"the pushing handler frozen",
       "function C({ items }) { const list = items ?? []; const add = () => { list.push(1); }; "
       "return <div onClick={add} />; }",
       1},
      {"only the other handler frozen",
       "function C({ items }) { const list = items ?? []; const add = () => { list.push(1); }; "
       "add(); const peek = () => { list.frobnicate(); }; return <div onClick={peek} />; }",
       0},
      {"both frozen",
       "function C({ items }) { const list = items ?? []; const add = () => { list.push(1); }; "
       "const peek = () => { list.frobnicate(); }; return <div onClick={add} onBlur={peek} />; }",
       1},
      {"a prop of one kind pushed",
       "function C({ items }) { const add = () => { items.push(1); }; "
       "return <div onClick={add} />; }",
       0},
  };
  for (const Case& c : cases) {
    const auto got = after_effects(c.source, [](HIRFunction& fn, Environment& env) {
      validate_no_freezing_known_mutable_functions(fn, env);
    });
    EXPECT_EQ(got.size(), c.reported) << c.name;
  }
}

// Where function values start is kept by the thread from one function to
// the next. A handler reached through a copy is labelled at the copy; after
// a function dense with function values, whose ids the copy's may share,
// the label stays there.
TEST(FreezingKnownMutableFunctionsTest, FunctionHeadsOfTheLastFunctionAreForgotten) {
  const auto labels = [](const std::string& source) {
    std::vector<std::string> out;
    for (const Found& f : after_effects(source, [](HIRFunction&fn, Environment&env) {
           validate_no_freezing_known_mutable_functions(fn, env);
         })) {
      out.insert(out.end(), f.labels.begin(), f.labels.end());
    }
    return out;
  };
  const std::string copied =
      "function C() { const cache = new Map(); const onClick = () => { cache.set(1, 2); }; "
      "const g = onClick; const h = g; return <div onClick={h} />; }";
  const std::vector<std::string> alone = labels(copied);
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_TRUE(alone[1].ends_with(at(copied, "h} />"))) << alone[1];
  for (int count = 1; count <= 8; ++count) {
    std::string dense = "function D() { ";
    std::string uses;
    for (int i = 0; i < count; ++i) {
      dense += "const f" + std::to_string(i) + " = () => {}; ";
      uses += " a" + std::to_string(i) + "={f" + std::to_string(i) + "}";
    }
    dense += "return <div" + uses + " />; }";
    labels(dense);
    EXPECT_EQ(labels(copied), alone) << "after " << count << " function values";
  }
}

// The callbacks the check finds are kept by the thread from one function to
// the next. Each pair runs a function that passes a function expression to
// the hook, then one that passes a parameter in its place, laid out alike
// so that the ids line up: the second has no callback to judge.
TEST(UseMemoTest, CallbacksOfTheLastFunctionAreForgotten) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"a callback with a parameter",
       "function C(f) { const v = useMemo((x) => x, []); return v; }",
       "function C(f) { const v = useMemo(g(g(f)), []); return v; }"},
      {"an async callback", "function C(f) { const v = useMemo(async () => 1, []); return v; }",
       "function C(f) { const v = useMemo(g(f.x), []); return v; }"},
  };
  const auto findings = [](std::string_view source) {
    size_t count = SIZE_MAX;
    const bool reached = hir_testing::run_pipeline_to(
        source, "validate_use_memo", [&](HIRFunction& fn, Environment& env) {
          env.errors.list.clear();
          count = validate_use_memo(fn, env).size() + env.errors.list.size();
        });
    EXPECT_TRUE(reached) << source;
    return count;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findings(c.first), 1u) << c.name;
    EXPECT_EQ(findings(c.second), 0u) << c.name;
  }
}

}  // namespace
}  // namespace nuv::vavuv
