/*
 * Tests the runner itself: that it stops at the requested row with the expected printout, and that
 * a run which cannot get there says why. The expected HIR is compared as full text, so a change to
 * the lowering, the numbering or the printer's layout shows up here too.
 */
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

#include <gtest/gtest.h>

#include "nuv_allocator/check/internal_error_testing.h"

namespace nuv::vavuv::hir_testing {
namespace {

// The functions in the first test return plain values rather than JSX; this mode has the finder
// accept them as candidates.
PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

TEST(PipelineRunnerTest, StopsAtTheNamedRowAndPrintsTheFunction) {
  // `a` is declared outside the arrow function, so it is read with LoadGlobal, while the parameter
  // `b` is a LoadLocal. Both arms store into `$1`, which bb2 returns. Instruction ids run from 1
  // to 10 in printed block order, although the block numbers do not.
  const PipelineRun lowered = run_pipeline_until("const a = 1; const Foo = (b) => b ? a : 2;",
                                                 "build_hir", {}, compile_all());
  ASSERT_TRUE(lowered.reached);
  EXPECT_TRUE(lowered.diagnostics.empty());
  EXPECT_EQ(lowered.hir, R"(function <anonymous>(<unknown> b$0): <unknown> $8
bb0 (block):
  [1] Ternary test=bb3 fallthrough=bb2
bb3 (value):
  preds: bb0
  [2] <unknown> $6 = LoadLocal <unknown> b$0
  [3] Branch <unknown> $6 consequent=bb4 alternate=bb5 fallthrough=bb2
bb4 (value):
  preds: bb3
  [4] <unknown> $2 = LoadGlobal a
  [5] <unknown> $3 = StoreLocal Const <unknown> $1 = <unknown> $2
  [6] Goto(Break) bb2
bb5 (value):
  preds: bb3
  [7] <unknown> $4 = Primitive 2
  [8] <unknown> $5 = StoreLocal Const <unknown> $1 = <unknown> $4
  [9] Goto(Break) bb2
bb2 (block):
  preds: bb4, bb5
  [10] Return ArrowExpressionBody <unknown> $1
)");

  // A later row sees the same function, the passes before it having run.
  const PipelineRun later = run_pipeline_until("const Foo = (b) => b + 1;",
                                               "assert_terminal_successors_exist", {},
                                               compile_all());
  ASSERT_TRUE(later.reached);
  // Compared with a second run instead of a literal: the body has no branches, and the rows in
  // between leave its printout unchanged.
  EXPECT_EQ(later.hir,
            run_pipeline_until("const Foo = (b) => b + 1;", "build_hir", {}, compile_all()).hir);

  // A block body ends in its own return; the implicit one is dropped.
  const PipelineRun block = run_pipeline_until("function Foo() { return 1; }", "build_hir", {},
                                               compile_all());
  ASSERT_TRUE(block.reached);
  EXPECT_EQ(block.hir, R"(function Foo(): <unknown> $2
bb0 (block):
  [1] <unknown> $0 = Primitive 1
  [2] Return Statement <unknown> $0
)");
}

TEST(PipelineRunnerTest, AFunctionStoppedEarlierReportsWhy) {
  // Uses the default options. The candidate is found, but the suppression comment inside it stops
  // compilation before `build_hir`.
  const PipelineRun suppressed = run_pipeline_until(
      "function Foo() {\n// eslint-disable-next-line vavuv-hooks/rules-of-hooks\nreturn <div/>; }",
      "build_hir");
  EXPECT_FALSE(suppressed.reached);
  EXPECT_EQ(suppressed.diagnostics,
            std::vector<std::string>{"Vavuv rule suppression prevents optimization"});
  // With the default options the lower-case, empty `foo` is no candidate, so the run ends before
  // compilation.
  EXPECT_EQ(run_pipeline_until("function foo() {}", "build_hir").diagnostics,
            std::vector<std::string>{"no such candidate"});
  // An unknown row is a failed check rather than a diagnostic, and it is raised before the snippet
  // is parsed.
  EXPECT_EQ(internal_error_text([] { run_pipeline_until("function Foo() {}", "no_such_row"); }),
            "no pipeline row of that name");
}

}  // namespace
}  // namespace nuv::vavuv::hir_testing
