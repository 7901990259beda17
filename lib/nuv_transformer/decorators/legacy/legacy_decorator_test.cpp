// The internal errors of the legacy-decorator entries handed a tree that the
// parser and the semantic analysis never produce.

#include "nuv_transformer/decorators/legacy/legacy_decorator.h"

#include <gtest/gtest.h>

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/testing/transform_fixture.h"

namespace nuv::transformer {
namespace {

// FAIL returns from this function at once, so a run that throws nothing is reported there. Only
// InternalError is caught, and its message has to match in full.
void expect_internal_error(const auto& run, std::string_view message) {
  try {
    run();
    FAIL() << "no internal error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), message);
  }
}

// No enter_class comes first, so the class exit has no record of its own to take and stops at the
// base entry.
TEST(LegacyDecoratorTest, ClassExitWithoutItsEntry) {
  testing::TransformFixture fixture("@dec class C {}");
  ast::Class& klass = *fixture.program().body[0].as_class_declaration();
  LegacyDecorator lowering(false, nullptr);
  expect_internal_error([&] { lowering.transform_class(klass, fixture.ctx); },
                        "Cannot pop all entries");
  // A new metadata state holds just the base flag in each flag stack, so both pops refuse before
  // they touch the array.
  LegacyDecoratorMetadata metadata(true);
  ArenaVec<ast::ArrayExpressionElement> array(fixture.arena());
  expect_internal_error([&] { metadata.pop_method_calls(array); }, "Cannot pop all entries");
  expect_internal_error([&] { metadata.pop_constructor_call(&array); }, "Cannot pop all entries");
}

TEST(LegacyDecoratorTest, DecoratedClassWithoutSymbol) {
  testing::TransformFixture fixture("@dec class C {}");
  ast::Class& klass = *fixture.program().body[0].as_class_declaration();
  // The rest of the tree stays intact, and enter_class below adds the record, so the exit gets
  // past its pop and fails on the symbol.
  klass.id->symbol_id = SymbolId();
  LegacyDecorator lowering(false, nullptr);
  lowering.enter_class(klass, fixture.ctx);
  expect_internal_error([&] { lowering.transform_class(klass, fixture.ctx); },
                        "class always has a symbol id");
}

TEST(LegacyDecoratorTest, DecoratedElementOutsideAClass) {
  testing::TransformFixture fixture("class C { @dec m() {} }");
  ast::Class& klass = *fixture.program().body[0].as_class_declaration();
  LegacyDecorator lowering(false, nullptr);
  lowering.enter_class(klass, fixture.ctx);
  // The method is taken straight from the class body without a walk down to it, so the context has
  // no class above it.
  ast::MethodDefinition& method = *klass.body->body[0].as_method_definition();
  expect_internal_error(
      [&] { lowering.exit_method_definition(method, fixture.ctx); },
      "internal error: entered unreachable code: The grandparent of a class element is always a "
      "class.");
}

}  // namespace
}  // namespace nuv::transformer
