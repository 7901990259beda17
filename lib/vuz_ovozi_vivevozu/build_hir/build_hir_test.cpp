/*
 * Parses small JavaScript, TypeScript and JSX sources, lowers one function of each to HIR and
 * compares its blocks, instructions, names, captures and diagnostics with expected ones.
 * `Lowering` lowers in its constructor and turns a failure into a test failure, while tests that
 * expect a failure or choose the thread call `lower()` on a plain `LoweringFixture`.
 * `QueryFixture` sets up a builder over a parsed function instead, for single queries and the
 * symbol facts. A diagnostic that ends the lowering is read from `failure`, and one that lets it
 * go on from `env.errors`. Nested functions enter `env.tables.functions` when they are finished,
 * so an inner one has a lower index than the one around it.
 */
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::kModule;
using hir_testing::kTsModule;
using hir_testing::LoweringFixture;

SourceType jsx_module() {
  SourceType type = kModule;
  type.variant = LanguageVariant::Jsx;
  return type;
}
const SourceType kJsxModule = jsx_module();

// The lowered function of `source`, or a test failure.
struct Lowering : LoweringFixture {
  // `n` picks the function of the source to lower, counted from 0. The check is an EXPECT because
  // gtest's fatal assertions return from the enclosing function and so do not compile in a
  // constructor. A source whose lowering is meant to fail has to use `LoweringFixture` directly,
  // since this constructor would report it.
  explicit Lowering(std::string_view source, SourceType type = kModule, uint32_t n = 0)
      : LoweringFixture(source, type) {
    EXPECT_TRUE(lower(n)) << source << ": " << (failure ? failure->message() : "");
  }
  // Looks in the entry block only, so it finds the value of an expression body when that body is
  // straight-line code: the return is the block's terminal and not an instruction. A ternary or
  // logical body ends the entry block early, and those tests compare the printed text instead. The
  // entry block must hold at least one instruction. The block stores indexes, which `f` resolves
  // to instructions.
  const Instruction& last_instruction(const HIRFunction& f) const {
    const BasicBlock& block = f.body.blocks[f.body.entry];
    return f.instruction(block.instructions[block.instructions.len() - 1]);
  }
  // The empty string stands for an identifier without a name, as temporaries have, so a comparison
  // with a variable's name fails cleanly instead of reading an absent value.
  std::string name(const Place& place) const {
    const auto& n = env.tables.identifiers[place.identifier].name;
    return n ? std::string(n->value) : "";
  }
};

// Both arms store into $3 and bb2 returns it, which is how the value gets past the join. The `$`
// numbers follow the order of lowering and the bracketed numbers the printed order of the blocks:
// the arms own $4 to $7 and the test owns $8, although bb3 is printed before them. A change in the
// order in which operands are lowered therefore shows up here even if the blocks stay the same.
constexpr std::string_view kConditional = R"(function <anonymous>(<unknown> x$0, <unknown> a$1, <unknown> b$2): <unknown> $10
bb0 (block):
  [1] Ternary test=bb3 fallthrough=bb2
bb3 (value):
  preds: bb0
  [2] <unknown> $8 = LoadLocal <unknown> x$0
  [3] Branch <unknown> $8 consequent=bb4 alternate=bb5 fallthrough=bb2
bb4 (value):
  preds: bb3
  [4] <unknown> $4 = LoadLocal <unknown> a$1
  [5] <unknown> $5 = StoreLocal Const <unknown> $3 = <unknown> $4
  [6] Goto(Break) bb2
bb5 (value):
  preds: bb3
  [7] <unknown> $6 = LoadLocal <unknown> b$2
  [8] <unknown> $7 = StoreLocal Const <unknown> $3 = <unknown> $6
  [9] Goto(Break) bb2
bb2 (block):
  preds: bb4, bb5
  [10] Return ArrowExpressionBody <unknown> $3
)";

// Continuation bb2, test bb3, consequent bb4 and alternate bb5 (bb1 is the
// dropped block after the expression body); the arms come before the test.
TEST(BuildHir, ConditionalBuildsFourValueBlocks) {
  Lowering fx("const C = (x, a, b) => x ? a : b;");
  EXPECT_EQ(fx.printed(), kConditional);
  EXPECT_TRUE(fx.errors().empty());
}

// The left operand is evaluated once, in bb3: $7 loads `a`, $3 copies it, and the branch tests $3.
// The short-circuit arm bb4 stores that same $3 into the result $2, so `a` is not read a second
// time. Only bb5 evaluates `b`. $3 has a lower number than $7 because it is reserved before the
// left operand is lowered.
constexpr std::string_view kLogical = R"(function <anonymous>(<unknown> a$0, <unknown> b$1): <unknown> $9
bb0 (block):
  [1] Logical test=bb3 fallthrough=bb2
bb3 (value):
  preds: bb0
  [2] <unknown> $7 = LoadLocal <unknown> a$0
  [3] <unknown> $3 = LoadLocal <unknown> $7
  [4] Branch <unknown> $3 consequent=bb4 alternate=bb5 fallthrough=bb2
bb4 (value):
  preds: bb3
  [5] <unknown> $4 = StoreLocal Const <unknown> $2 = <unknown> $3
  [6] Goto(Break) bb2
bb5 (value):
  preds: bb3
  [7] <unknown> $5 = LoadLocal <unknown> b$1
  [8] <unknown> $6 = StoreLocal Const <unknown> $2 = <unknown> $5
  [9] Goto(Break) bb2
bb2 (block):
  preds: bb4, bb5
  [10] Return ArrowExpressionBody <unknown> $2
)";

TEST(BuildHir, LogicalOperatorsShareOneShape) {
  // One expected text serves all three operators because the printed terminal does not show which
  // operator it has.
  const struct {
    const char* source;
    ast::LogicalOperator op;
  } cases[] = {{"const C = (a, b) => a ?? b;", ast::LogicalOperator::Coalesce},
               {"const C = (a, b) => a || b;", ast::LogicalOperator::Or},
               {"const C = (a, b) => a && b;", ast::LogicalOperator::And}};
  for (const auto& c : cases) {
    Lowering fx(c.source);
    EXPECT_EQ(fx.printed(), kLogical) << c.source;
    const auto& logical =
        std::get<LogicalTerminal>(fx.function->body.blocks[fx.function->body.entry].terminal.data);
    EXPECT_EQ(logical.op, uint8_t(c.op)) << c.source;
  }
}

// A left-deep chain is lowered without recursion but in the nested order.
TEST(BuildHir, LogicalChainKeepsTheNestedOrder) {
  Lowering fx("const C = (a, b, c) => a || b && c || a;");
  const std::string printed = fx.printed();
  // `(a || (b && c)) || a`: the outer link reserves bb2 and bb3 and lowers
  // its right operand first; the inner link follows in bb3, its right
  // operand `b && c` nested in bb9, and the innermost left operand `a` is
  // the last temporary made.
  for (std::string_view line :
       {"bb0 (block):\n  [1] Logical test=bb3 fallthrough=bb2\n",
        "bb3 (value):\n  preds: bb0\n  [2] Logical test=bb7 fallthrough=bb6\n",
        "bb7 (value):\n  preds: bb3\n  [3] <unknown> $18 = LoadLocal <unknown> a$0\n"
        "  [4] <unknown> $9 = LoadLocal <unknown> $18\n",
        "bb9 (value):\n  preds: bb7\n  [8] Logical test=bb11 fallthrough=bb10\n",
        "bb5 (value):\n  preds: bb6\n  [23] <unknown> $6 = LoadLocal <unknown> a$0\n",
        "bb6 (value):\n  preds: bb8, bb10\n  [19] <unknown> $4 = LoadLocal <unknown> $8\n",
        "  [26] Return ArrowExpressionBody <unknown> $3\n"}) {
    // Looks for single blocks rather than the whole text, so a failure names the block that moved.
    // Each fragment begins with the block header and its predecessors, which ties the instruction
    // numbers to one position in the graph.
    EXPECT_NE(printed.find(line), std::string::npos) << line << "\nin\n" << printed;
  }
}

// The value of `a` in $3 is never used, yet its load stays, because each operand of a comma
// expression is evaluated. Only the last value, $4, is stored into the result $2. Control passes
// through one inner block without a branch, so bb3 is the only predecessor of bb2.
TEST(BuildHir, SequenceLowersEveryExpressionInASequenceBlock) {
  Lowering fx("const C = (a, b) => (a, b);");
  EXPECT_EQ(fx.printed(), R"(function <anonymous>(<unknown> a$0, <unknown> b$1): <unknown> $7
bb0 (block):
  [1] Sequence block=bb3 fallthrough=bb2
bb3 (sequence):
  preds: bb0
  [2] <unknown> $3 = LoadLocal <unknown> a$0
  [3] <unknown> $4 = LoadLocal <unknown> b$1
  [4] <unknown> $5 = StoreLocal Const <unknown> $2 = <unknown> $4
  [5] Goto(Break) bb2
bb2 (block):
  preds: bb3
  [6] Return ArrowExpressionBody <unknown> $2
)");
}

TEST(BuildHir, ObjectPropertyKeys) {
  // The keys cover four forms: numbers, which become identifier keys holding the number's text, a
  // computed expression, a string literal in brackets, and a plain name. `["a"]` is written as
  // computed but becomes a string key, because its value is already known.
  Lowering fx("const C = (k, x) => ({ 1: x, 1.5: x, [k]: x, [\"a\"]: x, 1e21: x, b: x });");
  const auto& object = std::get<ObjectExpression>(fx.last_instruction(*fx.function).value);
  ASSERT_EQ(object.properties.len(), 6u);
  auto key = [&](uint32_t i) { return std::get<ObjectProperty>(object.properties[i]).key; };
  EXPECT_EQ(std::get<IdentifierKey>(key(0)).name, "1");
  EXPECT_EQ(std::get<IdentifierKey>(key(1)).name, "1.5");
  EXPECT_EQ(std::get<StringKey>(key(3)).name, "a");
  EXPECT_EQ(std::get<IdentifierKey>(key(4)).name, "1000000000000000000000");
  EXPECT_EQ(std::get<IdentifierKey>(key(5)).name, "b");
  // `k` is loaded after the second value and before the third.
  const Place computed = std::get<ComputedKey>(key(2)).place;
  const Place second = std::get<ObjectProperty>(object.properties[1]).place;
  const Place third = std::get<ObjectProperty>(object.properties[2]).place;
  // Identifiers are numbered as they are made, so comparing indexes compares evaluation order.
  // JavaScript evaluates a computed key after the properties before it and ahead of its own value,
  // and a key with side effects would change meaning if it moved.
  EXPECT_GT(computed.identifier.index(), second.identifier.index());
  EXPECT_LT(computed.identifier.index(), third.identifier.index());
}

TEST(BuildHir, AccessorsInObjectLiteralsAreLeftOutWithATodo) {
  for (const char* source : {"const C = () => ({ get a() { return 1 } });",
                             "const C = () => ({ set a(v) {} });"}) {
    Lowering fx(source);
    const auto& object = std::get<ObjectExpression>(fx.last_instruction(*fx.function).value);
    EXPECT_EQ(object.properties.len(), 0u);
    ASSERT_EQ(fx.env.errors.list.size(), 1u);
    const NuvDiagnostic& d = fx.env.errors.list[0];
    const std::string accessor = fx.label_text(d);
    // The label's text is used below to build the expected message, so its length is checked
    // first. Three characters fit `get` or `set` alone and not a label that covers the whole
    // accessor.
    EXPECT_EQ(accessor.size(), 3u);
    EXPECT_EQ(d.message(), "(BuildHIR::lowerExpression) Handle " + accessor +
                               " functions in ObjectExpression");
    EXPECT_TRUE(has_category(d, ErrorCategory::Todo));
  }
}

// The flags are sorted alphabetically, the order in which JavaScript's own `flags` property gives
// them: `ysmigd` becomes `dgimsy`, while `gi` is in order already and stays. The pattern is kept
// as written.
TEST(BuildHir, RegExpFlagsInCanonicalOrder) {
  const struct {
    const char* source;
    const char* pattern;
    const char* flags;
  } cases[] = {{"const C = () => /a/yd;", "a", "dy"},
               {"const C = () => /a/gi;", "a", "gi"},
               {"const C = () => /[b]+/ysmigd;", "[b]+", "dgimsy"},
               {"const C = () => /a/vg;", "a", "gv"}};
  for (const auto& c : cases) {
    Lowering fx(c.source);
    const auto& regexp = std::get<RegExpLiteral>(fx.last_instruction(*fx.function).value);
    EXPECT_EQ(regexp.pattern, c.pattern);
    EXPECT_EQ(regexp.flags, c.flags) << c.source;
  }
}

// Each unsupported form records its Todo, at its span or the stated label,
// and stands `undefined` in for the value.
TEST(BuildHir, UnsupportedExpressionsRecordTodosAndLowerToUndefined) {
  // The label of a class stops before its heritage clause and body, so `class Foo extends Bar {}`
  // is marked as `class Foo` and an anonymous class as `class` alone. In the last case the class
  // sits behind two other operands, and the list of exactly one error shows that the number and
  // the arrow record nothing.
  const struct {
    const char* source;
    const char* message;
    const char* label;
  } cases[] = {
      {"const C = () => this;", "(BuildHIR::lowerExpression) Handle ThisExpression expressions",
       "this"},
      {"const C = () => class {};", "(BuildHIR::lowerExpression) Handle ClassExpression expressions",
       "class"},
      {"const C = () => class Foo extends Bar {};",
       "(BuildHIR::lowerExpression) Handle ClassExpression expressions", "class Foo"},
      {"const C = () => (0, () => 1, class {});",
       "(BuildHIR::lowerExpression) Handle ClassExpression expressions", "class"},
  };
  for (const auto& c : cases) {
    Lowering fx(c.source);
    ASSERT_EQ(fx.env.errors.list.size(), 1u) << c.source;
    const NuvDiagnostic& d = fx.env.errors.list[0];
    EXPECT_EQ(d.message(), c.message);
    EXPECT_EQ(fx.label_text(d), c.label) << c.source;
  }
  Lowering fx("const C = () => this;");
  const auto& value = std::get<Primitive>(fx.last_instruction(*fx.function).value);
  EXPECT_TRUE(std::holds_alternative<PrimitiveUndefined>(value.value));
}

TEST(BuildHir, EvalAndImplicitArgumentsAreRecordedAndStillLoaded) {
  const struct {
    const char* source;
    const char* message;
  } cases[] = {{"const C = () => eval;", "The 'eval' function is not supported"},
               {"const C = () => arguments;", "Implicit 'arguments' is not supported"}};
  for (const auto& c : cases) {
    Lowering fx(c.source);
    // Comparing the whole list proves that there is one diagnostic and no second one for the same
    // name. The value stays a global load here, where an unsupported expression such as `this` is
    // replaced by `undefined`.
    EXPECT_EQ(fx.errors(), std::vector<std::string>{c.message});
    EXPECT_EQ(fx.value_kinds(*fx.function), std::vector<std::string>{"LoadGlobal"});
  }
}

// `as T` and `<T>a` mean the same and share kind 0, and `satisfies` has kind 1. Parentheses and
// `!` leave no instruction at all, even when nested as in `((a!))!`, which is a single load. The
// module type must not enable JSX, where `<T>a` would be read as an element.
TEST(BuildHir, TypeScriptCastsKeepTheirKindAndWrappersVanish) {
  const struct {
    const char* source;
    int cast_kind;  // -1: no cast
  } cases[] = {{"const C = (a) => a as T;", 0},
               {"const C = (a) => <T>a;", 0},
               {"const C = (a) => a satisfies T;", 1},
               {"const C = (a) => a!;", -1},
               {"const C = (a) => (a);", -1},
               {"const C = (a) => ((a!))!;", -1}};
  for (const auto& c : cases) {
    Lowering fx(c.source, kTsModule);
    const std::vector<std::string> kinds = fx.value_kinds(*fx.function);
    if (c.cast_kind < 0) {
      EXPECT_EQ(kinds, std::vector<std::string>{"LoadLocal"}) << c.source;
      continue;
    }
    ASSERT_EQ(kinds, (std::vector<std::string>{"LoadLocal", "TypeCastExpression"})) << c.source;
    const auto& cast = std::get<TypeCastExpression>(fx.last_instruction(*fx.function).value);
    EXPECT_EQ(cast.cast_kind, c.cast_kind) << c.source;
    ASSERT_NE(cast.type_annotation, nullptr);
    // The annotation is held as an untyped pointer, so the cast has to name the type that was
    // stored, `ast::TSType`. `T` is a plain name and therefore a type reference.
    EXPECT_NE(static_cast<const ast::TSType*>(cast.type_annotation)->as_ts_type_reference(),
              nullptr);
  }
}

// No primitive holds a BigInt: the literal is kept as a copy, to be emitted
// unchanged.
TEST(BuildHir, BigIntLiteralBecomesAnUnsupportedNodeCopy) {
  Lowering fx("const C = () => 12_3n;");
  const Instruction& instruction = fx.last_instruction(*fx.function);
  const auto& node = std::get<UnsupportedNode>(instruction.value);
  // The node is stored without its type, and the cast must match what the lowering put there: an
  // `ast::Expression`, not the literal itself.
  const auto* expression = static_cast<const ast::Expression*>(node.node);
  ASSERT_NE(expression->as_bigint_literal(), nullptr);
  // The literal's value drops the separator and the suffix, giving `123`, while the node's
  // location still covers the source text `12_3n`.
  EXPECT_EQ(expression->as_bigint_literal()->value.as_str(), "123");
  EXPECT_EQ(fx.parsed->source.substr(node.loc->start, node.loc->size()), "12_3n");
  EXPECT_TRUE(fx.errors().empty());
}

TEST(BuildHir, UpdateExpressions) {
  {
    Lowering fx("const C = (x) => x++;");
    const auto& update = std::get<PostfixUpdate>(fx.last_instruction(*fx.function).value);
    EXPECT_EQ(fx.name(update.lvalue), "x");
  }
  {
    // The target is classified without its wrappers, so the cast and the parentheses around `x` do
    // not hide that a local variable is updated. The lvalue is the parameter itself and not a
    // temporary holding its value.
    Lowering fx("const C = (x) => --(x as any);", kTsModule);
    const auto& update = std::get<PrefixUpdate>(fx.last_instruction(*fx.function).value);
    EXPECT_EQ(fx.name(update.lvalue), "x");
    EXPECT_EQ(update.op, UpdateOperator::Decrement);
  }
  {
    // Updates of names from outside the function come in two forms with two messages. `g` is
    // declared nowhere and gets this one; `m` below is declared by the program, as an import, and
    // gets the other. In both cases the lowering goes on after recording it.
    Lowering fx("const C = () => g++;");
    EXPECT_EQ(fx.errors(),
              std::vector<std::string>{"UpdateExpression where argument is a global is not yet supported"});
  }
  {
    Lowering fx("import m from 'm'; const C = () => m++;", kModule);
    EXPECT_EQ(fx.errors(), std::vector<std::string>{
                               "(BuildHIR::lowerExpression) Support UpdateExpression where "
                               "argument is a global"});
  }
}

// Index 1 selects the arrow `C`, since `outer` is function 0. Each expected string is kind, name,
// module and imported name, and empty parts keep their separating spaces, as in `3 top  `. `v`
// belongs to `outer` and not to the module, yet it has the same kind as `top`, because both are
// declared outside the compiled function. Only `g`, which nothing declares, gets kind 4.
TEST(BuildHir, IdentifiersOutsideTheFunctionLoadAsGlobals) {
  Lowering fx(
      "import d from 'dm'; import { a as b } from 'sm'; import * as n from 'nm'; let top = 1;\n"
      "function outer() { let v = 1; const C = () => [d, b, n, top, v, g]; }",
      kModule, 1);
  std::vector<std::string> loads;
  for (const BasicBlock& block : fx.function->body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      if (const auto* load = std::get_if<LoadGlobal>(&fx.function->instruction(index).value)) {
        loads.push_back(std::to_string(int(load->binding.kind)) + " " +
                        std::string(load->binding.name) + " " + std::string(load->binding.module) +
                        " " + std::string(load->binding.imported));
      }
    }
  }
  EXPECT_EQ(loads, (std::vector<std::string>{"0 d dm ", "1 b sm a", "2 n nm ", "3 top  ",
                                             "3 v  ", "4 g  "}));
}

// A type alias has no value at run time, so reading `T` as a value does not find the module's
// declaration. The load is a global one, unlike that of a module variable such as `top` in the
// test above.
TEST(BuildHir, TypeAliasReadAsAValueIsGlobal) {
  Lowering fx("type T = number; const C = () => T;", kTsModule);
  const auto& load = std::get<LoadGlobal>(fx.last_instruction(*fx.function).value);
  EXPECT_EQ(load.binding.kind, NonLocalBindingKind::Global);
  EXPECT_EQ(load.binding.name, "T");
}

TEST(BuildHir, ShadowedParametersGetNumberedNames) {
  {
    // The table lists the innermost function first, so index 0 is `(x) => x + y` and index 1 is
    // `(y) => ...`. The compiled function is not in the table, which makes the size 2 for three
    // arrows. The inner `x` cannot keep its name because the outer one has taken it, and becomes
    // `x_0`.
    Lowering fx("const C = (x) => (y) => (x) => x + y;");
    const HIRFunction& inner = fx.env.tables.functions[FunctionId::from_usize(0)];
    ASSERT_EQ(fx.env.tables.functions.size(), 2u);
    EXPECT_EQ(fx.name(std::get<Place>(fx.function->params[0])), "x");
    EXPECT_EQ(fx.name(std::get<Place>(inner.params[0])), "x_0");
    // Every reference of the renamed symbol is listed with its new name.
    const auto& scoping = fx.parsed->scoping();
    const SymbolId second = fx.parsed->symbol("x#1");
    ASSERT_TRUE(second.is_some());
    for (const ReferenceId reference : scoping.get_resolved_reference_ids(second)) {
      ASSERT_TRUE(fx.env.reference_name_overrides.contains(reference));
      EXPECT_EQ(fx.env.reference_name_overrides.at(reference), "x_0");
    }
    // The outer `x` kept its name, so none of its references may be listed: an entry means that
    // the reference has to be written differently from the source.
    const SymbolId first = fx.parsed->symbol("x#0");
    for (const ReferenceId reference : scoping.get_resolved_reference_ids(first)) {
      EXPECT_FALSE(fx.env.reference_name_overrides.contains(reference));
    }
  }
  {
    Lowering fx("const C = (a) => (a) => (a) => (a) => a;");
    std::vector<std::string> names{fx.name(std::get<Place>(fx.function->params[0]))};
    // Counts down because the outermost nested function is last in the table, so the names come
    // out from the outside in. Each level takes the first free number: `a`, `a_0`, `a_1`, `a_2`.
    for (uint32_t i = fx.env.tables.functions.size(); i-- > 0;) {
      names.push_back(
          fx.name(std::get<Place>(fx.env.tables.functions[FunctionId::from_usize(i)].params[0])));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a_0", "a_1", "a_2"}));
  }
}

// `x` is updated inside the arrow, so both functions treat it as a context
// variable; a program-level variable never is one.
TEST(BuildHir, ContextVariablesLoadAsContext) {
  Lowering fx("let top = 0; const C = (x) => [x, top, () => x++, () => top++];");
  EXPECT_EQ(fx.value_kinds(*fx.function),
            (std::vector<std::string>{"LoadContext", "LoadGlobal", "FunctionExpression",
                                      "FunctionExpression", "ArrayExpression"}));
  // The two updates are refused for different reasons: `x` is captured by the arrow that changes
  // it, and `top` belongs to the program. The order of the messages follows the order of the
  // arrows, and both arrows are still present among the values above.
  EXPECT_EQ(fx.errors(), (std::vector<std::string>{
                             "(BuildHIR::lowerExpression) Handle UpdateExpression to variables "
                             "captured within lambdas.",
                             "(BuildHIR::lowerExpression) Support UpdateExpression where argument "
                             "is a global"}));
}

TEST(BuildHir, ParameterNamedFbtRecordsATodoAndLowers) {
  Lowering fx("const C = (fbt) => fbt;");
  EXPECT_EQ(fx.errors(), std::vector<std::string>{"Support local variables named `fbt`"});
  // The label marks the parameter, and the name is left unchanged, with no numbered suffix.
  EXPECT_EQ(fx.label_text(fx.env.errors.list[0]), "fbt");
  EXPECT_EQ(fx.name(std::get<Place>(fx.function->params[0])), "fbt");
}

// The diagnostic is returned and not merely recorded, so `lower()` fails and the message is found
// in `failure`. In the second source the parameter belongs to a nested function, and it still ends
// the lowering of the arrow around it.
TEST(BuildHir, ThisParametersAreReserved) {
  for (const char* source : {"function Foo(this: Window) { return 1; }",
                             "const C = () => function (this: Window, a) {};"}) {
    LoweringFixture fx(source, kTsModule);
    ASSERT_FALSE(fx.lower()) << source;
    EXPECT_EQ(fx.failure->message(), "Expected a non-reserved identifier name");
    EXPECT_EQ(fx.label_text(*fx.failure), "this");
  }
  // A class member's `this` parameter is the class's business.
  LoweringFixture fx("const C = () => class { m(this: Window) {} };", kTsModule);
  ASSERT_TRUE(fx.lower());
  EXPECT_EQ(fx.errors(),
            std::vector<std::string>{"(BuildHIR::lowerExpression) Handle ClassExpression expressions"});
}

TEST(BuildHir, NestedFunctionCapturesInOrderOfFirstReference) {
  Lowering fx("const C = (a, b) => () => b + a;");
  const HIRFunction& inner = fx.env.tables.functions[FunctionId::from_usize(0)];
  ASSERT_EQ(inner.context.len(), 2u);
  EXPECT_EQ(fx.name(inner.context[0]), "b");
  EXPECT_EQ(fx.name(inner.context[1]), "a");
  const std::string_view source = fx.parsed->source;
  // A captured place carries the position of the first reference inside the nested function, not
  // that of the declaration. `b` comes first because the body reads it first, although `a` is
  // declared first.
  EXPECT_EQ(inner.context[0].loc->start, source.find("b + a"));
  EXPECT_EQ(inner.context[1].loc->start, source.find("a;"));
  // The captured variables are the outer function's own identifiers.
  EXPECT_EQ(inner.context[0].identifier, std::get<Place>(fx.function->params[1]).identifier);
  // Neither variable is assigned after its declaration, so the nested function reads both with
  // `LoadLocal`. Being captured does not by itself make a variable load as context.
  EXPECT_EQ(fx.value_kinds(inner),
            (std::vector<std::string>{"LoadLocal", "LoadLocal", "BinaryExpression"}));
  const auto& expression = std::get<FunctionExpression>(fx.last_instruction(*fx.function).value);
  EXPECT_EQ(expression.kind, FunctionExpressionKind::Arrow);
}

TEST(BuildHir, InnerFunctionContextStartsWithTheOuterOnes) {
  // The middle function captures what it and the function inside it use;
  // the inner one inherits all of it, `c` included, though it reads only
  // `b` and `a`.
  Lowering fx("const C = (a, b, c) => () => [c, () => [b, a]];");
  // The inner function is finished first and so has index 0, with the middle one at index 1.
  const HIRFunction& inner = fx.env.tables.functions[FunctionId::from_usize(0)];
  const HIRFunction& middle = fx.env.tables.functions[FunctionId::from_usize(1)];
  auto names = [&](const HIRFunction& f) {
    std::vector<std::string> out;
    for (const Place& place : f.context) out.push_back(fx.name(place));
    return out;
  };
  EXPECT_EQ(names(middle), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(names(inner), (std::vector<std::string>{"c", "b", "a"}));
}

// Sibling functions each capture only the variables they read, by their
// own first reference, and names taken in one sibling stay taken for the
// next, source names like `e_0` among them.
TEST(BuildHir, SiblingFunctionsCaptureTheirOwnAndShareNames) {
  Lowering fx(
      "const C = (a, b, e_0) => [() => a + b, (e) => [b, e], (e) => [a, b, a, e], "
      "(e) => e_0, (e) => e];");
  // None of the five arrows contains another, so their table indexes follow the source order.
  ASSERT_EQ(fx.env.tables.functions.size(), 5u);
  auto context = [&](uint32_t i) {
    std::vector<std::string> out;
    for (const Place& place : fx.env.tables.functions[FunctionId::from_usize(i)].context) {
      out.push_back(fx.name(place));
    }
    return out;
  };
  auto param = [&](uint32_t i) {
    return fx.name(std::get<Place>(fx.env.tables.functions[FunctionId::from_usize(i)].params[0]));
  };
  EXPECT_EQ(context(0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(context(1), (std::vector<std::string>{"b"}));
  // `a` is read twice in `[a, b, a, e]` but listed once, at its first position. The arrow's own
  // parameter `e` is not a capture.
  EXPECT_EQ(context(2), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(context(3), (std::vector<std::string>{"e_0"}));
  EXPECT_EQ(context(4), (std::vector<std::string>{}));
  const std::string_view source = fx.parsed->source;
  EXPECT_EQ(fx.env.tables.functions[FunctionId::from_usize(2)].context[0].loc->start,
            source.find("a, b, a, e"));
  // The first `e` is free and keeps its name. The next one cannot become `e_0`, which is a
  // parameter of `C`, so it becomes `e_1`, and the later siblings go on with `e_2` and `e_3`.
  // Reusing `e_0` would make `(e) => e_0` read its own parameter in place of the captured one.
  EXPECT_EQ(param(1), "e");
  EXPECT_EQ(param(2), "e_1");
  EXPECT_EQ(param(3), "e_2");
  EXPECT_EQ(param(4), "e_3");
}

TEST(BuildHir, EmptyFragmentHasNoChildren) {
  Lowering fx("const C = () => <></>;", kJsxModule);
  const auto& fragment = std::get<JsxFragment>(fx.last_instruction(*fx.function).value);
  EXPECT_EQ(fragment.children.len(), 0u);
}

TEST(BuildHir, TemplatesAndTaggedTemplates) {
  Lowering fx("const C = (a, b) => `x${a}y${b}z`;");
  const auto& literal = std::get<TemplateLiteral>(fx.last_instruction(*fx.function).value);
  // A template has one more text piece than it has expressions: `x`, `y` and `z` around `a` and
  // `b`.
  ASSERT_EQ(literal.quasis.len(), 3u);
  EXPECT_EQ(literal.quasis[1].raw, "y");
  EXPECT_EQ(literal.subexprs.len(), 2u);
  Lowering tagged("const C = (t, a) => t`x${a}`;");
  EXPECT_EQ(tagged.value_kinds(*tagged.function),
            (std::vector<std::string>{"LoadLocal", "LoadLocal", "TaggedTemplateExpression"}));
}

TEST(BuildHir, ArraysUnaryAwaitAndMeta) {
  Lowering fx("const C = async (a) => [a, , ...a, -a, !a, typeof a, await a, import.meta];");
  const auto& array = std::get<ArrayExpression>(fx.last_instruction(*fx.function).value);
  // The hole counts as an element, which makes eight, but it produces no instruction. The spread
  // adds just the load of its operand. Three loads therefore come before the first unary operator,
  // from `a`, `...a` and the operand of `-a`.
  ASSERT_EQ(array.elements.len(), 8u);
  EXPECT_TRUE(std::holds_alternative<Hole>(array.elements[1]));
  EXPECT_TRUE(std::holds_alternative<SpreadPattern>(array.elements[2]));
  EXPECT_EQ(fx.value_kinds(*fx.function),
            (std::vector<std::string>{"LoadLocal", "LoadLocal", "LoadLocal", "UnaryExpression",
                                      "LoadLocal", "UnaryExpression", "LoadLocal",
                                      "UnaryExpression", "LoadLocal", "Await", "MetaProperty",
                                      "ArrayExpression"}));
  EXPECT_TRUE(fx.function->async);
}

// Runs `body` on a thread with a 1 MiB stack, the smallest a host gives.
template <typename F>
void on_small_stack(F body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(1) << 20);
  pthread_t thread;
  // `pthread_create` wants a plain function pointer, which a lambda without captures converts to,
  // so the body travels through the untyped argument. It is passed by address, which holds because
  // the thread is joined before this function returns.
  auto run = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  // A failed assertion returns from this helper only, and the caller goes on without the body
  // having run. Callers therefore start their result flag at the value that fails their own check.
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(BuildHir, LongOperatorChainsLowerOnASmallStack) {
  // The source is parsed on the test's own thread and only the lowering runs on the small stack.
  // Spread over 100000 terms, 1 MiB leaves about ten bytes per link, so a call frame for each link
  // could not fit.
  constexpr int kTerms = 100000;
  std::string source = "const C = (a) => a";
  for (int i = 1; i < kTerms; ++i) source += " + a";
  source += ";";
  LoweringFixture fx(source);
  bool lowered = false;
  on_small_stack([&] { lowered = fx.lower(); });
  ASSERT_TRUE(lowered);
  // One load per operand and one addition per link, in source order.
  const HIRFunction& f = *fx.function;
  const BasicBlock& entry = f.body.blocks[f.body.entry];
  // 100000 loads and 99999 additions make 199999 instructions. The chain starts with two loads and
  // their addition at index 2, then alternates load and addition, so the last index, 199998, is an
  // addition.
  ASSERT_EQ(entry.instructions.len(), uint32_t(2 * kTerms - 1));
  EXPECT_TRUE(std::holds_alternative<LoadLocal>(f.instruction(entry.instructions[0]).value));
  EXPECT_TRUE(std::holds_alternative<LoadLocal>(f.instruction(entry.instructions[1]).value));
  const auto& first = std::get<BinaryExpression>(f.instruction(entry.instructions[2]).value);
  EXPECT_EQ(first.left.loc->start, source.find("a + a"));
  EXPECT_TRUE(
      std::holds_alternative<BinaryExpression>(f.instruction(entry.instructions[2 * kTerms - 2]).value));

  std::string logical = "const C = (a) => a";
  for (int i = 1; i < kTerms; ++i) logical += " || a";
  logical += ";";
  LoweringFixture chain(logical);
  on_small_stack([&] { lowered = chain.lower(); });
  EXPECT_TRUE(lowered);
}

// Each link of an optional chain opens its own blocks, and the lowering
// recurses once per link: long chains of every link kind lower on a small
// stack, one optional terminal per link (a call after an optional member is
// a link of its own).
TEST(BuildHir, LongOptionalChainsLowerOnASmallStack) {
  // 30000 links on 1 MiB leave about 35 bytes for each, too little for an ordinary call frame per
  // link on that stack.
  constexpr int kLinks = 30000;
  const struct {
    const char* name;
    std::string link;
    int terminals_per_link;
  } kChains[] = {{"members", "?.a", 1}, {"calls", "?.()", 1}, {"method calls", "?.m()", 2}};
  for (const auto& chain : kChains) {
    SCOPED_TRACE(chain.name);
    std::string source = "const C = (a) => a";
    for (int i = 0; i < kLinks; ++i) source += chain.link;
    source += ";";
    LoweringFixture fx(source);
    bool lowered = false;
    on_small_stack([&] { lowered = fx.lower(); });
    ASSERT_TRUE(lowered);
    int optionals = 0;
    for (const BasicBlock& block : fx.function->body.blocks.values()) {
      if (std::holds_alternative<OptionalTerminal>(block.terminal.data)) ++optionals;
    }
    // Counting the terminals shows that no link was skipped or merged: 30000 for members and for
    // calls, and 60000 for method calls, where `?.m` and `()` each have one.
    EXPECT_EQ(optionals, kLinks * chain.terminals_per_link);
  }
}

// Nesting past the lowering's budget leaves that one function as written,
// with a Todo; nothing overflows.
TEST(BuildHir, NestingPastTheBudgetIsATodo) {
  LoweringFixture fx("const C = () => 0;");
  // The deep tree is built by hand inside the parsed one, so its depth does not depend on what the
  // parser accepts. The new nodes come from the parse arena and live as long as the rest of the
  // tree.
  auto* arrow = const_cast<ast::ArrowFunctionExpression*>(fx.function_node().arrow);
  Allocator& arena = *fx.parsed->arena;
  ast::Expression deepest = arrow->body.to_expression();
  for (uint32_t i = 0; i < kMaxNestingDepth + 10; ++i) {
    auto* array = arena.alloc<ast::ArrayExpression>();
    array->elements = ArenaVec<ast::ArrayExpressionElement>::new_in(arena);
    // Rewraps the expression as an array element from its tag and address, without copying the
    // node. This needs the two types to give the same tag to the same kind of expression.
    array->elements.push(ast::ArrayExpressionElement::from_raw_parts(deepest.tag(), deepest.address()));
    deepest = ast::Expression::from_array_expression(array);
  }
  arrow->body = ast::ArrowFunctionBody::from_expression(deepest);
  // Starts as true because a failure is expected: if the thread never ran, the assertion below
  // would still notice.
  bool lowered = true;
  on_small_stack([&] { lowered = fx.lower(); });
  ASSERT_FALSE(lowered);
  EXPECT_EQ(fx.failure->message(), "nesting too deep");
  EXPECT_TRUE(has_category(*fx.failure, ErrorCategory::Todo));
}

// Functions nest 64 levels deep inside a compiled function; one more leaves
// the compiled function as written, with a Todo.
TEST(BuildHir, FunctionsNestedPastTheDepthBoundAreATodo) {
  // The two depths lie on either side of the limit. The leading `() =>` is the compiled function
  // and does not count, so depth 64 gives 65 arrows in all and still lowers. Each parameter has
  // its own name, which keeps renaming out of the picture.
  for (const uint32_t depth : {64u, 65u}) {
    SCOPED_TRACE(depth);
    std::string source = "const C = () => ";
    for (uint32_t i = 0; i < depth; ++i) source += "(a" + std::to_string(i) + ") => ";
    source += "0;";
    LoweringFixture fx(source);
    const bool lowered = fx.lower();
    if (depth == 64) {
      EXPECT_TRUE(lowered);
      continue;
    }
    ASSERT_FALSE(lowered);
    EXPECT_EQ(fx.failure->message(), "Functions nested more than 64 levels deep are not compiled");
    EXPECT_TRUE(has_category(*fx.failure, ErrorCategory::Todo));
  }
}

}  // namespace
}  // namespace nuv::vavuv

namespace nuv::vavuv {
namespace {

// A builder over the program's first function, for the queries that take
// one.
struct QueryFixture : LoweringFixture {
  // Members are initialised in the order of their declaration, and each one here is passed to the
  // next: `references` to `cx`, and `cx` to `builder`. Changing the order would hand an object on
  // before it is constructed.
  References references;
  LoweringContext cx;
  HIRBuilder builder;
  explicit QueryFixture(std::string_view source, SourceType type = kModule)
      : LoweringFixture(source, type),
        cx(env, info, references),
        builder(cx, BuilderSeeds{}, scope(), scope()) {}
  ScopeId scope() const {
    const FunctionSyntax f = function_node();
    return f.arrow != nullptr ? f.arrow->scope_id : f.function->scope_id;
  }
  // The elements of the array the first arrow returns.
  const ArenaVec<ast::ArrayExpressionElement>& elements() const {
    // Needs a source whose first function is an arrow with an array literal as its expression
    // body, since the lookups are chained without a check.
    return function_node().arrow->body.to_expression().as_array_expression()->elements;
  }
};

TEST(BuildHir, ReorderableExpressions) {
  // The list pairs close neighbours that get different answers: `-g` is reorderable and `~g` is
  // not, `f(1)` is and `f(...g)` is not, `{p: 1}` is and `{[g]: 1}` is not, and `() => {}` is
  // while `() => { g; }` is not. Members such as `g.b.c` pass when they start outside the
  // function, but `a.b` does not.
  QueryFixture fx(
      "const g = 1; enum E { A } const C = (a) => [1, 's', /r/, 2n, g, u, a, [1, g], [a], [...g], "
      "() => {}, () => { g; }, () => g, () => a, f(1), f(...g), g ? 1 : 2, g || 1, {p: 1}, "
      "{[g]: 1}, {m() {}}, -g, ~g, E.A, g.b.c, a.b, `t`, (g as any), g!];",
      kTsModule);
  // Reorderable as written / with locals allowed.
  const std::string expected_strict = "11111101001010101110010110011";
  // Differs from the strict answers in two places, the seventh and the ninth, which are `a` and
  // `[a]`. Allowing locals does not extend to `() => a` or `a.b`, which stay 0.
  const std::string expected_local = "11111111101010101110010110011";
  std::string strict, local;
  for (const auto& element : fx.elements()) {
    if (!element.is_expression()) continue;
    strict += is_reorderable_expression(fx.builder, element.to_expression(), false) ? '1' : '0';
    local += is_reorderable_expression(fx.builder, element.to_expression(), true) ? '1' : '0';
  }
  EXPECT_EQ(strict, expected_strict);
  EXPECT_EQ(local, expected_local);
}

TEST(BuildHir, UnreorderableDefaultsRecordATodoOverTheFunctionHead) {
  // The label depends on the kind of expression: the whole of a member expression, an arrow up to
  // its opening brace, and only the name of a named function.
  QueryFixture fx("const C = (a) => [a.b, () => { a; }, function named() {}];");
  std::vector<std::string> recorded;
  for (const auto& element : fx.elements()) {
    // The values themselves lower through the pending member and statement
    // entries; the Todo comes first.
    (void)lower_reorderable_expression(fx.builder, element.to_expression());
    ASSERT_FALSE(fx.env.errors.list.empty());
    // The three elements share one environment, so the list keeps growing and the newest entry is
    // the one for the current element.
    const NuvDiagnostic& d = fx.env.errors.list.back();
    recorded.push_back(std::string(d.message()) + " @ " + fx.label_text(d));
  }
  const std::string prefix = "(BuildHIR::node.lowerReorderableExpression) Expression type `";
  EXPECT_EQ(recorded,
            (std::vector<std::string>{
                prefix + "MemberExpression` cannot be safely reordered @ a.b",
                prefix + "ArrowFunctionExpression` cannot be safely reordered @ () => {",
                prefix + "FunctionExpression` cannot be safely reordered @ named"}));
}

TEST(BuildHir, HoistingCandidatesSkipTypesParametersImportsAndExpressions) {
  QueryFixture fx(
      "import m from 'm'; function C(p) { interface I {} type T = 1; let l; const c = 1; "
      "function d() {} class K {} enum E { A } }",
      kTsModule);
  const Scoping& scoping = fx.parsed->scoping();
  std::vector<SymbolId> symbols;
  for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    // Only the function's own scope is collected, so the import `m` and the function `C`, both
    // declared in the program, never reach the query. Of the rest, the parameter, the interface,
    // the type alias and the enum yield no candidate.
    if (scoping.symbol_scope_id(symbol) == fx.scope()) symbols.push_back(symbol);
  }
  std::vector<std::string> names;
  // Carries the position from one call to the next. It has to live outside the loop, or each call
  // would start over at the first symbol and the loop would not end.
  size_t cursor = 0;
  while (auto candidate = next_hoisting_candidate(scoping, fx.parsed->semantic().nodes,
                                                  *fx.parsed->arena, symbols, cursor)) {
    names.push_back(std::string(candidate->name.as_str()) + ":" +
                    std::string(binding_kind_text(candidate->binding_kind)));
    EXPECT_NE(candidate->identifier, nullptr);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"l:Let", "c:Const", "d:Hoisted", "K:Local"}));
}

TEST(BuildHir, SymbolFactsAnswerAsTheSymbolTables) {
  QueryFixture fx(
      "import m, { n as k } from 'm'; function C(p, { q }, ...r) { let l; const [c, ...d] = p; "
      "function f() { var v; try {} catch ({ e }) {} } class K {} enum E { A } type T = 1; }",
      kTsModule);
  const Scoping& scoping = fx.parsed->scoping();
  const AstNodes& nodes = fx.parsed->semantic().nodes;
  ASSERT_GT(scoping.symbols_len(), 10u);
  auto check_all = [&](SymbolFacts& facts) {
    for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
      const SymbolId symbol = SymbolId::from_usize(i);
      SCOPED_TRACE(std::string(scoping.symbol_name(symbol).as_str()));
      // Asked twice: found once, then remembered.
      for (int round = 0; round < 2; ++round) {
        // The expected values come from functions that work on the symbol tables directly, so the
        // remembered answer of the second round is compared with a fresh one and not with the
        // first round's.
        EXPECT_EQ(facts.binding_scope(symbol), binding_scope_of_symbol(scoping, symbol));
        EXPECT_EQ(facts.declaration_kind(symbol), symbol_declaration_kind(scoping, nodes, symbol));
        EXPECT_EQ(facts.binding_kind(symbol), binding_kind_of_symbol(scoping, nodes, symbol));
        EXPECT_EQ(facts.binding_identifier(symbol),
                  symbol_binding_identifier(scoping, nodes, symbol));
      }
    }
  };
  {
    SymbolFacts outer(scoping, nodes);
    check_all(outer);
    {
      // A compilation started inside another one works on its own table.
      QueryFixture other("const a = 1, b = 2; function D() { let z; }");
      const Scoping& other_scoping = other.parsed->scoping();
      SymbolFacts inner(other_scoping, other.parsed->semantic().nodes);
      for (uint32_t i = 0; i < other_scoping.symbols_len(); ++i) {
        const SymbolId symbol = SymbolId::from_usize(i);
        EXPECT_EQ(inner.binding_scope(symbol), binding_scope_of_symbol(other_scoping, symbol));
      }
    }
    // The inner facts used the same low symbol indexes for another program. Asking again shows
    // that none of those answers replaced the outer ones.
    check_all(outer);
  }
  // The next compilation on the thread starts with nothing remembered.
  SymbolFacts next(scoping, nodes);
  check_all(next);
  // A symbol past the table is answered without it.
  const SymbolId last = SymbolId::from_usize(scoping.symbols_len() - 1);
  EXPECT_EQ(next.binding_scope(last), binding_scope_of_symbol(scoping, last));
}

TEST(BuildHir, SymbolFactsListEachSymbolOncePerCompilation) {
  QueryFixture fx("import m from 'm'; function C(p) { let l; const c = m; }");
  const Scoping& scoping = fx.parsed->scoping();
  const AstNodes& nodes = fx.parsed->semantic().nodes;
  ASSERT_GE(scoping.symbols_len(), 4u);
  auto count_first = [&](SymbolFacts& facts) {
    uint32_t first = 0;
    for (int round = 0; round < 3; ++round) {
      for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
        // With N symbols the three rounds ask 3N times, and only the first question about each
        // symbol may answer true, so the sum is N.
        first += facts.first_listing(SymbolId::from_usize(i)) ? 1 : 0;
      }
    }
    return first;
  };
  {
    SymbolFacts facts(scoping, nodes);
    EXPECT_EQ(count_first(facts), scoping.symbols_len());
    {
      SymbolFacts inner(scoping, nodes);  // a compilation inside this one
      EXPECT_EQ(count_first(inner), scoping.symbols_len());
    }
    // Zero shows two things: the outer facts still remember their symbols, and the inner
    // compilation, which listed the same ones, did not reset them.
    EXPECT_EQ(count_first(facts), 0u);
  }
  SymbolFacts next(scoping, nodes);  // the next one, on the kept table
  EXPECT_EQ(count_first(next), scoping.symbols_len());
}

TEST(BuildHir, SymbolFactsKeepALocalIdentifierOnlyWhileItHolds) {
  QueryFixture fx("function C(p) { let l; const c = 1; }");
  const Scoping& scoping = fx.parsed->scoping();
  const AstNodes& nodes = fx.parsed->semantic().nodes;
  const ScopeId component = fx.scope();
  const ScopeId other = Scoping::root_scope_id();
  ASSERT_GE(scoping.symbols_len(), 4u);
  // Past the first symbol, none known, though the first is noted (which
  // fixes the compiled function).
  auto none_known = [&](SymbolFacts& facts) {
    facts.note_local_identifier(SymbolId::from_usize(0), component, IdentifierId::from_usize(1));
    for (uint32_t i = 1; i < scoping.symbols_len(); ++i) {
      const SymbolId symbol = SymbolId::from_usize(i);
      bool answered = false;
      EXPECT_FALSE(facts.local_identifier(symbol, component).has_value()) << i;
      EXPECT_FALSE(facts.bound_identifier(symbol, answered).has_value()) << i;
    }
  };
  {
    SymbolFacts facts(scoping, nodes);
    none_known(facts);
    // The symbol with index i gets identifier 100 + i. This also replaces the identifier 1 that
    // `none_known` noted for the first symbol.
    for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
      facts.note_local_identifier(SymbolId::from_usize(i), component,
                                  IdentifierId::from_usize(100 + i));
    }
    // Noted for one compiled function only, beside the facts of the symbol.
    const SymbolId first = SymbolId::from_usize(0);
    EXPECT_EQ(facts.local_identifier(first, component), IdentifierId::from_usize(100));
    EXPECT_FALSE(facts.local_identifier(first, other).has_value());
    // A note for another scope has no effect: the facts stay with the compiled function whose
    // identifier was noted first, and the next line still reads 100.
    facts.note_local_identifier(first, other, IdentifierId::from_usize(7));
    EXPECT_EQ(facts.local_identifier(first, component), IdentifierId::from_usize(100));
    EXPECT_EQ(facts.binding_scope(first), binding_scope_of_symbol(scoping, first));
    // A binding noted by the table answers without a lookup; a dropped one
    // is looked up afresh, by either question; the others stay.
    const SymbolId last = SymbolId::from_usize(scoping.symbols_len() - 1);
    const SymbolId second = SymbolId::from_usize(1);
    bool answered = false;
    // Noting a local identifier does not note a binding. The result is empty while `answered` is
    // true, so the facts themselves say that no binding is known, and callers have to look at
    // both.
    EXPECT_FALSE(facts.bound_identifier(second, answered).has_value());
    EXPECT_TRUE(answered);
    facts.note_bound_identifier(second, IdentifierId::from_usize(101));
    // Agrees with the identifier noted above for the same symbol: with four symbols the last index
    // is 3, and 99 + 4 equals 100 + 3.
    facts.note_bound_identifier(last, IdentifierId::from_usize(99 + scoping.symbols_len()));
    EXPECT_EQ(facts.bound_identifier(second, answered), IdentifierId::from_usize(101));
    // Drops the local identifier and the binding of this one symbol together, as the two questions
    // after it show. The first and second symbols keep theirs.
    facts.forget_local_identifier(last);
    EXPECT_FALSE(facts.local_identifier(last, component).has_value());
    EXPECT_FALSE(facts.bound_identifier(last, answered).has_value());
    EXPECT_TRUE(answered);
    EXPECT_EQ(facts.local_identifier(first, component), IdentifierId::from_usize(100));
    EXPECT_EQ(facts.bound_identifier(second, answered), IdentifierId::from_usize(101));
    {
      // A compilation started inside this one sees none of them.
      SymbolFacts inner(scoping, nodes);
      // Also notes identifier 1 for the first symbol in the inner facts. The check after the block
      // expects 100 from the outer ones, so a table shared between the two would be noticed.
      none_known(inner);
    }
    EXPECT_EQ(facts.local_identifier(first, component), IdentifierId::from_usize(100));
  }
  // Nor does the next compilation on the thread, which reuses the table.
  SymbolFacts next(scoping, nodes);
  none_known(next);
}

TEST(BuildHir, EveryReferenceToALocalLoadsItsOwnIdentifier) {
  // Parameters, declarations, a hoisted function and captured variables,
  // each referenced several times, also from nested functions; `l` and `x`
  // are declared again inside, so that a name stands for two symbols.
  const std::string source =
      "function C(p, x) { let l = p; const c = l + p + x; "
      "function f() { const x = c; return l + c + p + x; } "
      "const g = () => { const l = x; return f() + l + c + l; }; "
      "l = c + p; return g() + f() + l + c + p + x; }";
  Lowering fx(source);
  std::map<uint32_t, std::string> named;  // identifier -> the text it was loaded at
  size_t loads = 0;
  auto check = [&](const HIRFunction& f) {
    for (const Instruction& instruction : f.instructions) {
      const Place* place = nullptr;
      OptSpan loc;
      if (const auto* load = std::get_if<LoadLocal>(&instruction.value)) {
        place = &load->place;
        loc = load->loc;
      } else if (const auto* context = std::get_if<LoadContext>(&instruction.value)) {
        place = &context->place;
        loc = context->loc;
      }
      if (place == nullptr || !loc) continue;
      const std::string text = source.substr(loc->start, loc->end - loc->start);
      const Identifier& identifier = fx.env.tables.identifiers[place->identifier];
      // Loads of temporaries are left out, as they have no source name to compare with.
      if (!identifier.name) continue;
      ++loads;
      // A reference loads an identifier of its own name, and each identifier
      // serves one name.
      EXPECT_EQ(identifier.name->value.substr(0, text.size()), text) << text;
      // `emplace` keeps the text stored first, so a later load of the same identifier under
      // another name fails the comparison that follows.
      const auto [it, added] = named.emplace(place->identifier.raw(), text);
      EXPECT_EQ(it->second, text);
    }
  };
  check(*fx.function);
  // The table is flat and holds the nested functions of each depth, so no recursion is needed.
  for (const HIRFunction& nested : fx.env.tables.functions) check(nested);
  // Guards against an empty pass: the checks inside `check` say nothing if no load is found.
  EXPECT_GE(loads, 20u);
  // The two `l`s and the two `x`s are told apart: seven variables in all.
  std::set<std::string> texts;
  for (const auto& [identifier, text] : named) texts.insert(text);
  EXPECT_EQ(texts, (std::set<std::string>{"c", "f", "g", "l", "p", "x"}));
  // `c`, `f`, `g` and `p` stand for one variable each, `l` and `x` for two each, which makes eight
  // identifiers behind six names.
  EXPECT_EQ(named.size(), 8u);
}

TEST(BuildHir, LocalStoreTargets) {
  QueryFixture fx("let top; const C = (a) => [a, top, g];");
  std::string answers;
  for (const auto& element : fx.elements()) {
    const auto* id = element.to_expression().as_identifier_reference();
    Lowered<bool> local = is_local_store_target(fx.builder, false, *id);
    // Only the parameter `a` is bound in the compiled function. `top` belongs to the program and
    // `g` is declared nowhere, so neither can be a local store. With `skip` set, the answer is
    // false even for `a`.
    answers += std::get<bool>(local) ? '1' : '0';
    EXPECT_FALSE(std::get<bool>(is_local_store_target(fx.builder, true, *id)));
  }
  EXPECT_EQ(answers, "100");
}

TEST(BuildHir, ReferencesToEnclosingScopes) {
  QueryFixture fx("function outer(x) { const C = (a) => [a, x, g]; }");
  const FunctionSyntax arrow = fx.function_node(1);
  const auto& elements =
      arrow.arrow->body.to_expression().as_array_expression()->elements;
  // The chain begins at the parent of the arrow's scope and, as no stop scope is given, runs up to
  // the program. The arrow's own scope is not part of it, so its parameter `a` does not count, `x`
  // of `outer` does, and `g` has no declaration to be found in any scope.
  const OrderedSet<ScopeId> chain =
      collect_scope_chain(fx.parsed->scoping(), arrow.arrow->scope_id, ScopeId::none(),
                          *fx.parsed->arena);
  std::string found;
  for (const auto& element : elements) {
    found += references_enclosing_scopes(element.to_expression(), chain, fx.parsed->scoping())
                 ? '1'
                 : '0';
  }
  EXPECT_EQ(found, "010");
}

}  // namespace
}  // namespace nuv::vavuv
