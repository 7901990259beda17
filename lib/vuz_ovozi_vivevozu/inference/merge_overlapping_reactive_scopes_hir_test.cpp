// Merging of overlapping scopes from the places alignment lists, against
// merging by a walk of its own, on the HIR of the rows before alignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/inference/align_reactive_scopes_to_block_scopes_hir.h"
#include "vuz_ovozi_vivevozu/inference/merge_overlapping_reactive_scopes_hir.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using hir_testing::run_pipeline_to;

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// What merging leaves: every scope's range, every identifier's scope and
// range, and the list of scopes kept for the rows after.
struct Merged {
  std::vector<std::vector<uint32_t>> scopes;
  std::vector<std::vector<uint32_t>> identifiers;
  std::vector<uint32_t> named;
  bool operator==(const Merged&) const = default;
};

Merged merged_state(const Environment& env, const std::vector<ReactiveScopeId>& named) {
  Merged out;
  for (const ReactiveScope& scope : env.tables.scopes.raw()) {
    out.scopes.push_back({scope.range.start.index(), scope.range.end.index()});
  }
  for (const Identifier& identifier : env.tables.identifiers.raw()) {
    out.identifiers.push_back({identifier.scope ? identifier.scope->index() + 1 : 0,
                               identifier.mutable_range.start.index(),
                               identifier.mutable_range.end.index()});
  }
  for (ReactiveScopeId scope : named) out.named.push_back(scope.index());
  return out;
}

// Shapes where alignment widens scopes and merging joins them: value
// blocks, labelled breaks, method calls whose arguments mutate, closures
// capturing primitives and objects, destructuring, and loops.
const char* const kSources[] = {
    "function C(props) { const a = []; const b = {}; a.push(b); b.x = a; return <div>{a}{b}</div>; }",
    "function C(props) { const x = props.a ? [props.b] : {c: props.c}; return <p>{x}</p>; }",
    "function C(props) { const x = []; label: { if (props.a) { x.push(1); break label; } "
    "x.push(2); } return x; }",
    "function C(props) { const list = []; const item = {}; list.push(item.f(list)); "
    "return <ul>{list}</ul>; }",
    "function C(props) { const o = {}; const s = 'a'; const f = () => { o.v = s; }; f(); "
    "return [o, f]; }",
    "function C({a, b: [c, ...d]}) { const e = {c, d}; const {x, ...rest} = e; rest.y = x; "
    "return <i>{rest}</i>; }",
    "function C(props) { const out = []; for (const v of props.vs) { const w = {v}; "
    "out.push(w); } let i = 0; while (i < 3) { out.push(i++); } return out; }",
    "function C(props) { const a = props.x?.y ?? []; const b = a.map(v => ({v})); "
    "b.sort(); return <div>{b}{props.a && props.b.c(a)}</div>; }",
};

TEST(MergeOverlappingReactiveScopesHir, FromListedPlacesAsFromItsOwnWalk) {
  // One list for every case, as the pipeline keeps its list per thread:
  // alignment must start it afresh for each function.
  ScopedPlaces listed;
  for (const char* source : kSources) {
    Merged walked;
    Merged from_list;
    bool walked_reached = false;
    bool listed_reached = false;
    run_pipeline_to(
        source, "prune_unused_labels_hir",
        [&](HIRFunction& fn, Environment& env) {
          std::vector<ReactiveScopeId> named;
          align_reactive_scopes_to_block_scopes_hir(fn, env);
          merge_overlapping_reactive_scopes_hir(fn, env, named);
          walked = merged_state(env, named);
          walked_reached = true;
        },
        compile_all());
    run_pipeline_to(
        source, "prune_unused_labels_hir",
        [&](HIRFunction& fn, Environment& env) {
          std::vector<ReactiveScopeId> named;
          align_reactive_scopes_to_block_scopes_hir(fn, env, listed);
          EXPECT_FALSE(listed.met.empty()) << source;
          merge_overlapping_reactive_scopes_hir(fn, env, named, listed);
          from_list = merged_state(env, named);
          listed_reached = true;
        },
        compile_all());
    ASSERT_TRUE(walked_reached && listed_reached) << source;
    EXPECT_FALSE(walked.named.empty()) << source;
    EXPECT_EQ(walked, from_list) << source;
  }
}

// [1] r = {}  [2] g = r.g  [3] q = {}  [4] h = q.h  [5] x = 5
// [6] i = q.h(x)  [7] o = r.g(i)  [8] return o, with r's scope [1:5):
// holding both method loads, the scope takes in both calls. With listed
// places, merging reads the loads and calls alignment listed with them.
TEST(MergeOverlappingReactiveScopesHir, ListedPlacesKeepMethodLoadsWithTheirCalls) {
  auto run = [](bool from_list) {
    HirFixture fx;
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block();
    const auto none = [&] { return fx.list<ObjectExpressionProperty>({}); };
    const Place r = f.push(entry, ObjectExpression{none()});
    const Place g = f.push(entry, PropertyLoad{r, std::string_view("g")});
    const Place q = f.push(entry, ObjectExpression{none()});
    const Place h = f.push(entry, PropertyLoad{q, std::string_view("h")});
    const Place x = f.push(entry, Primitive{5.0});
    const Place i = f.push(entry, MethodCall{q, h, fx.list<CallArgument>({x})});
    const Place o = f.push(entry, MethodCall{r, g, fx.list<CallArgument>({i})});
    f.terminate(entry, ReturnTerminal{o});
    HIRFunction fn = f.finish();
    const ReactiveScopeId scope = fx.scope(1, 5);
    fx.set_scope(r, scope);
    fx.tables.identifiers[r.identifier].mutable_range = fx.tables.scopes[scope].range;
    Environment env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
    std::vector<ReactiveScopeId> named;
    if (from_list) {
      ScopedPlaces listed;
      align_reactive_scopes_to_block_scopes_hir(fn, env, listed);
      merge_overlapping_reactive_scopes_hir(fn, env, named, listed);
    } else {
      align_reactive_scopes_to_block_scopes_hir(fn, env);
      merge_overlapping_reactive_scopes_hir(fn, env, named);
    }
    return merged_state(env, named);
  };
  const Merged walked = run(false);
  ASSERT_EQ(walked.scopes.size(), 1u);
  EXPECT_GT(walked.scopes[0][1], 5u);  // widened past the calls
  EXPECT_EQ(walked, run(true));
}

}  // namespace
}  // namespace nuv::vavuv
