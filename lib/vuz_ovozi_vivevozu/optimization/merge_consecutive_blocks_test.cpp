// Block merging at its pipeline row, where it trusts the predecessor sets
// the rows before it leave, and on stale sets, which it must recompute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/optimization/merge_consecutive_blocks.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::run_pipeline_to;

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// Every block's predecessors in set order, per function: the function
// itself first, then each nested function that still has blocks.
using PredecessorLists = std::vector<std::vector<std::vector<BlockId>>>;

std::vector<std::vector<BlockId>> lists_of(const HIRFunction& fn) {
  std::vector<std::vector<BlockId>> lists;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    lists.emplace_back(block.preds.begin(), block.preds.end());
  }
  return lists;
}

PredecessorLists predecessor_lists(const HIRFunction& fn, const HirTables& tables) {
  PredecessorLists lists{lists_of(fn)};
  for (const HIRFunction& nested : tables.functions.raw()) {
    if (!nested.body.blocks.is_empty()) lists.push_back(lists_of(nested));
  }
  return lists;
}

void recompute_predecessors(HIRFunction& fn, HirTables& tables) {
  mark_predecessors(fn.body);
  for (HIRFunction& nested : tables.functions.raw()) {
    if (!nested.body.blocks.is_empty()) mark_predecessors(nested.body);
  }
}

// Shapes that each row before the merge changes or leaves alone: handlers
// that cannot be reached (pruned), called function expressions (inlined),
// manual memoization (dropped), and nested functions and methods with
// branches and loops of their own, in which nothing may merge.
const char* const kSources[] = {
    "function C(props) { let x = 0; if (props.a) { x = 1; } else { x = 2; } return <div>{x}</div>; }",
    "function C(props) { try { const a = 1; } catch (e) { return null; } return <p>{props.a}</p>; }",
    "function C(props) { try { props.f(); } catch (e) { return e; } finally { props.g(); } return 1; }",
    "function C(props) { const v = (() => { if (props.a) return 1; return 2; })(); return <i>{v}</i>; }",
    "function C(p) { const v = (() => { const w = (() => p.b)(); return w ?? p.c; })(); return v; }",
    "function C(props) { const f = () => { for (let i = 0; i < props.n; i++) { if (i) break; } }; "
    "return <b onClick={f} />; }",
    "function C(props) { const o = { m() { switch (props.k) { case 1: return 1; default: return 2; } } }; "
    "return o; }",
    "function C(props) { const v = useMemo(() => props.a?.b ?? props.c, [props.a, props.c]); "
    "const cb = useCallback(() => { props.f(v); }, [v]); return <div onClick={cb}>{v}</div>; }",
    "function C(props) { outer: for (const x of props.xs) { let i = 0; do { if (x) continue outer; i++; } "
    "while (i < 3); } return props.a && props.b ? <p /> : null; }",
    "function C(props) { const g = function () { return () => { while (props.a) { props.b(); } }; }; "
    "return g; }",
};

// The row keeps the sets of a function in which nothing merges, so they
// must already be what a fresh computation gives, order included.
TEST(MergeConsecutiveBlocksRow, PredecessorSetsAreExactAfterTheRow) {
  for (const char* source : kSources) {
    bool compared = false;
    const bool reached = run_pipeline_to(
        source, "merge_consecutive_blocks",
        [&](HIRFunction& fn, Environment& env) {
          const PredecessorLists kept = predecessor_lists(fn, env.tables);
          recompute_predecessors(fn, env.tables);
          EXPECT_EQ(kept, predecessor_lists(fn, env.tables)) << source;
          compared = true;
        },
        compile_all());
    EXPECT_TRUE(reached && compared) << source;
  }
}

// Called without the row's knowledge (as constant propagation does after
// rewriting terminals), merging recomputes the sets even when nothing
// merges.
TEST(MergeConsecutiveBlocksRow, StaleSetsAreRecomputedByDefault) {
  for (const char* source : kSources) {
    bool checked = false;
    run_pipeline_to(
        source, "merge_consecutive_blocks",
        [&](HIRFunction& fn, Environment& env) {
          const PredecessorLists exact = predecessor_lists(fn, env.tables);
          bool cleared = false;
          auto clear = [&](HIRFunction& f) {
            for (BasicBlock& block : f.body.blocks.values_mut()) {
              cleared = cleared || !block.preds.is_empty();
              block.preds.clear();
            }
          };
          clear(fn);
          for (HIRFunction& nested : env.tables.functions.raw()) clear(nested);
          ASSERT_TRUE(cleared) << source;
          merge_consecutive_blocks(fn, env.tables);
          EXPECT_EQ(exact, predecessor_lists(fn, env.tables)) << source;
          checked = true;
        },
        compile_all());
    EXPECT_TRUE(checked) << source;
  }
}

}  // namespace
}  // namespace nuv::vavuv
