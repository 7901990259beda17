/*
 * Checks how assignments, destructuring patterns, defaults and parameter patterns become HIR
 * instructions, and which errors they record. Most tests build a `Lowering`, which lowers one
 * function from source text and then exposes its instruction kinds, recorded errors and tables.
 * Others run the pipeline up to `build_hir` and search the printed HIR, which also shows places
 * and operators. The kind lists pin the exact order of instructions, so a change in lowering order
 * fails here even when the result means the same.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::LoweringFixture;

std::string lowered(std::string_view source) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  const auto run = hir_testing::run_pipeline_until(source, "build_hir", {}, options);
  // `EXPECT_TRUE` is needed here because the fatal gtest assertions can only be used in functions
  // that return void. The text is returned even on failure, so the caller's own checks then run on
  // it.
  EXPECT_TRUE(run.reached) << source;
  return run.hir;
}

struct Lowering : LoweringFixture {
  explicit Lowering(std::string_view source) : LoweringFixture(source) {
    // A false result means that lowering was given up, not that an error was recorded: tests that
    // expect errors build a `Lowering` too and read them from `errors()`.
    EXPECT_TRUE(lower()) << source << ": " << (failure ? failure->message() : "");
  }
  std::vector<std::string> kinds() const { return value_kinds(*function); }
};

// Both `=` and a compound operator on a `const` record the same error, and
// neither stores.
TEST(LowerAssignment, ReassigningAConstIsAnError) {
  for (const char* source : {"function Foo() { const x = 0; x = 1; }",
                             "function Foo() { const x = 0; x += 1; }"}) {
    Lowering fx(source);
    ASSERT_EQ(fx.errors(), std::vector<std::string>{"Cannot reassign a `const` variable"})
        << source;
    EXPECT_EQ(fx.label_text(fx.env.errors.list[0]), "x") << source;
    const std::vector<std::string> kinds = fx.kinds();
    // The one store is the declaration `const x = 0`; a second would be the refused write.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "StoreLocal"), 1) << source;
  }
}

TEST(LowerAssignment, CompoundAssignmentToAContextVariable) {
  Lowering fx("function Foo() { let count = 0; const inc = () => { count += 1; }; }");
  const std::string hir = fx.printed();
  // The nested function loads, adds and stores the captured variable.
  EXPECT_NE(hir.find("= LoadContext <unknown> count$"), std::string::npos) << hir;
  EXPECT_NE(hir.find("op8"), std::string::npos) << hir;
  EXPECT_NE(hir.find("StoreContext Reassign <unknown> count$"), std::string::npos) << hir;
}

TEST(LowerAssignment, LogicalAssignmentIsATodoAndLowersNothing) {
  // The backslash in the literal keeps the two question marks and the equals sign from forming a
  // trigraph.
  Lowering fx("function Foo(x, f) { x ?\?= f(); }");
  EXPECT_EQ(fx.errors(), std::vector<std::string>{
                             "Logical assignment operators (||=, &&=, ?\?=) are not yet supported"});
  // Neither a load of `x` nor the call of `f` shows up, so the operands are not lowered once the
  // operator is refused.
  EXPECT_EQ(fx.kinds(), (std::vector<std::string>{"Primitive", "Primitive"}));
}

TEST(LowerAssignment, StoresByTarget) {
  // Each list is the full instruction sequence of the function. In `o.n *= 2` the single
  // `LoadLocal` shows that `o` is read once and serves both the property load and the store. In
  // `[a, o.p] = o` the pattern runs first, and the targets are then stored from left to right.
  const struct {
    const char* source;
    std::vector<std::string> kinds;
  } cases[] = {
      {"function Foo(x, y) { x = y; }", {"LoadLocal", "StoreLocal", "Primitive"}},
      {"function Foo(y) { g = y; }", {"LoadLocal", "StoreGlobal", "Primitive"}},
      {"function Foo(o, v) { o.p = v; }", {"LoadLocal", "LoadLocal", "PropertyStore", "Primitive"}},
      {"function Foo(o, k, v) { o[k] = v; }",
       {"LoadLocal", "LoadLocal", "LoadLocal", "ComputedStore", "Primitive"}},
      {"function Foo(o) { o.n *= 2; }",
       {"LoadLocal", "PropertyLoad", "Primitive", "BinaryExpression", "PropertyStore", "Primitive"}},
      // Simple targets are written by the pattern itself.
      {"function Foo(a, b) { [a, b] = [b, a]; }",
       {"LoadLocal", "LoadLocal", "ArrayExpression", "Destructure", "Primitive"}},
      {"function Foo(a, o) { [a, o.p] = o; }",
       {"LoadLocal", "Destructure", "StoreLocal", "LoadLocal", "PropertyStore", "Primitive"}},
  };
  for (const auto& c : cases) {
    Lowering fx(c.source);
    EXPECT_EQ(fx.kinds(), c.kinds) << c.source;
    EXPECT_TRUE(fx.errors().empty()) << c.source;
  }
}

// Nested pattern temporaries are named, so that the pattern can be printed.
TEST(LowerAssignment, NestedDestructuring) {
  Lowering fx("function Foo(v) { const {a, b: {c}} = v; }");
  std::vector<const Destructure*> destructures;
  for (const BasicBlock& block : fx.function->body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      if (const auto* d = std::get_if<Destructure>(&fx.function->instruction(index).value)) {
        destructures.push_back(d);
      }
    }
  }
  ASSERT_EQ(destructures.size(), 2u);
  for (const Destructure* d : destructures) EXPECT_EQ(d->lvalue.kind, InstructionKind::Const);
  const auto& outer = std::get<ObjectPattern>(destructures[0]->lvalue.pattern);
  // Property 1 is `b: {c}`; its place is the temporary that receives `v.b`.
  const Place inner = std::get<PatternProperty>(outer.properties[1]).place;
  const auto& name = fx.env.tables.identifiers[inner.identifier].name;
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->value.substr(0, 2), "#t");
  // The inner pattern takes apart the very temporary that the outer one filled, which links the
  // two instructions.
  EXPECT_EQ(destructures[1]->value.identifier, inner.identifier);
}

TEST(LowerAssignment, ArrayRestSendsEveryTargetThroughATemporary) {
  const std::string hir = lowered("function Foo(v) { let a, rest; [a, ...rest] = v; }");
  // Without the rest element `a` would be written by the pattern itself, as in `StoresByTarget`.
  // Here the pattern fills temporaries and separate stores follow.
  EXPECT_NE(hir.find("Destructure Reassign [<unknown> #t"), std::string::npos) << hir;
  EXPECT_NE(hir.find("...<unknown> #t"), std::string::npos) << hir;
  EXPECT_NE(hir.find("StoreLocal Reassign <unknown> a$"), std::string::npos) << hir;
  EXPECT_NE(hir.find("StoreLocal Reassign <unknown> rest$"), std::string::npos) << hir;
}

TEST(LowerAssignment, DefaultsBuildTheirBlocksThenStore) {
  const std::string hir = lowered("function Foo(v) { const {a = 1} = v; }");
  const size_t destructure = hir.find("Destructure Const {a: <unknown> #t");
  const size_t ternary = hir.find("Ternary");
  const size_t undefined_test = hir.find("Primitive undefined");
  const size_t strict = hir.find("op2");
  const size_t store = hir.find("StoreLocal Const <unknown> a$");
  // The offsets are compared in sequence: the pattern fills a temporary, then comes the ternary
  // that compares it with `undefined`, and the store to `a` comes last.
  ASSERT_NE(destructure, std::string::npos) << hir;
  EXPECT_LT(destructure, ternary);
  EXPECT_LT(ternary, undefined_test);
  EXPECT_LT(undefined_test, strict);
  EXPECT_LT(strict, store) << hir;

  // Two bracketed keys give one error: `[k]` is refused, while the string literal in `['s']`
  // counts as a plain key.
  Lowering computed("function Foo(v, k) { const {[k]: x, ['s']: y} = v; }");
  EXPECT_EQ(computed.errors(), std::vector<std::string>{
                                   "(BuildHIR::lowerAssignment) Handle computed properties in "
                                   "ObjectPattern"});
}

TEST(LowerAssignment, ParameterPatternsAndDefaults) {
  Lowering fx("const C = ({a}, b = 1, ...r) => a + b;");
  EXPECT_TRUE(fx.errors().empty());
  const std::vector<std::string> kinds = fx.kinds();
  // The one `Destructure` belongs to `{a}`; neither the default nor the rest parameter adds
  // another.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "Destructure"), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "StoreLocal"), 4);  // two for the default
}

}  // namespace
}  // namespace nuv::vavuv
