/*
 * Checks how statements inside small functions turn into HIR, by two routes. `lowered()` runs the
 * pipeline up to "build_hir" and returns printed text, which the tests compare whole or search for
 * fragments. `LoweringFixture` lowers one function in place, so a test calls `lower()` first and
 * then reads `errors()`, `failure`, `env` or the function itself. A false result from `lower()`
 * comes with a `failure`, while a recorded diagnostic leaves the result true. Expected `$` and
 * `bb` numbers follow the order of lowering, so reordering work there changes these strings.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::LoweringFixture;
using hir_testing::PipelineRun;
using hir_testing::run_pipeline_until;

// Leaves every option except the mode at its default.
PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// The check is an EXPECT because gtest's ASSERT macros need a void function. When the pass is not
// reached, the text is still returned, and the caller's own comparison then runs on whatever
// `run.hir` holds.
std::string lowered(std::string_view source) {
  const PipelineRun run = run_pipeline_until(source, "build_hir", {}, compile_all());
  EXPECT_TRUE(run.reached) << source << ": "
                           << (run.diagnostics.empty() ? "" : run.diagnostics[0]);
  return run.hir;
}

// Works on a copy, so `kModule` itself keeps its variant for other tests.
SourceType jsx_module() {
  SourceType type = hir_testing::kModule;
  type.variant = LanguageVariant::Jsx;
  return type;
}

// Case 1 falls through into case 2's block, the added default targets the
// continuation, and the tests (case 2 first) come before the discriminant.
TEST(LowerStatement, SwitchCasesAreWalkedLastToFirst) {
  // Identifier numbers show the walk: case 2 takes $1 and $2 for its body and $3 for its test,
  // case 1 takes $4 to $6, the discriminant $7 and the closing undefined $8. The bracketed
  // instruction numbers follow the printed block order instead, which is why $3 sits at [1].
  EXPECT_EQ(lowered("function Foo(x) { switch (x) { case 1: a(); case 2: b(); break; } }"),
            R"(function Foo(<unknown> x$0): <unknown> $9
bb0 (block):
  [1] <unknown> $3 = Primitive 2
  [2] <unknown> $6 = Primitive 1
  [3] <unknown> $7 = LoadLocal <unknown> x$0
  [4] Switch <unknown> $7 case <unknown> $6: bb4 case <unknown> $3: bb2 default: bb1 fallthrough=bb1
bb4 (block):
  preds: bb0
  [5] <unknown> $4 = LoadGlobal a
  [6] <unknown> $5 = CallExpression <unknown> $4()
  [7] Goto(Break) bb2
bb2 (block):
  preds: bb4, bb0
  [8] <unknown> $1 = LoadGlobal b
  [9] <unknown> $2 = CallExpression <unknown> $1()
  [10] Goto(Break) bb1
bb1 (block):
  preds: bb2, bb0
  [11] <unknown> $8 = Primitive undefined
  [12] Return EndOfBody <unknown> $8
)");
  // With no clauses nothing is lowered ahead of the discriminant, so it gets $1, and the added
  // default is the only target.
  const std::string empty = lowered("function Foo(x) { switch (x) {} }");
  EXPECT_NE(empty.find("Switch <unknown> $1 default: bb1 fallthrough=bb1"), std::string::npos)
      << empty;
}

// The parser refuses a second `default`; a tree built with one still gets
// the lowering's own diagnostic, at the first, and only the clauses after it.
TEST(LowerStatement, SecondDefaultIsASyntaxErrorAtTheFirst) {
  LoweringFixture fx("function Foo(x) { switch (x) { default: a(); case 1: b(); case 2: c(); } }");
  // The parsed tree is edited in place, so this has to happen before `lower()` reads it.
  auto& function = *const_cast<ast::Function*>(fx.function_node().function);
  auto& switch_ = *function.body->statements[0].as_switch_statement();
  // A clause without a test is a default, so clearing the test turns `case 2: c();` into the
  // second one.
  switch_.cases[2].test = ast::Expression::none();
  ASSERT_TRUE(fx.lower());
  // Walking from the end, the rewritten clause is the first default met and `default: a();` the
  // second, so the error lands on the one that is first in the source.
  ASSERT_EQ(fx.errors(),
            std::vector<std::string>{"Expected at most one `default` branch in a switch statement"});
  EXPECT_EQ(fx.label_text(fx.env.errors.list[0]), "default: a();");
  const std::vector<std::string> kinds = fx.value_kinds(*fx.function);
  // `b()` and `c()`: the clauses after the first `default`.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "CallExpression"), 2);
}

TEST(LowerStatement, TryCatchDeclaresAPromotedCatchTemporaryAndEveryCallMayThrow) {
  const std::string hir = lowered("function Foo() { try { f(); g(); } catch (e) { h(e); } }");
  // If "bb4 (block)" is missing, `find` gives npos and the whole text is compared, so the mismatch
  // prints in full. The temporary #t0 is declared before the Try because the handler block later
  // copies it into `e`.
  EXPECT_EQ(hir.substr(0, hir.find("bb4 (block)")), R"(function Foo(): <unknown> $12
bb0 (block):
  [1] <unknown> $1 = DeclareLocal Catch <unknown> #t0$0
  [2] Try <unknown> #t0$0 block=bb3 handler=bb2 fallthrough=bb1
bb3 (block):
  preds: bb0
  [3] <unknown> $7 = LoadGlobal f
  [4] MaybeThrow continuation=bb4 handler=bb2
)");
  // The handler is lowered first: its identifiers come before the try block's.
  EXPECT_NE(hir.find("bb2 (catch):\n  preds: bb6, bb5, bb4, bb3\n"
                     "  [12] <unknown> $3 = StoreLocal Catch <unknown> e$2 = <unknown> #t0$0\n"),
            std::string::npos)
      << hir;
  // Loads end a block as calls do: `f` and `g` take one load and one call each, giving bb3 to bb6,
  // which are exactly the handler's predecessors. The call of `g` at [9] therefore continues in
  // bb7.
  EXPECT_NE(hir.find("[9] <unknown> $10 = CallExpression <unknown> $9()\n"
                     "  [10] MaybeThrow continuation=bb7 handler=bb2\n"),
            std::string::npos);
  // The normal way out of the try sits in bb7, after the last instruction that may throw, so bb7
  // is not a predecessor of the handler.
  EXPECT_NE(hir.find("[11] Goto(Try) bb1"), std::string::npos);
}

TEST(LowerStatement, UnsupportedTryForms) {
  LoweringFixture pattern("function Foo() { try {} catch ({ message }) {} }");
  // A destructured catch parameter stops lowering altogether. The ASSERT has to come first because
  // `failure` is dereferenced right after it.
  ASSERT_FALSE(pattern.lower());
  EXPECT_EQ(pattern.failure->message(),
            "(BuildHIR::lowerAssignment) Could not find binding for declaration.");
  EXPECT_EQ(pattern.label_text(*pattern.failure), "message");

  LoweringFixture finally("function Foo() { try { f(); } finally { g(); } }");
  ASSERT_TRUE(finally.lower());
  EXPECT_EQ(finally.errors(), std::vector<std::string>{
                                  "`try`/`finally` without `catch` is not supported by Vavuv Compiler"});
  // The label covers just the keyword, not the statement. The single Primitive left in the
  // function is the undefined returned at the end of the body.
  EXPECT_EQ(finally.label_text(finally.env.errors.list[0]), "try");
  // Nothing of the statement is lowered.
  EXPECT_EQ(finally.value_kinds(*finally.function), std::vector<std::string>{"Primitive"});

  // Having a `catch` as well selects a different message, again recorded without stopping the
  // lowering.
  LoweringFixture both("function Foo() { try { f(); } catch { } finally { g(); } }");
  ASSERT_TRUE(both.lower());
  EXPECT_EQ(both.errors(), std::vector<std::string>{
                               "(BuildHIR::lowerStatement) Handle TryStatement with a finalizer "
                               "('finally') clause"});
}

TEST(LowerStatement, StatementsThatRecordADiagnostic) {
  // A null `message` marks a source that must lower with no diagnostic; `label` is the source text
  // the first error points at.
  const struct {
    const char* source;
    const char* message;
    const char* label;
  } cases[] = {
      {"function Foo() { var x = 1; }", "(BuildHIR::lowerStatement) Handle var kinds in VariableDeclaration", "var x = 1;"},
      {"function Foo() { class C {} }", "Inline `class` declarations are not supported", "class C {}"},
      {"function Foo(o) { try { throw o; } catch {} }", "(BuildHIR::lowerStatement) Support ThrowStatement inside of try/catch", "throw o;"},
      {"function Foo(n) { let i; for (i = 0; i < n; i++) {} }", "(BuildHIR::lowerStatement) Handle non-variable initialization in ForStatement", "i = 0"},
      {"async function Foo(l) { for await (const x of l) {} }", "(BuildHIR::lowerStatement) Handle for-await loops", "for await ("},
      {"function Foo() { let x; }", nullptr, nullptr},
      {"function Foo() { let a = 1; a = 2; const f = () => a; const g = 1; let h; }", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    LoweringFixture fx(c.source);
    // gtest evaluates the streamed text only when the assertion fails, so `failure` is not
    // dereferenced after a successful lowering.
    ASSERT_TRUE(fx.lower()) << c.source << ": " << fx.failure->message();
    if (c.message == nullptr) {
      EXPECT_TRUE(fx.errors().empty()) << c.source;
      continue;
    }
    // Comparing the whole vector proves there is exactly one error, which makes the index 0 below
    // valid.
    ASSERT_EQ(fx.errors(), std::vector<std::string>{c.message}) << c.source;
    EXPECT_EQ(fx.label_text(fx.env.errors.list[0]), c.label) << c.source;
  }
  // A `using` declaration is reported through `env.skip`, with `lower()` still returning true.
  LoweringFixture using_("function Foo(open) { using r = open(); }");
  ASSERT_TRUE(using_.lower());
  EXPECT_TRUE(using_.env.skip);
}

TEST(LowerStatement, LoopsAndLabels) {
  // Missing parts of the loop head are filled in: the init block holds an undefined and jumps to
  // the test block bb1, and the absent test becomes a literal true.
  const std::string hir = lowered("function Foo(c) { for (;;) {} }");
  EXPECT_NE(hir.find("For init=bb3 test=bb1"), std::string::npos) << hir;
  EXPECT_NE(hir.find("Primitive undefined\n  [3] Goto(Break) bb1"), std::string::npos) << hir;
  EXPECT_NE(hir.find("Primitive true"), std::string::npos) << hir;

  // A label directly on a loop leaves no Label in the output.
  const std::string labeled =
      lowered("function Foo(c) { outer: while (c) { while (c) { continue outer; } } }");
  EXPECT_EQ(labeled.find("Label"), std::string::npos) << labeled;
  EXPECT_NE(labeled.find("Goto(Continue) bb1"), std::string::npos) << labeled;

  // Here the label names a plain block, and `continue` to it is a hard failure, not a recorded
  // diagnostic.
  LoweringFixture bad("function Foo(c) { x: { continue x; } }");
  ASSERT_FALSE(bad.lower());
  EXPECT_EQ(bad.failure->message(), "Continue may only refer to a labeled loop");

  // The fragment stops at `k$`, so the identifier's number may change without breaking the test.
  // `for-of` goes through an iterator, whereas `for-in` below steps with NextPropertyOf.
  const std::string of = lowered("function Foo(m) { for (const [k, v] of m) { k(v); } }");
  EXPECT_NE(of.find("Destructure Let [<unknown> k$"), std::string::npos) << of;
  EXPECT_NE(of.find("GetIterator"), std::string::npos);
  EXPECT_NE(of.find("IteratorNext"), std::string::npos);
  const std::string in = lowered("function Foo(o) { for (const k in o) { k(); } }");
  EXPECT_NE(in.find("NextPropertyOf"), std::string::npos) << in;
}

TEST(LowerStatement, HoistingDeclaresBindingsUsedEarly) {
  LoweringFixture closure("function Foo() { const f = () => x; const x = 1; }");
  ASSERT_TRUE(closure.lower());
  const HIRFunction& f = *closure.function;
  const Instruction& first = f.instruction(f.body.blocks[f.body.entry].instructions[0]);
  // `get_if` yields null for any other instruction kind, so the ASSERT must precede the reads
  // through `declare`.
  const auto* declare = std::get_if<DeclareContext>(&first.value);
  ASSERT_NE(declare, nullptr);
  EXPECT_EQ(declare->lvalue.kind, InstructionKind::HoistedConst);
  EXPECT_EQ(closure.parsed->source.substr(declare->loc->start, declare->loc->size()), "x");
  // The text "x" alone would match the declaration too. The first "x;" in the source is the read
  // inside the arrow function, since the declaration is written "x =", so this pins the location
  // to the reference.
  EXPECT_EQ(declare->loc->start, closure.parsed->source.find("x;"));
  EXPECT_EQ(closure.env.hoisted_bindings.size(), 1u);

  // For a function declaration, a direct early call is enough to hoist it, without a closure.
  EXPECT_NE(lowered("function Foo() { g(); function g() {} }")
                .find("[1] <unknown> $1 = DeclareContext HoistedFunction <unknown> g$0"),
            std::string::npos);
  EXPECT_NE(lowered("function Foo() { function f() { return y; } let y; }")
                .find("[1] <unknown> $1 = DeclareContext HoistedLet <unknown> y$0"),
            std::string::npos);
  // Neither a direct early read of a `let` outside a nested function nor an early use as a JSX tag
  // hoists anything.
  for (const char* none : {"function Foo(foo) { foo(x); let x = 1; }",
                           "function Foo() { const a = <Comp />; function Comp() {} }"}) {
    LoweringFixture fx(none, jsx_module());
    ASSERT_TRUE(fx.lower()) << none;
    EXPECT_TRUE(fx.env.hoisted_bindings.empty()) << none;
  }
  // Two closures in one statement: one declaration, at the earlier reference.
  LoweringFixture twice("function Foo(g) { g(() => x, () => x); g(() => x); const x = 1; }");
  ASSERT_TRUE(twice.lower());
  // Three closures in two statements read `x`, so a count of 1 also shows that the second
  // statement does not declare it again.
  const std::vector<std::string> kinds = twice.value_kinds(*twice.function);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "DeclareContext"), 1);
}

// An enum is kept as written; a nested function whose enum reads a variable
// of the enclosing function is left uncompiled.
TEST(LowerStatement, EnumsStayAsWritten) {
  LoweringFixture own("function Foo() { enum E { A = 1 } return E.A; }", hir_testing::kTsModule);
  ASSERT_TRUE(own.lower());
  const std::vector<std::string> kinds = own.value_kinds(*own.function);
  EXPECT_EQ(kinds[0], "UnsupportedNode");
  EXPECT_FALSE(own.env.skip);
  EXPECT_TRUE(own.errors().empty());

  LoweringFixture captured(
      "function Foo(n) { const f = () => { enum E { A = n } return E.A; }; return f; }",
      hir_testing::kTsModule);
  ASSERT_TRUE(captured.lower());
  // The skip flag is what separates this case from the one above, where the enum reads nothing
  // from outside.
  EXPECT_TRUE(captured.env.skip);

  // In the compiled function itself: reading a parameter or a local is a
  // Todo (a memoized member would go stale); a module constant, another
  // enum or the enum's own members are fine.
  const char* const kTodo = "Support enum members that read values of the component or hook";
  const struct {
    const char* source;
    bool todo;
  } cases[] = {
      {"function Foo(n) { enum E { A = n } return E.A; }", true},
      {"function Foo(p) { const c = p.n; enum E { A = 1, B = c } return E.B; }", true},
      {"function Foo(n) { enum E { A = `${n}` } return E.A; }", true},
      {"const k = 2; function Foo(n) { enum E { A = k, B = A * 2 } enum F { X = E.B } return F.X; "
       "}",
       false},
  };
  for (const auto& c : cases) {
    LoweringFixture fx(c.source, hir_testing::kTsModule);
    ASSERT_TRUE(fx.lower()) << c.source;
    // In the compiled function the outcome is a recorded error or none at all; the skip flag stays
    // clear either way.
    EXPECT_FALSE(fx.env.skip) << c.source;
    EXPECT_EQ(fx.errors(), c.todo ? std::vector<std::string>{kTodo} : std::vector<std::string>{})
        << c.source;
  }
}

// Runs `body` on a thread with a 1 MiB stack, the smallest a host gives.
template <typename F>
void on_small_stack(F body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(1) << 20);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that `pthread_create` takes;
  // the callable travels through `arg`.
  auto run = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  // On failure this ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(LowerStatement, LongChainsAndBlocksLowerOnASmallStack) {
  // Builds 30,000 `if` statements, each one nested in the `else` of the one before.
  std::string chain = "function Foo(x) { if (x === 0) f(0);";
  for (int i = 1; i < 30000; ++i) chain += " else if (x === " + std::to_string(i) + ") f(0);";
  chain += " }";
  std::string cases = "function Foo(x) { switch (x) {";
  for (int i = 0; i < 5000; ++i) cases += " case " + std::to_string(i) + ": f();";
  cases += " } }";
  std::string calls = "function Foo() { try {";
  // By the block count in the try test above, each call ends two blocks, so this source yields
  // about 100,000 that lead to the handler.
  for (int i = 0; i < 50000; ++i) calls += " f();";
  calls += " } catch (e) {} }";
  // Nesting that costs a level per step: blocks, loops and JSX children.
  std::string blocks = "function Foo(c) { ";
  // Even steps add a `while`, odd steps its opening brace, giving 1,500 loops with a block body
  // each. The closing loop below therefore writes a brace on odd steps only.
  for (int i = 0; i < 3000; ++i) blocks += i % 2 ? "{ " : "while (c) ";
  blocks += "f();";
  for (int i = 0; i < 3000; ++i) blocks += i % 2 ? " }" : "";
  blocks += " }";
  std::string elements = "function Foo() { return ";
  for (int i = 0; i < 3000; ++i) elements += "<a>";
  for (int i = 0; i < 3000; ++i) elements += "</a>";
  elements += "; }";
  for (const std::string* source : {&chain, &cases, &calls, &blocks, &elements}) {
    LoweringFixture fx(*source, jsx_module());
    // Starts false so that a thread that fails to start shows up as a failed check below.
    bool lowered_ = false;
    // Only `lower()` runs on the small stack; the fixture was constructed on the test's own
    // thread.
    on_small_stack([&] { lowered_ = fx.lower(); });
    // Cuts the source to 40 characters, enough to tell the five inputs apart without printing them
    // whole.
    EXPECT_TRUE(lowered_) << source->substr(0, 40) << ": "
                          << (fx.failure ? fx.failure->message() : "");
    if (lowered_) {
      EXPECT_TRUE(fx.errors().empty());
    }
  }
}

}  // namespace
}  // namespace nuv::vavuv
