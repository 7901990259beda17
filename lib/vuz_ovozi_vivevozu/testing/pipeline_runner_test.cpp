#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

#include <gtest/gtest.h>

#include "nuv_allocator/check/internal_error_testing.h"

namespace nuv::vavuv::hir_testing {
namespace {

TEST(PipelineRunnerTest, StopsAtTheNamedRowAndPrintsTheFunction) {
  // The lowering is still the shell: the function's head and one block.
  const PipelineRun lowered = run_pipeline_until(
      "const a = 1; function Foo() { 'use strict'; return <div/>; }", "build_hir", "Foo");
  ASSERT_TRUE(lowered.reached);
  EXPECT_TRUE(lowered.diagnostics.empty());
  EXPECT_EQ(lowered.hir.rfind("function Foo(", 0), 0u) << lowered.hir;
  EXPECT_NE(lowered.hir.find("directive \"use strict\""), std::string::npos) << lowered.hir;
  EXPECT_NE(lowered.hir.find("bb0 (block):"), std::string::npos) << lowered.hir;

  // A later row sees the same function, the passes before it having run.
  const PipelineRun later = run_pipeline_until("function Foo() { return <div/>; }",
                                               "assert_terminal_preds_exist");
  ASSERT_TRUE(later.reached);
  EXPECT_EQ(later.hir, run_pipeline_until("function Foo() { return <div/>; }", "build_hir").hir);
}

TEST(PipelineRunnerTest, AFunctionStoppedEarlierReportsWhy) {
  const PipelineRun suppressed = run_pipeline_until(
      "function Foo() {\n// eslint-disable-next-line vavuv-hooks/rules-of-hooks\nreturn <div/>; }",
      "build_hir");
  EXPECT_FALSE(suppressed.reached);
  EXPECT_EQ(suppressed.diagnostics,
            std::vector<std::string>{"Vavuv rule suppression prevents optimization"});
  EXPECT_EQ(run_pipeline_until("function foo() {}", "build_hir").diagnostics,
            std::vector<std::string>{"no such candidate"});
  EXPECT_EQ(internal_error_text([] { run_pipeline_until("function Foo() {}", "no_such_row"); }),
            "no pipeline row of that name");
}

}  // namespace
}  // namespace nuv::vavuv::hir_testing
