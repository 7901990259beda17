// The one nesting policy across the walks of a call: the parser, the
// semantic walk and the printer each report "nesting too deep" past the
// shared budget, and a thousand levels of every construct parse, analyse and
// print back, all on a 1 MiB worker stack.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_allocator/nesting/run_on_stack.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {
namespace {

// Serves as a nesting depth that each walk must refuse, and in the flat-chain test as a link count
// that must pass without any diagnostic.
constexpr int kTooDeep = 100000;

// Reserves the exact final size and then appends `times` copies; zero copies give an empty string.
// `times` must not be negative, because it is converted to `size_t` for the reserve.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  out.reserve(piece.size() * size_t(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Looks for single letters anywhere in `name`: a 't' selects TypeScript and an 'x' selects JSX, so
// ".jsx" gives only the JSX variant while ".tsx" would give both. Callers drop the first character
// of the file name before calling. A longer name with a stray 't' or 'x' in its stem would change
// the result.
SourceType source_type_of(std::string_view name) {
  SourceType type;
  if (name.find('t') != std::string_view::npos) type.language = Language::TypeScript;
  if (name.find('x') != std::string_view::npos) type.variant = LanguageVariant::Jsx;
  return type;
}

// Reduces diagnostics to their texts, so that comparing two vectors checks the number and order of
// the reports as well as the wording. An empty vector stands for no diagnostic.
std::vector<std::string> messages(const std::vector<NuvDiagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const NuvDiagnostic& d : diagnostics) out.emplace_back(d.message());
  return out;
}

// Holds exactly one entry, so a walk that reported once per refused subtree would fail the
// comparison just as a silent one would.
const std::vector<std::string> kTooDeepMessages = {std::string(kNestingTooDeep)};

// A tree nested `depth` levels, built by hand: deeper than the parser allows.
using Deepen = ast::Expression (*)(Allocator&, ast::Expression);

// Adds one level around `e`. The wrapper stores `e` as its child without walking it, so the cost
// of a level does not grow with the depth already built.
ast::Expression wrap_in_parentheses(Allocator& arena, ast::Expression e) {
  ast::ParenthesizedExpression* node = ast::alloc_node(arena, ast::ParenthesizedExpression());
  node->expression = e;
  return ast::Expression::from_parenthesized_expression(node);
}

ast::Expression wrap_in_array(Allocator& arena, ast::Expression e) {
  ast::ArrayExpression* node = ast::alloc_node(arena, ast::ArrayExpression());
  // Rebuilds the expression as an array element from its tag and address. This relies on the
  // element type using the same tags for its expression variants.
  node->elements = ArenaVec<ast::ArrayExpressionElement>::from_iter_in(
      std::initializer_list<ast::ArrayExpressionElement>{
          ast::ArrayExpressionElement::from_raw_parts(e.tag(), e.address())},
      arena);
  return ast::Expression::from_array_expression(node);
}

ast::Expression identifier(Allocator& arena, const char* name) {
  ast::IdentifierReference* id = ast::alloc_node(arena, ast::IdentifierReference());
  id->name = Ident(name);
  return ast::Expression::from_identifier_reference(id);
}

// Nests through the alternate, the shape that the text `a ? b : a ? b : c` has. The test and the
// consequent are new leaves at each level, so depth grows on one side only.
ast::Expression wrap_in_conditional(Allocator& arena, ast::Expression e) {
  ast::ConditionalExpression* node = ast::alloc_node(arena, ast::ConditionalExpression());
  node->test = identifier(arena, "a");
  node->consequent = identifier(arena, "b");
  node->alternate = e;
  return ast::Expression::from_conditional_expression(node);
}

ast::Expression wrap_in_jsx_element(Allocator& arena, ast::Expression e) {
  ast::JSXIdentifier* name = ast::alloc_node(arena, ast::JSXIdentifier());
  name->name = "a";
  ast::JSXOpeningElement* opening = ast::alloc_node(arena, ast::JSXOpeningElement());
  opening->name = ast::JSXElementName::from_identifier(name);
  ast::JSXClosingElement* closing = ast::alloc_node(arena, ast::JSXClosingElement());
  // Reusing the opening name keeps the two tags matching.
  closing->name = opening->name;
  ast::JSXElement* node = ast::alloc_node(arena, ast::JSXElement());
  node->opening_element = opening;
  node->closing_element = closing;
  // Only a JSX element is kept as a child. Any other expression, including the empty one that the
  // test passes for the innermost level, gives an element with no children.
  if (ast::JSXElement* inner = e.as_jsx_element()) {
    node->children = ArenaVec<ast::JSXChild>::from_iter_in(
        std::initializer_list<ast::JSXChild>{ast::JSXChild::from_element(inner)}, arena);
  } else {
    node->children = ArenaVec<ast::JSXChild>::new_in(arena);
  }
  return ast::Expression::from_jsx_element(node);
}

TEST(NestingPolicy, EveryWalkReportsPastTheBudgetOnAWorkerStack) {
  const struct {
    const char* name;
    std::string file;
    std::string source;
    Deepen deepen;
    // The printer reads through source parentheses in a loop.
    bool printer_nests = true;
  } cases[] = {
      {"parentheses", "a.js", "x = " + repeat("(", kTooDeep) + "a" + repeat(")", kTooDeep),
       wrap_in_parentheses, false},
      {"brackets", "a.js", "x = " + repeat("[", kTooDeep) + repeat("]", kTooDeep), wrap_in_array},
      {"conditionals", "a.js", "x = " + repeat("a ? b : ", kTooDeep) + "c", wrap_in_conditional},
      {"jsx children", "a.jsx", "x = " + repeat("<a>", kTooDeep) + repeat("</a>", kTooDeep),
       wrap_in_jsx_element},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own run on the small stack, so a walk that recursed without limit would
    // overflow here. The expectations inside are non-fatal: a parser mismatch still lets the other
    // two walks be checked.
    ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
      const SourceType type = source_type_of(c.file.substr(1));
      // The parser, on text.
      Allocator text_arena;
      const parser::ParserReturn parsed = parser::parse_source(text_arena, c.source, type);
      EXPECT_EQ(messages(parsed.errors), kTooDeepMessages) << c.name;

      // The semantic walk and the printer, on a tree built by hand.
      Allocator arena;
      // The JSX wrapper drops a child that is not an element, so its seed is an empty `<a></a>`;
      // the other shapes start from the identifier `c`.
      ast::Expression e = c.deepen == wrap_in_jsx_element ? wrap_in_jsx_element(arena, {})
                                                          : identifier(arena, "c");
      // Builds from the inside out in a loop, so making the tree needs no stack depth of its own.
      // The JSX case ends with 100001 elements, the seed and one per turn.
      for (int i = 0; i < kTooDeep; ++i) e = c.deepen(arena, e);
      ast::ExpressionStatement* statement = ast::alloc_node(arena, ast::ExpressionStatement());
      statement->expression = e;
      ast::Program program;
      program.source_type = type;
      program.body = ArenaVec<ast::Statement>::from_iter_in(
          std::initializer_list<ast::Statement>{ast::Statement::from_expression_statement(statement)},
          arena);
      const SemanticBuilderReturn analysed = SemanticBuilder::new_with_checks().build(program);
      EXPECT_EQ(messages(analysed.errors), kTooDeepMessages) << c.name;
      // The printer gets the same tree that the semantic walk has just refused to finish, so a
      // refusal must leave the program printable.
      const codegen::CodegenReturn printed = codegen::Codegen::new_().build(program);
      EXPECT_EQ(messages(printed.errors),
                c.printer_nests ? kTooDeepMessages : std::vector<std::string>{})
          << c.name;
    }));
  }
}

// Parses, analyses and prints `source`, then parses and prints the output
// again: no diagnostic anywhere and the same text twice.
void expect_round_trip(const char* name, std::string_view file, const std::string& source) {
  const SourceType type = source_type_of(file.substr(1));
  std::string printed[2];
  std::string text = source;
  // The first turn prints `source` and the second prints the first turn's output, filling
  // `printed[0]` and then `printed[1]`.
  for (std::string& out : printed) {
    Allocator arena;
    const parser::ParserReturn parsed = parser::parse_source(arena, text, type);
    // A fatal assertion returns from this function only, so a failing construct ends its own case
    // and the caller's loop goes on to the next. It also keeps the later steps from running on a
    // program that did not parse cleanly.
    ASSERT_EQ(messages(parsed.errors), std::vector<std::string>{}) << name;
    const SemanticBuilderReturn analysed = SemanticBuilder::new_with_checks().build(*parsed.program);
    ASSERT_EQ(messages(analysed.errors), std::vector<std::string>{}) << name;
    codegen::CodegenReturn result = codegen::Codegen::new_().build(*parsed.program);
    ASSERT_EQ(messages(result.errors), std::vector<std::string>{}) << name;
    // The text is moved out before the arena of this turn is destroyed, then copied into `text` as
    // the next turn's input.
    out = std::move(result.code);
    text = out;
  }
  // Compares inside EXPECT_TRUE, so a failure shows the two sizes instead of two very long texts.
  // The first output may differ from `source` in layout; only the second must repeat the first.
  EXPECT_TRUE(printed[0] == printed[1]) << name << ": sizes " << printed[0].size() << " and "
                                        << printed[1].size();
}

TEST(NestingPolicy, AThousandLevelsOfEveryConstructRoundTripOnAWorkerStack) {
  constexpr int kLevels = 1000;
  const struct {
    const char* name;
    const char* file;
    // A source is prefix, 1000 times open, middle, 1000 times close, suffix. With two levels the
    // type arguments case would read `type T = A<A<B>>;`, where the closing brackets run together
    // and the parser has to take them one at a time.
    std::string prefix, open, middle, close, suffix;
  } cases[] = {
      {"parentheses", "a.js", "x = ", "(", "a", ")", ";"},
      {"brackets", "a.js", "x = ", "[", "a", "]", ";"},
      {"objects", "a.js", "x = ", "{a: ", "1", "}", ";"},
      {"conditionals", "a.js", "x = ", "a ? b : ", "c", "", ";"},
      {"arrow bodies", "a.js", "f = ", "(a) => ", "a", "", ";"},
      {"arrow block bodies", "a.js", "f = ", "() => {", "", "};", ""},
      {"functions", "a.js", "", "function f() {", "", "}", ""},
      {"blocks", "a.js", "", "{", "", "}", ""},
      {"ifs", "a.js", "", "if (a) ", "b;", "", ""},
      {"jsx children", "a.jsx", "x = ", "<a>", "", "</a>", ";"},
      {"jsx containers", "a.jsx", "x = ", "<a>{", "b", "}</a>", ";"},
      {"templates", "a.js", "x = ", "`${", "a", "}`", ";"},
      {"type arguments", "a.ts", "type T = ", "A<", "B", ">", ";"},
      {"type arguments in calls", "a.ts", "x = ", "f<", "A", ">(b)", ";"},
      {"object types", "a.ts", "type T = ", "{ a: ", "B", " }", ";"},
      {"union types", "a.ts", "type T = ", "(a | ", "b", ")", ";"},
      {"function types", "a.ts", "type T = ", "() => ", "A", "", ";"},
      {"class bodies", "a.js", "", "class A { m() { ", "", " } }", ""},
  };
  ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
    for (const auto& c : cases) {
      expect_round_trip(c.name, c.file,
                        c.prefix + repeat(c.open, kLevels) + c.middle + repeat(c.close, kLevels) +
                            c.suffix);
    }
  }));
}

TEST(NestingPolicy, FlatChainsOfAnyLengthRoundTripOnAWorkerStack) {
  const struct {
    const char* name;
    const char* file;
    // A source is first, 100000 times link, last: with two links the sequence case would read `x =
    // (a, a, a);`. The comparisons use TypeScript, where `<` could also begin type arguments.
    std::string first, link, last;
  } chains[] = {
      {"comparisons", "a.ts", "x = a", " < a", ";"},
      {"additions", "a.js", "x = a", " + a", ";"},
      {"members", "a.js", "x = a", ".b", ";"},
      {"optional members", "a.js", "x = a", "?.b", ";"},
      {"calls", "a.js", "x = f", "()", ";"},
      {"else ifs", "a.js", "if (a) b;", " else if (a) b;", ""},
      {"sequences", "a.js", "x = (a", ", a", ");"},
      {"arguments", "a.js", "f(a", ", a", ");"},
      {"qualified types", "a.ts", "type T = a", ".b", ";"},
  };
  ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
    for (const auto& c : chains) {
      expect_round_trip(c.name, c.file, c.first + repeat(c.link, kTooDeep) + c.last);
    }
  }));
}

}  // namespace
}  // namespace nuv::semantic
