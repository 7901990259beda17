// The SSA, type and rewrite rows of the pipeline on whole functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::run_pipeline_until;

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

TEST(PipelineRowsTest, AReassignmentInOneArmMeetsInAPhi) {
  const auto run = run_pipeline_until(
      "function C(c) { let x = 0; if (c) { x = 1; } return x; }", "eliminate_redundant_phi", {},
      compile_all());
  ASSERT_TRUE(run.reached);
  EXPECT_EQ(run.hir, R"(function C(<unknown> c$10): <unknown> $9
bb0 (block):
  [1] <unknown> $11 = Primitive 0
  [2] <unknown> $13 = StoreLocal Let <unknown> x$12 = <unknown> $11
  [3] <unknown> $14 = LoadLocal <unknown> c$10
  [4] If <unknown> $14 consequent=bb2 alternate=bb1 fallthrough=bb1
bb2 (block):
  preds: bb0
  [5] <unknown> $15 = Primitive 1
  [6] <unknown> $17 = StoreLocal Reassign <unknown> x$16 = <unknown> $15
  [7] Goto(Break) bb1
bb1 (block):
  preds: bb2, bb0
  <unknown> x$18 = phi(bb2: <unknown> x$16, bb0: <unknown> x$12)
  [8] <unknown> $19 = LoadLocal <unknown> x$18
  [9] Return Statement <unknown> $19
)");
}

TEST(PipelineRowsTest, AReadBeforeTheDeclarationStopsTheFunction) {
  const auto run = run_pipeline_until("function C() { g(x); let x = 1; return x; }",
                                      "eliminate_redundant_phi", {}, compile_all());
  EXPECT_FALSE(run.reached);
  EXPECT_EQ(run.diagnostics, std::vector<std::string>{
                                 "[hoisting] EnterSSA: Expected identifier to be defined before "
                                 "being used"});
}

TEST(PipelineRowsTest, KindsFollowReassignment) {
  // The first value is read, or dead-code elimination would leave only its
  // declaration; the values are not constants, or propagation would replace
  // every read and leave the stores unread.
  const auto run =
      run_pipeline_until("function C(a, b) { let x = a; g(x); x = b; const y = x; return y; }",
                         "rewrite_instruction_kinds_based_on_reassignment", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // Range inference, an earlier row, has given the stored places their effect.
  for (const char* line : {"StoreLocal Let mutate? x$", "StoreLocal Reassign mutate? x$",
                           "StoreLocal Const mutate? y$"}) {
    EXPECT_NE(run.hir.find(line), std::string::npos) << line << "\n" << run.hir;
  }
}

TEST(PipelineRowsTest, PropsMethodCallsBecomePlainCalls) {
  const auto run = run_pipeline_until(
      "function C(props) { return <div>{props.onChange(1)}</div>; }",
      "optimize_props_method_calls");
  ASSERT_TRUE(run.reached);
  EXPECT_NE(run.hir.find(":TObject<BuiltInProps> = LoadLocal <unknown> props$"),
            std::string::npos)
      << run.hir;
  EXPECT_NE(run.hir.find("= CallExpression <unknown> $10(<unknown> $11)"), std::string::npos)
      << run.hir;
  EXPECT_EQ(run.hir.find("MethodCall"), std::string::npos) << run.hir;
}

TEST(PipelineRowsTest, ServerRenderingDropsStateEffectsAndHandlers) {
  PluginOptions ssr;
  ssr.output_mode = OutputMode::Ssr;
  const std::string source =
      "function C() { const [s, setS] = useState(0); useEffect(() => {}); "
      "return <div onClick={() => setS(1)} ref={r}>{s}</div>; }";
  const auto run = run_pipeline_until(source, "optimize_for_ssr", {}, ssr);
  ASSERT_TRUE(run.reached);
  // The state is its initial value, the setter's closure and the effect are
  // undefined, and the host element keeps only its child.
  for (const char* line : {"[3] <unknown> $24:TObject<BuiltInUseState> = LoadLocal <unknown> $23",
                           "[4] <unknown> $27 = StoreLocal Const <unknown> s$25 = <unknown> $24",
                           "[7] <unknown> $31 = Primitive undefined",
                           "[8] <unknown> $32:TFunction<BuiltInFunction>() = Primitive undefined",
                           "JsxExpression <div><unknown> $37</>"}) {
    EXPECT_NE(run.hir.find(line), std::string::npos) << line << "\n" << run.hir;
  }
  EXPECT_EQ(run.hir.find("Destructure"), std::string::npos) << run.hir;
  // Client output leaves the same function alone.
  const auto client = run_pipeline_until(source, "dead_code_elimination");
  ASSERT_TRUE(client.reached);
  EXPECT_NE(client.hir.find("Destructure"), std::string::npos);
  EXPECT_NE(client.hir.find("onClick"), std::string::npos);
}

TEST(PipelineRowsTest, TheOwnNameIsDefinedBeforeTheParameters) {
  const std::string source =
      "const C = function tick(n) { return n > 0 ? tick(n - 1) : g(() => tick); };";
  // Lowering binds the name only when the body refers to it.
  const auto lowered = run_pipeline_until(source, "build_hir", {}, compile_all());
  ASSERT_TRUE(lowered.reached);
  EXPECT_NE(lowered.hir.find("self: <unknown> tick$0\n"), std::string::npos) << lowered.hir;
  const auto unused = run_pipeline_until("const C = function tick(n) { return n; };", "build_hir",
                                         {}, compile_all());
  ASSERT_TRUE(unused.reached);
  EXPECT_EQ(unused.hir.find("self:"), std::string::npos) << unused.hir;

  // SSA defines it first, then the parameter; the body's read and the
  // closure's capture both see that definition. The recursive call may
  // mutate the function, so its range spans the call and the closure.
  const auto run = run_pipeline_until(source, "rewrite_instruction_kinds_based_on_reassignment", {},
                                      compile_all());
  ASSERT_TRUE(run.reached) << testing::PrintToString(run.diagnostics);
  for (const char* line :
       {"function tick(<unknown> n$22{reactive}): ", "self: <unknown> tick$21[6:16]\n",
        "= LoadLocal capture tick$21[6:16]{reactive}\n",
        "FunctionExpression fn0 context(capture tick$21[6:16]{reactive})"}) {
    EXPECT_NE(run.hir.find(line), std::string::npos) << line << "\n" << run.hir;
  }
}

}  // namespace
}  // namespace nuv::vavuv
