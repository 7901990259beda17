// Scope alignment, merging, terminals and flattening on real functions,
// through the pipeline rows that run them and the checks that follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "vuz_ovozi_vivevozu/hir/assertions.h"
#include "vuz_ovozi_vivevozu/inference/align_reactive_scopes_to_block_scopes_hir.h"
#include "vuz_ovozi_vivevozu/inference/build_reactive_scope_terminals_hir.h"
#include "vuz_ovozi_vivevozu/inference/merge_overlapping_reactive_scopes_hir.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::PipelineRun;
using hir_testing::run_pipeline_to;
using hir_testing::run_pipeline_until;
using hir_testing::run_pipeline_until_observed;

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// Loops carrying variables, labelled breaks out of nested loops, value
// blocks, switch, try and hooks: shapes whose scopes cross block
// boundaries until they are aligned and merged.
const char* const kRealFunctions[] = {
    "function Foo(a) { for (let i = 0; i < a; i++) { if (i) continue; a(); } }",
    "function Foo(props) { let s = 0; let i = 0; while (i < props.n) { s += i; i++; } return s; }",
    "function Foo(props) { let x = []; for (let i = 0; i < 10; i++) { x = [...x, i]; } return x; }",
    "function Foo(a) { do { a--; } while (a > 0); for (const k in a) { a = k; } try { a(); } "
    "catch (e) { a = e; } return a; }",
    "function Foo(props) { const items = []; for (const x of props.xs) { items.push(<li>{x}</li>); "
    "} return <ul>{items}</ul>; }",
    "function Foo(props) { const arr = []; outer: for (const x of props.xs) { for (const y of x) { "
    "if (y) break outer; arr.push(y); } } return arr; }",
    "function Foo(props) { const a = props.c ? {x: 1} : [props.d]; a.y = 2; return a; }",
    "function Foo(props) { const x = props.a?.b ?? []; x.push(1); return x; }",
    "function Foo(props) { switch (props.k) { case 1: { const o = {}; o.x = props.v; return o; } "
    "default: return null; } }",
    "function Foo(props) { const o = {}; if (props.a) { o.a = props.a; } else { o.b = 1; } return "
    "[o]; }",
    "function Foo(props) { const [v, setV] = useState(0); const o = {a: props.a}; return <div "
    "onClick={() => setV(v + 1)}>{o.a}</div>; }",
    "function useFoo(a) { const o = {}; const v = useContext(Ctx); o.v = v; return o; }",
    "function Foo(props) { const o = {}; let i = 0; while (i < props.n) { const p = {i}; "
    "if (p.i > 2) { o.last = p; break; } i++; } return o; }",
};

// After the terminals are built, every scope the places name has exactly
// one terminal, and its range runs from that terminal to the first id of
// its fallthrough, for the scope and for the members sharing its range.
void expect_ranges_follow_terminals(const HIRFunction& fn, const Environment& env,
                                    const char* source) {
  std::vector<ReactiveScopeId> with_terminal;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    const auto* scope = std::get_if<ScopeTerminal>(&block.terminal.data);
    if (scope == nullptr) continue;
    with_terminal.push_back(scope->scope);
    const MutableRange& range = env.tables.scopes[scope->scope].range;
    EXPECT_EQ(range.start, block.terminal.id) << source;
    EXPECT_EQ(range.end, first_instruction_id(fn, scope->fallthrough)) << source;
  }
  std::vector<ReactiveScopeId> named = collect_reactive_scopes(fn, env.tables);
  std::sort(named.begin(), named.end());
  std::sort(with_terminal.begin(), with_terminal.end());
  EXPECT_EQ(named, with_terminal) << source;
  for (const Identifier& identifier : env.tables.identifiers) {
    if (!identifier.scope) continue;
    const MutableRange& range = env.tables.scopes[*identifier.scope].range;
    if (identifier.mutable_range.range_id != range.range_id) continue;
    EXPECT_EQ(identifier.mutable_range.start, range.start) << source;
    EXPECT_EQ(identifier.mutable_range.end, range.end) << source;
  }
}

TEST(ScopeTerminalsPipelineTest, RealFunctionsPassTheChecksAroundTheScopePasses) {
  for (const char* source : kRealFunctions) {
    bool observed = false;
    const PipelineRun at_terminals = run_pipeline_until_observed(
        source, "build_reactive_scope_terminals_hir",
        [&](const HIRFunction& fn, const Environment& env) {
          observed = true;
          expect_ranges_follow_terminals(fn, env, source);
        },
        {}, compile_all());
    EXPECT_TRUE(observed) << source;
    EXPECT_NE(at_terminals.hir.find("Scope @"), std::string::npos) << source;
    // The nesting, successor and predecessor checks after the passes, and the
    // build of the reactive function, which walks the scope terminals.
    const PipelineRun built =
        run_pipeline_until(source, "build_reactive_function", {}, compile_all());
    EXPECT_TRUE(built.reached) << source;
    for (const std::string& d : built.diagnostics) ADD_FAILURE() << source << ": " << d;
  }
}

std::vector<ReactiveScopeId> sorted(std::vector<ReactiveScopeId> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// The rows from merging to the nesting check after the terminals share one
// list of the scopes the places name: the merge's list is the one a walk of
// the merged function gives, in its order, and after the terminals are
// built it still names the scopes a walk finds, less those left empty.
TEST(ScopeTerminalsPipelineTest, TheMergedScopeListIsTheCollectedOne) {
  for (const char* source : kRealFunctions) {
    bool checked = false;
    const bool reached = run_pipeline_to(
        source, "align_reactive_scopes_to_block_scopes_hir",
        [&](HIRFunction& fn, Environment& env) {
          std::vector<ReactiveScopeId> list{ReactiveScopeId::from_usize(999)};
          merge_overlapping_reactive_scopes_hir(fn, env, list);
          EXPECT_EQ(list, collect_reactive_scopes(fn, env.tables)) << source;
          EXPECT_FALSE(list.empty()) << source;
          bool places_kept = false;
          ASSERT_FALSE(build_reactive_scope_terminals_hir(fn, env, list, &places_kept)) << source;
          EXPECT_TRUE(places_kept) << source;
          std::erase_if(list, [&](ReactiveScopeId scope) {
            const MutableRange& range = env.tables.scopes[scope].range;
            return range.start == range.end;
          });
          EXPECT_EQ(sorted(list), sorted(collect_reactive_scopes(fn, env.tables))) << source;
          checked = true;
        },
        compile_all());
    EXPECT_TRUE(reached && checked) << source;
  }
}

// A block the ordering drops takes its places with it: the build says so,
// and the list is collected again.
TEST(ScopeTerminalsPipelineTest, TheBuildTellsWhenADroppedBlockHeldPlaces) {
  const char* source =
      "function Foo(props) { const o = {}; if (props.a) { o.a = props.a; } return o; }";
  bool checked = false;
  run_pipeline_to(
      source, "merge_overlapping_reactive_scopes_hir",
      [&](HIRFunction& fn, Environment& env) {
        std::vector<ReactiveScopeId> list = collect_reactive_scopes(fn, env.tables);
        // A block no terminal reaches, holding the first instruction again.
        BasicBlock orphan(*env.arena);
        orphan.id = env.next_block_id();
        orphan.instructions.push(fn.body.blocks[fn.body.entry].instructions[0]);
        orphan.terminal.data = UnreachableTerminal{};
        fn.body.blocks.insert(orphan.id, std::move(orphan));
        bool places_kept = true;
        ASSERT_FALSE(build_reactive_scope_terminals_hir(fn, env, list, &places_kept));
        EXPECT_FALSE(places_kept);
        checked = true;
      },
      compile_all());
  EXPECT_TRUE(checked);
}

// Server output infers no scopes: the passes leave the graph without scope
// terminals and the checks still pass.
TEST(ScopeTerminalsPipelineTest, WithoutScopesNoTerminalsAreMade) {
  PluginOptions ssr = compile_all();
  ssr.output_mode = OutputMode::Ssr;
  for (const char* source : kRealFunctions) {
    const PipelineRun run = run_pipeline_until(source, "assert_terminal_preds_exist", {}, ssr);
    EXPECT_TRUE(run.reached) << source;
    for (const std::string& d : run.diagnostics) ADD_FAILURE() << source << ": " << d;
    EXPECT_EQ(run.hir.find("Scope @"), std::string::npos) << source;
  }
}

std::string reactive_tree(const char* source) {
  const PipelineRun run = run_pipeline_until(source, "build_reactive_function", {}, compile_all());
  EXPECT_TRUE(run.reached) << source;
  for (const std::string& d : run.diagnostics) ADD_FAILURE() << source << ": " << d;
  return run.reactive;
}

TEST(ScopeTerminalsPipelineTest, TheHirShowsScopeTerminalsWithTheirBodiesAndFallthroughs) {
  const PipelineRun run = run_pipeline_until(
      "function Foo(props) { const o = {}; if (props.a) { o.a = props.a; } return o; }",
      "build_reactive_scope_terminals_hir", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // The object is mutated inside the consequent: its scope starts before
  // the `if` and, aligned, ends where the `if` is left.
  EXPECT_EQ(run.hir,
            R"(function Foo(<unknown> props$13{reactive}): <unknown> $12:TObject<BuiltInObject>
bb0 (block):
  [1] Scope @0 block=bb7 fallthrough=bb8
bb7 (block):
  preds: bb0
  [2] mutate? $14_@0[1:13]:TObject<BuiltInObject> = ObjectExpression
  [3] store $16_@0[1:13]{reactive}:TObject<BuiltInObject> = StoreLocal Const store o$15_@0[1:13]{reactive} = capture $14_@0[1:13]{reactive}
  [4] mutate? $17{reactive} = LoadLocal read props$13{reactive}
  [5] mutate? $18{reactive} = PropertyLoad read $17{reactive}.a
  [6] If read $18{reactive} consequent=bb2 alternate=bb1 fallthrough=bb1
bb2 (block):
  preds: bb7
  [7] store $19_@0[1:13]{reactive}:TObject<BuiltInObject> = LoadLocal capture o$15_@0[1:13]{reactive}
  [8] mutate? $20{reactive} = LoadLocal read props$13{reactive}
  [9] mutate? $21{reactive} = PropertyLoad read $20{reactive}.a
  [10] mutate? $22_@0[1:13]{reactive} = PropertyStore store $19_@0[1:13]{reactive}.a = read $21{reactive}
  [11] Goto(Break) bb1
bb1 (block):
  preds: bb2, bb7
  [12] Goto(Break) bb8
bb8 (block):
  preds: bb1
  [13] store $24{reactive}:TObject<BuiltInObject> = LoadLocal capture o$15_@0[1:13]{reactive}
  [14] Return Statement freeze $24{reactive}
)");
}

// A join block in which a scope begins is split there: its first piece
// stays the block, phis included, and ends in the scope's terminal; the
// piece holding the block's own terminal comes after, without phis.
TEST(ScopeTerminalsPipelineTest, ASplitJoinBlockKeepsItsPhisBeforeTheScope) {
  const char* const sources[] = {
      "function C(props) { let x; if (props.a) { x = 1; } else { x = 2; } const y = [x]; "
      "return y; }",
      "function C(props) { let x; switch (props.k) { case 1: x = 'a'; break; default: x = 'b'; } "
      "const y = [x, props.z]; return y; }",
  };
  for (const char* source : sources) {
    bool checked = false;
    run_pipeline_to(
        source, "build_reactive_scope_terminals_hir",
        [&](HIRFunction& fn, Environment&) {
          bool phis_before_scope = false;
          for (const BasicBlock& block : fn.body.blocks.values()) {
            if (block.phis.empty()) continue;
            phis_before_scope |= std::holds_alternative<ScopeTerminal>(block.terminal.data);
            EXPECT_FALSE(std::holds_alternative<ReturnTerminal>(block.terminal.data)) << source;
          }
          EXPECT_TRUE(phis_before_scope) << source;
          checked = true;
        },
        compile_all());
    EXPECT_TRUE(checked) << source;
  }
}

TEST(ScopeTerminalsPipelineTest, ScopesInLoopBodiesAndAroundHookCallsArePruned) {
  struct Case {
    const char* what;
    const char* source;
    const char* tree;
  };
  const Case cases[] = {
      {"the array filled in the loop is memoized around it; the element made in the body is not",
       "function Foo(props) { const items = []; for (const x of props.xs) { "
       "items.push(<li>{x}</li>); "
       "} return <ul>{items}</ul>; }",
       R"(function Foo(<unknown> props$19{reactive})
Scope @0 {
  [2] mutate? $20_@0[1:21] = ArrayExpression
  [3] store $22_@0[1:21]{reactive} = StoreLocal Const store items$21_@0[1:21]{reactive} = capture $20_@0[1:21]{reactive}
  [4] mutate? $23{reactive} = LoadLocal read props$19{reactive}
  [5] mutate? $24{reactive} = PropertyLoad read $23{reactive}.xs
  bb1: [6] ForOf (Sequence[7] { [7] mutate? $26_@0[5:17]{reactive} = GetIterator read $24{reactive}; Primitive undefined }; Sequence[10] { [9] mutate? $27{reactive} = IteratorNext mutate? $26_@0[5:17]{reactive}, read $24{reactive}; [10] mutate? $29{reactive} = StoreLocal Const mutate? x$28{reactive} = read $27{reactive}; Primitive undefined }) {
    [12] store $31_@0[1:21]{reactive} = LoadLocal capture items$21_@0[1:21]{reactive}
    [13] store $32[1:17]{reactive} = PropertyLoad capture $31_@0[1:21]{reactive}.push
    [14] mutate? $33{reactive} = LoadLocal read x$28{reactive}
    PrunedScope @2 {
      [16] mutate? $34_@2[15:18]{reactive} = JsxExpression <li>read $33{reactive}</>
    }
    [18] mutate? $35{reactive} = MethodCall store $31_@0[1:21]{reactive}.read $32[1:17]{reactive}(read $34_@2[15:18]{reactive})
    [19] Continue bb1 (Implicit)
  }
}
[21] store $36{reactive} = LoadLocal capture items$21_@0[1:21]{reactive}
Scope @3 {
  [23] mutate? $37_@3[22:25]{reactive} = JsxExpression <ul>freeze $36{reactive}</>
}
[25] Return freeze $37_@3[22:25]{reactive}
)"},
      {"a scope holding only the hook call becomes a label; the object mutated around it is pruned",
       "function useFoo(a) { const o = {}; const v = useContext(Ctx); o.v = v; return o; }",
       R"(function useFoo(<unknown> a$15{reactive})
PrunedScope @0 {
  [2] mutate? $16_@0[1:14] = ObjectExpression
  [3] store $18_@0[1:14]{reactive} = StoreLocal Const store o$17_@0[1:14]{reactive} = capture $16_@0[1:14]{reactive}
  [4] mutate? $19 = LoadGlobal useContext
  [5] mutate? $20 = LoadGlobal Ctx
  bb8: [6] Label {
    [7] mutate? $21_@1[6:9]{reactive} = CallExpression read $19(read $20)
    [8] Break bb8 (Implicit)
  }
  [9] mutate? $23{reactive} = StoreLocal Const mutate? v$22{reactive} = read $21_@1[6:9]{reactive}
  [10] store $24_@0[1:14]{reactive} = LoadLocal capture o$17_@0[1:14]{reactive}
  [11] mutate? $25{reactive} = LoadLocal read v$22{reactive}
  [12] mutate? $26_@0[1:14]{reactive} = PropertyStore store $24_@0[1:14]{reactive}.v = read $25{reactive}
}
[14] store $27{reactive} = LoadLocal capture o$17_@0[1:14]{reactive}
[15] Return freeze $27{reactive}
)"},
  };
  for (const Case& c : cases) EXPECT_EQ(reactive_tree(c.source), c.tree) << c.what;
}

}  // namespace
}  // namespace nuv::vavuv
