/*
 * Checks the gathered texts against small parsed programs and against trees built by hand. The
 * parsed cases take the expression of the last statement, so a source can be one bare expression.
 * The hand-built chains are 100000 members deep, where a walk that recursed per level would risk
 * exhausting the call stack. The remaining tests cover generated binding names and the
 * capitalizing of a first character.
 */
#include "nuv_traverse/gather_node_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_semantic/testing/parsed_program.h"
#include "nuv_traverse/traverse_ctx.h"

namespace nuv::traverse {
namespace {

using semantic::testing::build_source;
using semantic::testing::kModule;

SourceType jsx_module() {
  SourceType type = kModule;
  type.variant = LanguageVariant::Jsx;
  return type;
}

// The expression of the program's last statement.
ast::Expression last_expression(const ast::Program& program) {
  const ast::Statement last = program.body.back();
  const auto* statement = last.as_expression_statement();
  EXPECT_NE(statement, nullptr);
  // `EXPECT_NE` records the failure but goes on, so the null case returns an empty expression,
  // which gathers to an empty text.
  return statement == nullptr ? ast::Expression::none() : statement->expression;
}

std::string gathered(const ast::Program& program) {
  GatherBuffer buffer;
  gather_node_parts(last_expression(program), buffer);
  return std::string(buffer.as_str());
}

TEST(GatherNodeParts, PiecesByExpressionKind) {
  // Objects, classes and functions stand in parentheses because a statement starting with `{`,
  // `class` or `function` would parse as something else. The alphabet case is cut after 10 + 1 + 9
  // bytes.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"foo.bar.baz", "foo$bar$baz"},
      {"this.x", "this$x"},
      {"a[b]", "a$b"},
      {"a['key']", "a$key"},
      {"a[0x10]", "a$0x10"},
      {"foo()", "foo"},
      {"new Foo()", "Foo"},
      {"await p", "await$p"},
      {"_private.value", "private$value"},
      {"a._b", "a$_b"},
      {"({ a: 1, ...rest })", "a$rest"},
      {"({ [k]: 1, 'q': 2 })", "k$q"},
      {"import.meta", "import$meta"},
      {"import('x')", "import"},
      {"x = y", "x"},
      {"a.b = y", "a$b"},
      {"[a] = y", ""},
      {"++a.b", "a$b"},
      {"-n", "n"},
      {"a?.b.c", "a$b$c"},
      {"a?.()", "a"},
      {"(class Named {})", "Named"},
      {"(function () {})", ""},
      {"true", "true"},
      {"10n", "10"},
      {"`x${y}`", ""},
      {"[1]", ""},
      {"a + b", ""},
      {"a ? b : c", ""},
      {"___", ""},
      // The limit: 19 bytes, then a "$" and nothing more.
      {"aaaaaaaaaaaaaaaaaaa.b", "aaaaaaaaaaaaaaaaaaa$"},
      // A character that would cross the limit is left out whole.
      {"aaaaaaaaaaaaaaaaaaa\u00e9", "aaaaaaaaaaaaaaaaaaa"},
      {"abcdefghij.klmnopqrstuvwxyz", "abcdefghij$klmnopqrs"},
      {"<Foo.Bar />", "Foo$Bar"},
      {"<this.Bar />", "this$Bar"},
      {"<a.b.c />", "a$b$c"},
      {"<svg:path />", "svg$path"},
      {"<div />", "div"},
      {"<></>", "Fragment"},
  };
  for (const auto& [source, expected] : cases) {
    auto program = build_source(source, jsx_module());
    EXPECT_EQ(gathered(*program->parsed.program), expected) << source;
  }
}

TEST(GatherNodeParts, YieldAndOtherPieces) {
  // `yield` takes an operand only inside a generator, so the statements come from the body of `g`.
  // The second one has no argument and must end without a trailing "$".
  auto program = build_source("function* g() { yield a.b; yield; }", kModule);
  const auto* g = program->parsed.program->body[0].as_function_declaration();
  ASSERT_NE(g, nullptr);
  std::vector<std::string> got;
  for (const ast::Statement& s : g->body->statements) {
    GatherBuffer buffer;
    gather_node_parts(s.as_expression_statement()->expression, buffer);
    got.emplace_back(buffer.as_str());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"yield$a$b", "yield"}));
}

TEST(GatherNodeParts, LongChainsUseNoCallStack) {
  Allocator arena;
  ast::AstBuilder ast(arena);
  ast::Expression chain = ast::Expression::from_identifier_reference(
      ast.alloc_identifier_reference(Span(), Ident("a")));
  for (int i = 0; i < 100000; ++i) {
    ast::StaticMemberExpression member;
    member.object = chain;
    member.property.name = Ident("b");
    chain = ast::Expression::from_static_member_expression(ast::alloc_node(arena, member));
    if (i % 3 == 0) {
      ast::CallExpression call;
      call.callee = chain;
      chain = ast::Expression::from_call_expression(ast::alloc_node(arena, call));
    } else if (i % 3 == 1) {
      chain = ast::Expression::from_await_expression(ast.alloc_await_expression(Span(), chain));
    }
  }
  GatherBuffer buffer;
  gather_node_parts(chain, buffer);
  // The awaits are written as they are met from the outside in, while the "b" pieces wait on the
  // stack: 5 + 1 + 5 + 1 + 5 + 1 bytes leave 2, hence "aw". The walk stops there, long before it
  // reaches `a`.
  EXPECT_EQ(buffer.as_str(), "await$await$await$aw");
}

TEST(GatherNodeParts, LongJsxMemberNamesUseNoCallStack) {
  Allocator arena;
  ast::IdentifierReference root;
  root.name = Ident("Root");
  ast::JSXMemberExpressionObject object =
      ast::JSXMemberExpressionObject::from_identifier_reference(ast::alloc_node(arena, root));
  ast::JSXMemberExpression* member = nullptr;
  for (int i = 0; i < 100000; ++i) {
    ast::JSXMemberExpression next;
    next.object = object;
    next.property.name = "Part";
    member = ast::alloc_node(arena, next);
    object = ast::JSXMemberExpressionObject::from_member_expression(member);
  }
  ast::JSXOpeningElement opening;
  opening.name = ast::JSXElementName::from_member_expression(member);
  ast::JSXElement element;
  element.opening_element = ast::alloc_node(arena, opening);
  GatherBuffer buffer;
  gather_node_parts(ast::Expression::from_jsx_element(ast::alloc_node(arena, element)), buffer);
  // The root is innermost, so all 100000 member steps queue their "Part" before the first byte is
  // written. Then 4 + 1 bytes four times fill the 20, ending on a "$" with no piece after it.
  EXPECT_EQ(buffer.as_str(), "Root$Part$Part$Part$");
}

TEST(GenerateUidBasedOnNode, NamesAndBindings) {
  // A leading "_" is put before the gathered text. `a + b` gathers nothing and falls back to
  // "ref", and the "-" in `b-c` is dropped with the next letter raised.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"foo.bar", "_foo$bar"},
      {"a + b", "_ref"},
      {"a['b-c']", "_a$bC"},
      {"this", "_this"},
  };
  for (const auto& [source, expected] : cases) {
    auto program = build_source(source, kModule);
    struct NoState {
    } state;
    // The scoping tables are moved out of `program`, while the tree and the arena stay there and
    // must outlive `ctx`.
    TraverseCtx<NoState> ctx(&state, std::move(program->built.semantic).into_scoping(),
                             *program->arena);
    const ScopeId root = semantic::Scoping::root_scope_id();
    const BoundIdentifier binding = ctx.generate_uid_in_current_hoist_scope_based_on_node(
        last_expression(*program->parsed.program));
    EXPECT_EQ(binding.name.as_str(), expected) << source;
    const semantic::Scoping& scoping = ctx.scoping.scoping();
    // The name must also be registered, not merely returned: looking it up in the root scope finds
    // the same symbol.
    EXPECT_EQ(scoping.get_binding(root, binding.name), binding.symbol_id);
    EXPECT_EQ(scoping.symbol_flags(binding.symbol_id), SymbolFlags::FunctionScopedVariable);
  }
}

TEST(PushCapitalized, FirstCharacterInUpperCase) {
  // One character may become two: "ß" gives "SS", and U+0149 gives U+02BC and "N". Digits and "_"
  // have no upper case and pass through.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"foo", "Foo"},
      {"Foo", "Foo"},
      {"", ""},
      {"1a", "1a"},
      {"_x", "_x"},
      {"\u00dfx", "SSx"},
      {"\u00e9t\u00e9", "\u00c9t\u00e9"},
      {"\u0149n", "\u02bcNn"},
  };
  for (const auto& [text, expected] : cases) {
    // Starting from "get" shows that the text is appended, and that an empty one changes nothing.
    std::string out = "get";
    push_capitalized(text, out);
    EXPECT_EQ(out, std::string("get") + expected) << text;
  }
}

}  // namespace
}  // namespace nuv::traverse
