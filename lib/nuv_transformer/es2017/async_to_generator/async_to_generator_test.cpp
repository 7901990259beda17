// The async lowering's own rules: names taken from property keys, where the
// generator's binding of a block function goes, what re-parented scopes
// keep, where method parameters end up, and the internal errors of trees
// that parsed input never gives.

#include "nuv_transformer/es2017/async_to_generator/async_to_generator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_transformer/es2018/async_generator_functions/async_generator_functions.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_transformer/transformer.h"

namespace nuv::transformer {
namespace {

using semantic::Scoping;

// Each row fixes one rule for turning a key into an identifier. A dash is dropped and the letter
// after it goes to upper case, while a space turns into an underscore, so "a--b c" gives "aB_c".
// Characters that can't start a name are dropped at the front without raising what follows: "-new"
// is cut to "new", not "New". The reserved word check comes after that cleaning, which is why
// "-new" and "if-" still get their underscore. A digit is lost only at the start ("1st" against
// "x-1y"), and a key with nothing left becomes "_".
TEST(AsyncToGeneratorTest, KeyNamesBecomeIdentifiers) {
  struct Case {
    const char* key;
    const char* name;
  };
  const Case cases[] = {
      {"foo", "foo"},
      {"foo-bar", "fooBar"},
      {"my key", "my_key"},
      {"class", "_class"},
      {"1st", "st"},
      {"", "_"},
      {"-", "_"},
      {"a--b c", "aB_c"},
      {"x-1y", "x1y"},
      {"if-", "_if"},
      {"-new", "_new"},
      {"é-é", "éé"},
      {"$-a", "$A"},
      {"a\xE2\x80\x8C"
       "b",
       "a\xE2\x80\x8C"
       "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsyncToGenerator::identifier_from_key(c.key), c.name) << c.key;
  }
}

// The whole transform with the async lowerings on, keeping the tables.
struct Lowered {
  // Declared first, so it is destroyed last and outlives the other members. Held by pointer, so
  // its address stays the same when a Lowered is moved.
  std::unique_ptr<Allocator> arena = std::make_unique<Allocator>();
  // On the heap because moving a short std::string can move its characters, which would break
  // views the parse holds into the source.
  std::unique_ptr<std::string> text;
  ast::Program* program = nullptr;
  Scoping scoping;
  std::string code;
  // The scope of the first statement's function before the transform.
  ScopeId first_function_scope;
};

// The file extension in `path` picks the source type, so the same text can be lowered as
// JavaScript or as TypeScript. The source needs at least one statement, since the first one is
// read without a check.
Lowered lower(std::string_view source, std::string_view path) {
  Lowered out;
  out.text = std::make_unique<std::string>(source);
  const SourceType type = SourceType::from_path(path).value();
  parser::ParserReturn parsed =
      parser::parse_source(*out.arena, *out.text, type, parser::ParseOptions{});
  out.program = parsed.program;
  semantic::SemanticBuilderReturn built = semantic::SemanticBuilder::new_().build(*parsed.program);
  // Must be read before the transform: afterwards the helper's `require` can stand first, and the
  // function node may carry another scope. For a source that starts with anything but a function
  // declaration the field keeps its default id.
  if (const ast::Function* function = out.program->body[0].as_function_declaration()) {
    out.first_function_scope = function->scope_id;
  }
  TransformerOptions options;
  // Both switches are on so that one helper serves plain async functions and async generators
  // alike.
  options.env.async_to_generator = true;
  options.env.async_generator_functions = true;
  TransformerReturn result =
      Transformer::new_(*out.arena, path, options)
          .build_with_scoping(std::move(built.semantic).into_scoping(), *parsed.program);
  // An ASSERT can't be used in a function that returns a value, so a failed transform is reported
  // here and the run goes on to print the tree.
  EXPECT_TRUE(result.errors.empty()) << source;
  // The tables were moved into the transform, so the updated ones have to be taken back for later
  // lookups by scope and symbol id.
  out.scoping = std::move(result.scoping);
  out.code = testing::print(*out.program);
  return out;
}

// The symbol of that name (the first one made); none is an internal error.
SymbolId symbol_named(const Scoping& scoping, std::string_view name) {
  const auto names = scoping.symbol_names();
  // A symbol's position in the name list is its id, so the index converts directly. When several
  // scopes bind the same name, the lowest id wins.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].as_str() == name) return SymbolId::from_usize(i);
  }
  throw std::runtime_error("no symbol " + std::string(name));
}

TEST(AsyncToGeneratorTest, ASloppyBlockFunctionsGeneratorIsBoundInTheFunctionScope) {
  struct Case {
    const char* path;
    bool hoisted;
  };
  const Case cases[] = {{"a.js", true}, {"a.ts", false}};
  for (const Case& c : cases) {
    Lowered lowered = lower("{ async function f() {} }", c.path);
    const Scoping& scoping = lowered.scoping;
    // The helper's `require` comes first.
    const ScopeId block = lowered.program->body[1].as_block_statement()->scope_id;
    // In the sloppy script a function in a block is also visible in the enclosing function scope,
    // here the root, and the generator's `_f` has to sit beside `f`. The TypeScript source keeps
    // both in the block.
    const ScopeId expected = c.hoisted ? Scoping::root_scope_id() : block;
    EXPECT_EQ(scoping.symbol_scope_id(symbol_named(scoping, "_f")), expected) << c.path;
    EXPECT_EQ(scoping.symbol_scope_id(symbol_named(scoping, "f")), expected) << c.path;
    // The symbol's recorded scope and the scope's binding table are separate records, and a
    // rewrite has to keep them in agreement.
    EXPECT_EQ(scoping.scope_has_binding(expected, Ident("_f")), true) << c.path;
  }
  // A name the function scope binds already stays in the block.
  Lowered lowered = lower("function o() { var f; { async function f() {} } }", "a.js");
  const ScopeId outer = lowered.program->body[1].as_function_declaration()->scope_id;
  EXPECT_EQ(lowered.scoping.symbol_scope_id(symbol_named(lowered.scoping, "_f")), outer);
  // Asks the scope itself, because `f` may name two symbols here and symbol_named would return
  // just the first.
  EXPECT_NE(lowered.scoping.get_binding(outer, Ident("f")), SymbolId());
}

TEST(AsyncToGeneratorTest, TheNewParentOfADirectEvalScopeIsMarked) {
  for (const char* source :
       {"async function f() { eval('x'); }", "async function* f() { eval('x'); }"}) {
    Lowered lowered = lower(source, "a.js");
    // The generator keeps the scope id the async function had, so the id saved before the
    // transform still finds it.
    const ScopeId generator = lowered.first_function_scope;
    const ScopeId parent = lowered.scoping.scope_parent_id(generator);
    // A parent other than the root shows that a new scope was put between the two. Code run by
    // `eval` can reach names in that scope, so it needs the mark as well.
    EXPECT_NE(parent, Scoping::root_scope_id()) << source;
    EXPECT_TRUE(intersects(lowered.scoping.scope_flags(parent), ScopeFlags::DirectEval)) << source;
  }
  // The counterpart: an ordinary call must not leave the mark on the new parent.
  Lowered plain = lower("async function f() { g('x'); }", "a.js");
  EXPECT_FALSE(intersects(
      plain.scoping.scope_flags(plain.scoping.scope_parent_id(plain.first_function_scope)),
      ScopeFlags::DirectEval));
}

// In an async method, an error thrown by a default value must reject the promise instead of
// escaping from the call. `g()` may throw, so `a` moves into the generator that the helper runs.
// Evaluating `1` or creating an arrow can't throw, so `b` and `c` stay on the method.
TEST(AsyncToGeneratorTest, MethodParametersMoveOnlyWithANonSimpleDefault) {
  Lowered lowered =
      lower("class A { async m(a = g()) { return a; } async n(b = 1, c = () => b) { return c; } }",
            "a.js");
  EXPECT_NE(lowered.code.find("m() {\n\t\treturn _asyncToGenerator(function* (a = g()) {"),
            std::string::npos)
      << lowered.code;
  EXPECT_NE(lowered.code.find("n(b = 1, c = () => b) {\n\t\treturn _asyncToGenerator(function* "
                              "() {"),
            std::string::npos)
      << lowered.code;
  const ast::ClassBody& body = *lowered.program->body[1].as_class_declaration()->body;
  const ast::Function& m = *body.body[0].as_method_definition()->value;
  const ast::Function& n = *body.body[1].as_method_definition()->value;
  const Scoping& scoping = lowered.scoping;
  // `a` stays with the generator, below the method's new scope; `b` and `c`
  // move to the method's scope, which the arrow in `c`'s default now hangs
  // under.
  const ScopeId a_scope = scoping.symbol_scope_id(symbol_named(scoping, "a"));
  EXPECT_NE(a_scope, m.scope_id);
  EXPECT_EQ(scoping.scope_parent_id(a_scope), m.scope_id);
  EXPECT_EQ(scoping.symbol_scope_id(symbol_named(scoping, "b")), n.scope_id);
  EXPECT_EQ(scoping.symbol_scope_id(symbol_named(scoping, "c")), n.scope_id);
  const ast::ArrowFunctionExpression* arrow =
      n.params->items[1].initializer->as_arrow_function_expression();
  // Stops the test on null, since the next line dereferences the arrow.
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(scoping.scope_parent_id(arrow->scope_id), n.scope_id);
}

TEST(AsyncToGeneratorTest, NameFlagsFollowTheRewrittenFunctions) {
  Lowered lowered = lower("async function f() {} const e = async function g() {};", "a.js");
  const Scoping& scoping = lowered.scoping;
  const SymbolFlags async_mark = SymbolFlags::AsyncOrGenerator;
  // The declaration is plain now; the inner function of the wrapper is a
  // declaration with exactly the function flag.
  EXPECT_FALSE(intersects(scoping.symbol_flags(symbol_named(scoping, "f")), async_mark));
  EXPECT_EQ(scoping.symbol_flags(symbol_named(scoping, "g")), SymbolFlags::Function);
  EXPECT_EQ(scoping.symbol_flags(symbol_named(scoping, "_f")), SymbolFlags::Function);
}

// --- Trees that parsed input never gives.

void expect_internal_error(const char* expected, const std::function<void()>& fn) {
  // Catches InternalError alone; another exception type leaves this function and fails the test.
  // The message must match exactly, so an error raised by a different check doesn't pass for the
  // expected one.
  try {
    fn();
    ADD_FAILURE() << "no internal error: " << expected;
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), expected);
  }
}

TEST(AsyncToGeneratorTest, BrokenTreesAreInternalErrors) {
  const AsyncToGenerator lowering(Helper::AsyncToGenerator, false);
  {
    // Each block parses a tree of its own, because the case damages it and may leave it half
    // rewritten.
    testing::TransformFixture fixture("async function f() {}");
    ast::Function& function = *fixture.program().body[0].as_function_declaration();
    function.body = nullptr;
    expect_internal_error("an async function to lower has no body",
                          [&] { lowering.transform_statement(function, fixture.ctx); });
  }
  {
    testing::TransformFixture fixture("async function f() {}");
    ast::Function& function = *fixture.program().body[0].as_function_declaration();
    // A default ScopeId stands for no scope. The body is still there, so the missing scope is what
    // gets reported.
    function.scope_id = ScopeId();
    expect_internal_error("an async function to lower has no scope",
                          [&] { lowering.transform_statement(function, fixture.ctx); });
  }
  {
    // The parentheses make this an expression instead of a declaration, and they remain in the
    // tree as a node that has to be unwrapped to reach the function.
    testing::TransformFixture fixture("(async function f() {})");
    ast::Expression& slot = fixture.program().body[0].as_expression_statement()->expression;
    ast::Function& function =
        *slot.as_parenthesized_expression()->expression.as_function_expression();
    // The name itself stays; only its link to the symbol table is cut, which sets this apart from
    // a nameless function.
    function.id->symbol_id = SymbolId();
    expect_internal_error("a function name to lower has no symbol",
                          [&] { lowering.wrap_function_expression(function, fixture.ctx); });
  }
  {
    testing::TransformFixture fixture("async function* g() { yield* x; }");
    ast::Function& function = *fixture.program().body[0].as_function_declaration();
    ast::Expression& yield = function.body->statements[0].as_expression_statement()->expression;
    // Confirms that the slot really holds a yield before the call; with another expression in it,
    // the expected error would say nothing about `yield*`.
    ASSERT_NE(yield.as_yield_expression(), nullptr);
    // Outside every function body: no ancestry entry says where it stands.
    expect_internal_error("a yield* stands outside every function body", [&] {
      // Both pointers are null in an empty EnclosingFunction, although the expression does sit
      // inside `g` in the tree. The error therefore depends on the passed value.
      AsyncGeneratorFunctions().transform_expression(yield, EnclosingFunction{}, fixture.ctx);
    });
  }
}

}  // namespace
}  // namespace nuv::transformer
