// The class transform: the fixed internal errors, each reached through a
// hand-built state; the private-name lookups; output of deep and wide
// classes; and the symbol bits of moved private methods.

#include "nuv_transformer/es2022/class_properties/class_properties.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/testing/lowering_walk.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using testing::lower;
using testing::TransformFixture;

// Static blocks are lowered as well, which HundredThousandStaticBlocks relies on when it expects
// no `static` in the output; `loose` defaults to the helper-call form of fields.
TransformerOptions class_options(bool loose = false) {
  TransformerOptions options;
  options.env.class_properties = loose;
  options.env.class_static_block = true;
  return options;
}

// A run that throws nothing yields a fixed text instead of an empty one, so a failed comparison
// shows that the error was missing. Exceptions of other types pass through to the test framework.
std::string internal_error_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const InternalError& error) {
    return std::string(error.message());
  }
  return "no internal error";
}

// The class of `x = class ...;` or of the first statement.
ast::Class& first_class(TransformFixture& f) {
  // The accessor results are dereferenced unchecked, so the source must start with a class
  // declaration or with an assignment whose right side is a class.
  ast::Statement statement = f.program().body[0];
  if (ast::Class* klass = statement.as_class_declaration()) return *klass;
  return *statement.as_expression_statement()
              ->expression.as_assignment_expression()
              ->right.as_class_expression();
}

// Does by hand what the traversal would do around a class body: the class is the top ancestor and
// its scope the current one while `enter_class_body` runs, then both are put back. The transform
// is left inside the class, so a test can alter `current_class()` before it calls an exit method
// itself.
void enter(ClassProperties& transform, ast::Class& klass, TransformFixture& f) {
  f.ctx.ancestry.push_stack(traverse::AncestorType::ClassBody, &klass);
  f.ctx.scoping.set_current_scope_id(klass.scope_id);
  transform.enter_class_body(klass, f.ctx);
  f.ctx.ancestry.pop_stack();
  f.ctx.scoping.set_current_scope_id(semantic::Scoping::root_scope_id());
}

TEST(ClassPropertiesErrors, ExitWithoutEntryPopsThePlaceholder) {
  TransformFixture f("x = class {};");
  // No `enter` comes first, so the exit finds no entry of its own to take off the class stack.
  ClassProperties transform(false, true, false);
  ast::Expression& slot =
      f.program().body[0].as_expression_statement()->expression.as_assignment_expression()->right;
  EXPECT_EQ(internal_error_of([&] { transform.exit_class_expression(slot, f.ctx); }),
            "Cannot pop all entries");
}

TEST(ClassPropertiesErrors, DeclarationWithTempNeedsItsName) {
  TransformFixture f("class A { x = 1; }");
  ClassProperties transform(false, true, false);
  ast::Class& klass = first_class(f);
  enter(transform, klass, f);
  ClassBindings& bindings = transform.current_class().bindings;
  // A temp together with a missing name is set up by hand after a normal entry, because the exit
  // has to meet exactly this pair to reach the check.
  bindings.temp = f.ctx.generate_binding(Ident("_A"), semantic::Scoping::root_scope_id(),
                                         SymbolFlags::FunctionScopedVariable);
  bindings.name.reset();
  EXPECT_EQ(internal_error_of([&] { transform.exit_class_declaration(klass, f.ctx); }),
            "class declaration with a temp always has a name binding");
}

TEST(ClassPropertiesErrors, VarModeFunctionsMustBeNamedDeclarations) {
  // With `named` false the queued statement is the program's own expression statement, which is no
  // function declaration and hits the unreachable branch. With `named` true it is a function
  // declaration that was given no id, so the next check fails instead.
  for (const bool named : {false, true}) {
    TransformFixture f("x = class { y = 1; };");
    ClassProperties transform(false, true, false);
    ast::Class& klass = first_class(f);
    enter(transform, klass, f);
    transform.current_class().private_methods_as_vars = true;
    std::string expected;
    if (named) {
      ast::Function function;
      function.type = ast::FunctionType::FunctionDeclaration;
      transform.post_class_stmts.push_back(
          ast::Statement::from_function_declaration(ast::alloc_node(f.arena(), function)));
      expected = "private method binding always has an id";
    } else {
      transform.post_class_stmts.push_back(f.program().body[0]);
      expected =
          "internal error: entered unreachable code: class expression private methods are always "
          "function declarations";
    }
    ast::Expression& slot = f.program()
                                .body[0]
                                .as_expression_statement()
                                ->expression.as_assignment_expression()
                                ->right;
    EXPECT_EQ(internal_error_of([&] { transform.exit_class_expression(slot, f.ctx); }), expected);
  }
}

TEST(ClassPropertiesErrors, LoosePrivateFieldOfAnotherClass) {
  TransformFixture f("class A { #x = 1; }");
  ClassProperties transform(true, true, false);
  // The class is never entered and these details are default-built, so `x` was not recorded in
  // them and the lookup by key fails.
  ClassDetails details;
  ast::PropertyDefinition field;
  EXPECT_EQ(internal_error_of([&] {
              transform.build_loose_private_field_definition(
                  details, field, Ident("x"), ast::Expression(), ast::Expression(), Span(), f.ctx);
            }),
            "no entry found for key");
}

TEST(ClassPropertiesLookups, GetSetPairsFieldsAndMisses) {
  // The setter stands before the getter, so the expected `_get_v` and `_set_v` show that bindings
  // go by kind and not by source order.
  TransformFixture f("class A { set #v(x) {} get #v() {} #m() {} #f = 1; }");
  ClassProperties transform(false, true, false);
  enter(transform, first_class(f), f);
  const auto read = transform.lookup_private_name(Ident("v"));
  const auto write = transform.lookup_private_name_for_set(Ident("v"));
  ASSERT_TRUE(read.has_value() && write.has_value());
  EXPECT_EQ(read->binding.name.as_str(), "_get_v");
  EXPECT_EQ(write->binding.name.as_str(), "_set_v");
  EXPECT_TRUE(read->is_accessor && read->is_method);
  // A method is a known name that cannot be written: the lookup for writing returns empty, where
  // an undeclared name such as `nope` raises an error.
  EXPECT_FALSE(transform.lookup_private_name_for_set(Ident("m")).has_value());
  const ResolvedPrivateNamePair pair = transform.lookup_private_name_get_set(Ident("f"));
  // A field has a single binding, which serves both reads and writes.
  EXPECT_EQ(pair.get_binding->symbol_id, pair.set_binding->symbol_id);
  // Four members give three names, since the getter and setter of `#v` share one entry.
  EXPECT_EQ(transform.private_name_count(), 3u);
  EXPECT_EQ(internal_error_of([&] { transform.lookup_private_name(Ident("nope")); }),
            "internal error: entered unreachable code");
}

TEST(ClassPropertiesLookups, SetterAloneHasNoReadBinding) {
  TransformFixture f("class A { set #v(x) {} }");
  ClassProperties transform(false, true, false);
  enter(transform, first_class(f), f);
  // The name is declared, so this is an empty result and not the internal error of an undeclared
  // name.
  EXPECT_FALSE(transform.lookup_private_name(Ident("v")).has_value());
  EXPECT_TRUE(transform.lookup_private_name_for_set(Ident("v")).has_value());
}

TEST(ClassPropertiesOutput, PrivateMethodSymbolBits) {
  testing::Lowered out =
      lower("class A { async #a() {} *#g() {} #m() {} }", class_options());
  const semantic::Scoping& scoping = out.scoping;
  for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    const std::string_view name = scoping.symbol_name(symbol).as_str();
    if (name != "_a" && name != "_g" && name != "_m") continue;
    const SymbolFlags flags = scoping.symbol_flags(symbol);
    EXPECT_EQ(flags & SymbolFlags::FunctionExpressionName, SymbolFlags::None) << name;
    // The bit must survive the move for `_a` (async) and `_g` (generator) and stay clear for the
    // plain `_m`.
    EXPECT_EQ((flags & SymbolFlags::AsyncOrGenerator) != SymbolFlags::None, name != "_m") << name;
  }
}

// Wide classes lower in time linear in the class.
TEST(ClassPropertiesOutput, HundredThousandFields) {
  std::string source = "class A { ";
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(i);
    // For i = 7 this appends `x7 = 7; `.
    source.append("x").append(n).append(" = ").append(n).append("; ");
  }
  source += "static s = 1; }";
  const auto started = std::chrono::steady_clock::now();
  testing::Lowered out = lower(source, class_options());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // Finding the last field shows that the whole list was lowered, not just its start.
  EXPECT_NE(out.code.find("_defineProperty(this, \"x99999\", 99999);"), std::string::npos);
  // The cast drops fractions, so 9.9 seconds counts as 9 and passes, while 10.0 fails.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 10);
}

TEST(ClassPropertiesOutput, HundredThousandStaticBlocks) {
  std::string source = "class A { ";
  for (int i = 0; i < 100000; ++i) source += "static { f(this); } ";
  source += "}";
  const auto started = std::chrono::steady_clock::now();
  testing::Lowered out = lower(source, class_options());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // The word occurs in the source just as the opening of blocks, so a single block left in the
  // class would be found here.
  EXPECT_EQ(out.code.find("static"), std::string::npos);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 10);
}

}  // namespace
}  // namespace nuv::transformer
