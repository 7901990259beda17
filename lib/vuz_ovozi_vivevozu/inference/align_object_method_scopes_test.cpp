// The scope alignments after outlining from the nested functions and
// method calls listed by the row before them, against the same alignments
// finding them by their own walks, on the HIR of the rows before them.
#include <gtest/gtest.h>

#include <vector>

#include "vuz_ovozi_vivevozu/inference/align_method_call_scopes.h"
#include "vuz_ovozi_vivevozu/inference/align_object_method_scopes.h"
#include "vuz_ovozi_vivevozu/optimization/outline_functions.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::run_pipeline_to;

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// Every scope's range and every identifier's scope and range.
std::vector<std::vector<uint32_t>> scope_state(const Environment& env) {
  std::vector<std::vector<uint32_t>> out;
  for (const ReactiveScope& scope : env.tables.scopes.raw()) {
    out.push_back({scope.range.start.index(), scope.range.end.index()});
  }
  for (const Identifier& identifier : env.tables.identifiers.raw()) {
    out.push_back({identifier.scope ? identifier.scope->index() + 1 : 0,
                   identifier.mutable_range.start.index(),
                   identifier.mutable_range.end.index()});
  }
  return out;
}

// Object methods at the top, inside closures, inside other methods and
// beside method calls; functions with none; nesting several levels deep;
// closures that capture nothing (outlined) holding methods and calls.
const char* const kSources[] = {
    "function C(props) { const o = { m() { return props.a; } }; return <div o={o} />; }",
    "function C(props) { const f = () => { const o = { get() { return props.a; }, n: 1 }; "
    "return o; }; return <p f={f} />; }",
    "function C(props) { const o = { outer() { return { inner() { return props.b; } }; } }; "
    "const xs = props.xs.map(x => ({ at() { return x; } })); return [o, xs]; }",
    "function C(props) { const a = () => () => () => ({ m() { return props.c; } }); "
    "const b = function () { return props.d.slice(1); }; return <i a={a} b={b} />; }",
    "function C(props) { const x = [props.a]; x.push(props.b); return <b>{x}</b>; }",
    "function C(props) { const g = () => { const h = () => props.e.concat([]); return h; }; "
    "const o = { k() { return g; }, l: g }; return o; }",
    "function C(props) { const f = () => ({ m() { return [1].concat([2]); } }); "
    "const g = () => { const o = { n() { return props.a.at(0); } }; return o; }; "
    "const x = [props.b]; x.push(props.c); return <p f={f} g={g}>{x}</p>; }",
};

TEST(AlignObjectMethodScopes, FromListedNestedFunctionsAsFromItsOwnWalk) {
  // One list for every case, as the pipeline keeps its list per thread:
  // the method-call alignment must start it afresh for each function.
  NestedFunctions listed;
  bool any_changed = false;
  for (const char* source : kSources) {
    std::vector<std::vector<uint32_t>> walked, from_list;
    bool walked_reached = false;
    bool listed_reached = false;
    run_pipeline_to(
        source, "memoize_fbt_and_macro_operands_in_same_scope",
        [&](HIRFunction& fn, Environment& env) {
          align_method_call_scopes(fn, env);
          const auto before = scope_state(env);
          align_object_method_scopes(fn, env);
          walked = scope_state(env);
          any_changed = any_changed || walked != before;
          walked_reached = true;
        },
        compile_all());
    run_pipeline_to(
        source, "memoize_fbt_and_macro_operands_in_same_scope",
        [&](HIRFunction& fn, Environment& env) {
          align_method_call_scopes(fn, env, listed);
          EXPECT_FALSE(listed.nodes.empty()) << source;
          align_object_method_scopes(fn, env, listed);
          from_list = scope_state(env);
          listed_reached = true;
        },
        compile_all());
    ASSERT_TRUE(walked_reached && listed_reached) << source;
    EXPECT_EQ(walked, from_list) << source;
  }
  // The cases include objects whose methods the alignment joins.
  EXPECT_TRUE(any_changed);
}

// Outlining lists what it leaves nested; both alignments then read it.
TEST(AlignObjectMethodScopes, AfterOutliningFromItsListAsFromTheirOwnWalks) {
  NestedFunctions listed;  // one for every case, as the pipeline keeps it
  const absl::flat_hash_set<uint32_t> excluded;
  bool any_outlined = false;
  for (const char* source : kSources) {
    std::vector<std::vector<uint32_t>> walked, from_list;
    size_t outlined = 0;
    bool walked_reached = false;
    bool listed_reached = false;
    run_pipeline_to(
        source, "memoize_fbt_and_macro_operands_in_same_scope",
        [&](HIRFunction& fn, Environment& env) {
          outline_functions(fn, env, excluded);
          outlined = env.outlined_functions.size();
          align_method_call_scopes(fn, env);
          align_object_method_scopes(fn, env);
          walked = scope_state(env);
          walked_reached = true;
        },
        compile_all());
    run_pipeline_to(
        source, "memoize_fbt_and_macro_operands_in_same_scope",
        [&](HIRFunction& fn, Environment& env) {
          outline_functions(fn, env, excluded, listed);
          EXPECT_EQ(env.outlined_functions.size(), outlined) << source;
          const NestedFunctions& read = listed;
          align_method_call_scopes(fn, env, read);
          align_object_method_scopes(fn, env, read);
          from_list = scope_state(env);
          listed_reached = true;
        },
        compile_all());
    ASSERT_TRUE(walked_reached && listed_reached) << source;
    EXPECT_EQ(walked, from_list) << source;
    any_outlined = any_outlined || outlined > 0;
  }
  EXPECT_TRUE(any_outlined);
}

}  // namespace
}  // namespace nuv::vavuv
