/*
 * Checks helper loading and the placement of registered imports by running both on small parsed
 * programs and comparing the printed result. A test queues work through HelperLoader::load or the
 * stores in the transform state, then calls insert_module_imports once, as the program exit would.
 * Besides the text, the tests look at symbols and references, because a program can print
 * correctly while its scoping data is out of step.
 */
#include "nuv_transformer/common/helper_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/testing/transform_fixture.h"

namespace nuv::transformer {
namespace {

using testing::kModule;
using testing::kScript;
using testing::kTsScript;
using testing::TransformFixture;

// Loads the helper into a new expression statement at the end of the
// program.
ast::Expression load_into_program(TransformFixture& f, Helper helper) {
  // Loading comes first because it only returns an expression; without the statement built below,
  // nothing in the body would show the reference when the program is printed.
  const ast::Expression loaded = HelperLoader::load(helper, f.ctx);
  ast::ExpressionStatement s;
  s.expression = loaded;
  f.program().body.push(ast::Statement::from_expression_statement(ast::alloc_node(f.arena(), s)));
  return loaded;
}

// The enum values follow the order of helpers.def, so the checks at 10 and 28 notice an entry
// added, removed or moved ahead of them. With 29 helpers the last index is 28.
TEST(HelperTable, TwentyNineHelpersInOrder) {
  EXPECT_EQ(kHelperCount, 29u);
  EXPECT_EQ(helper_name(Helper::AwaitAsyncGenerator), "awaitAsyncGenerator");
  EXPECT_EQ(helper_name(Helper::DefineProperty), "defineProperty");
  EXPECT_EQ(size_t(Helper::DefineProperty), 10u);
  EXPECT_EQ(helper_name(Helper::CheckInRHS), "checkInRHS");
  EXPECT_EQ(size_t(Helper::TaggedTemplateLiteral), 28u);
  EXPECT_EQ(helper_name(Helper::TaggedTemplateLiteral), "taggedTemplateLiteral");
}

TEST(HelperLoader, ModuleImportsEachHelperOnce) {
  TransformFixture f("import x from \"x\";\nx();", kModule);
  const ast::Expression first = load_into_program(f, Helper::DefineProperty);
  const ast::Expression second = load_into_program(f, Helper::DefineProperty);
  ASSERT_NE(first.as_identifier_reference(), nullptr);
  // Two loads must give two nodes, since each goes to its own place in the tree, while both
  // references below resolve to one symbol.
  EXPECT_NE(first.address(), second.address());
  const SymbolId symbol =
      f.scoping().get_reference(first.as_identifier_reference()->reference_id).symbol_id;
  EXPECT_EQ(f.scoping().get_reference(second.as_identifier_reference()->reference_id).symbol_id,
            symbol);
  EXPECT_EQ(f.scoping().symbol_flags(symbol), SymbolFlags::Import);
  // One binding with two reads: the second load found the helper in helper_bindings and registered
  // no further import.
  EXPECT_EQ(f.scoping().get_resolved_reference_ids(symbol).size(), 2u);
  insert_module_imports(f.program(), f.ctx);
  // The program starts with one import, so the helper's import goes in at index 1, between `import
  // x` and `x();`. The two loaded expressions were appended earlier and stay at the end.
  EXPECT_EQ(f.printed(),
            "import x from \"x\";\n"
            "import _defineProperty from \"@nuv-project/runtime/helpers/defineProperty\";\n"
            "x();\n_defineProperty;\n_defineProperty;\n");
  // insert_module_imports takes the contents of both stores, so a second call would have nothing
  // left to place.
  EXPECT_TRUE(f.state.module_imports.empty());
  EXPECT_TRUE(f.state.program_head.empty());
}

TEST(HelperLoader, ScriptRequiresBoundToTheProgramsRequire) {
  TransformFixture f("const require = load;\ninterface require {}\nrequire;", kTsScript);
  // The TypeScript program exit drops type references and pure type
  // bindings; the merged value binding must stay.
  f.scoping().delete_type_references();
  // This symbol is looked up after the type references are dropped, which shows that the merged
  // binding is still registered under its name in the root scope.
  const SymbolId own =
      f.scoping().get_binding(semantic::Scoping::root_scope_id(), Ident("require"));
  ASSERT_TRUE(own.is_some());
  const ast::Expression loaded = load_into_program(f, Helper::DefineProperty);
  const SymbolId helper =
      f.scoping().get_reference(loaded.as_identifier_reference()->reference_id).symbol_id;
  // The source is a script, so the helper's local is a function-scoped variable to agree with the
  // `var` that is printed.
  EXPECT_EQ(f.scoping().symbol_flags(helper), SymbolFlags::FunctionScopedVariable);
  // Counted before the insertion, because building the `require(...)` call creates one more
  // reference to the program's own binding. The last check expects exactly that one.
  const size_t own_references = f.scoping().get_resolved_reference_ids(own).size();
  insert_module_imports(f.program(), f.ctx);
  EXPECT_EQ(f.printed(),
            "var _defineProperty = require(\"@nuv-project/runtime/helpers/defineProperty\");\n"
            "const require = load;\ninterface require {}\nrequire;\n_defineProperty;\n");
  EXPECT_EQ(f.scoping().get_resolved_reference_ids(own).size(), own_references + 1);
}

TEST(HelperLoader, ScriptWithoutRequireLeavesItUnresolved) {
  // The only `require` here is local to `f`. The lookup for the call asks for a binding in the
  // root scope, so this one must not be picked up.
  TransformFixture f("function f() { var require; }", kScript);
  load_into_program(f, Helper::Extends);
  load_into_program(f, Helper::Extends);
  insert_module_imports(f.program(), f.ctx);
  EXPECT_EQ(f.printed(),
            "var _extends = require(\"@nuv-project/runtime/helpers/extends\");\n"
            "function f() {\n\tvar require;\n}\n_extends;\n_extends;\n");
  // Two loads of one helper lead to a single `require` call, so there is one unresolved reference
  // and not two.
  EXPECT_EQ(f.scoping().root_unresolved_references().at(Ident("require")).len(), 1u);
}

TEST(HelperLoader, ExternalModeReadsTheGlobalObject) {
  TransformerOptions options;
  options.helper_loader.mode = HelperLoaderMode::External;
  TransformFixture f("var babelHelpers;", kModule, options);
  const ast::Expression a = load_into_program(f, Helper::ObjectSpread2);
  const ast::Expression b = load_into_program(f, Helper::ObjectSpread2);
  // External mode refers to an existing object, so it leaves both the import store and the binding
  // map untouched.
  EXPECT_TRUE(f.state.module_imports.empty());
  EXPECT_TRUE(f.state.helper_loader.helper_bindings.empty());
  const SymbolId global =
      f.scoping().get_binding(semantic::Scoping::root_scope_id(), Ident("babelHelpers"));
  // Both member expressions must read the `babelHelpers` that the program declares, not an
  // unresolved global of the same name.
  for (const ast::Expression& e : {a, b}) {
    const auto* member = e.as_static_member_expression();
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(
        f.scoping().get_reference(member->object.as_identifier_reference()->reference_id).symbol_id,
        global);
  }
  insert_module_imports(f.program(), f.ctx);
  EXPECT_EQ(f.printed(),
            "var babelHelpers;\nbabelHelpers.objectSpread2;\nbabelHelpers.objectSpread2;\n");

  // The same request in an empty program finds no `babelHelpers`, and the identifier is then
  // created without a symbol.
  TransformFixture g("", kModule, options);
  const ast::Expression unbound = HelperLoader::load(Helper::Extends, g.ctx);
  EXPECT_TRUE(
      g.scoping()
          .get_reference(
              unbound.as_static_member_expression()->object.as_identifier_reference()->reference_id)
          .symbol_id.is_none());
}

TEST(HelperLoader, InlineModeIsRefused) {
  TransformerOptions options;
  options.helper_loader.mode = HelperLoaderMode::Inline;
  TransformFixture f("", kModule, options);
  try {
    HelperLoader::load(Helper::Extends, f.ctx);
    // Reached only when load returns normally, so a missing error fails the test instead of
    // passing unnoticed.
    ADD_FAILURE() << "loaded an inline helper";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), "Inline helpers are not supported yet");
  }
}

TEST(ModuleImports, SourcesInRegistrationOrderWithFront) {
  TransformFixture f("", kModule);
  // Makes the root-scope binding first, as add_import expects. The generated name carries an
  // underscore, so "jsx" is printed as `_jsx`.
  auto binding = [&](std::string_view name) {
    return f.ctx.generate_binding(f.ctx.generate_uid_name(name), semantic::Scoping::root_scope_id(),
                                  SymbolFlags::Import);
  };
  ModuleImportsStore& store = f.state.module_imports;
  store.add_import("a", DefaultImport{binding("a")}, false);
  store.add_import("b", DefaultImport{binding("b")}, false);
  store.add_import("c", DefaultImport{binding("c")}, false);
  // The source "b" is already second in the list [a, b, c]. Its entry gains the named import and
  // moves to the front, giving [b, a, c], while the default import stays first within it.
  store.add_import("b", NamedImport{"jsx", binding("jsx")}, true);
  insert_module_imports(f.program(), f.ctx);
  EXPECT_EQ(
      f.printed(),
      "import _b, { jsx as _jsx } from \"b\";\nimport _a from \"a\";\nimport _c from \"c\";\n");

  TransformFixture g("", kModule);
  ModuleImportsStore& other = g.state.module_imports;
  // Empty bindings are enough here, because this store is only read through entries() and its
  // imports are not turned into nodes.
  for (const char* source : {"a", "b", "c"}) other.add_import(source, DefaultImport{}, false);
  // A source not seen before is inserted at the front, so [a, b, c] becomes [d, a, b, c].
  other.add_import("d", DefaultImport{}, true);
  std::vector<std::string> order;
  for (const auto& entry : other.entries()) order.push_back(entry.source);
  EXPECT_EQ(order, (std::vector<std::string>{"d", "a", "b", "c"}));
}

TEST(ModuleImports, PlacementAtTheHeadOfTheProgram) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // The three programs have two, zero and one leading imports, so the insertion index is 2, 0 and
  // 1. In the second one an import behind the export does not count, since the search stops at the
  // first statement of another kind. In the third the index equals the body's length and the head
  // is appended.
  const std::vector<Case> cases = {
      {"import a from \"a\";\nimport b from \"b\";\nrest;",
       "import a from \"a\";\nimport b from \"b\";\nhead;\nimport _m from \"m\";\nvar _t;\nlet "
       "_u;\n"
       "rest;\n"},
      {"export const x = 1;\nimport a from \"a\";",
       "head;\nimport _m from \"m\";\nvar _t;\nlet _u;\nexport const x = 1;\nimport a from "
       "\"a\";\n"},
      {"import a from \"a\";",
       "import a from \"a\";\nhead;\nimport _m from \"m\";\nvar _t;\nlet _u;\n"},
  };
  for (const Case& c : cases) {
    TransformFixture f(c.source, kModule);
    const ScopeId root = semantic::Scoping::root_scope_id();
    // Pushed during the walk, before the imports are turned into statements.
    ast::ExpressionStatement head;
    head.expression = f.ctx.create_unbound_ident_expression(Ident("head"));
    // This statement is in the head store before insert_module_imports adds to it, which is why
    // `head;` is printed ahead of the import, the `var` and the `let`.
    f.state.program_head.push(
        ast::Statement::from_expression_statement(ast::alloc_node(f.arena(), head)));
    f.state.module_imports.add_import(
        "m", DefaultImport{f.ctx.generate_binding(Ident("_m"), root, SymbolFlags::Import)}, false);
    ast::VariableDeclarator t;
    t.id = f.ctx.generate_binding(Ident("_t"), root, SymbolFlags::FunctionScopedVariable)
               .create_binding_pattern(f.ctx.ast);
    f.state.var_declarations.insert_var(t, f.arena());
    ast::VariableDeclarator u;
    u.id = f.ctx.generate_binding(Ident("_u"), root, SymbolFlags::BlockScopedVariable)
               .create_binding_pattern(f.ctx.ast);
    f.state.var_declarations.insert_let(u, f.arena());
    insert_module_imports(f.program(), f.ctx);
    EXPECT_EQ(f.printed(), c.expected) << c.source;
    // Taking the statements also removes the program's level, so no level is left open.
    EXPECT_EQ(f.state.var_declarations.depth(), 0u);
  }
}

TEST(ModuleImports, RequireFormNeedsADefaultImportFirst) {
  TransformFixture f("", kScript);
  // The named import is the first one of its source, and the require form has no default local to
  // bind. The empty binding is not used, because the error comes before any node is built.
  f.state.module_imports.add_import("m", NamedImport{"x", BoundIdentifier{}}, false);
  try {
    insert_module_imports(f.program(), f.ctx);
    ADD_FAILURE() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), kUnreachable);
  }
}

TEST(ModuleImports, RequireFormDropsLaterImportsOfASource) {
  TransformFixture f("", kScript);
  const ScopeId root = semantic::Scoping::root_scope_id();
  // The default import is registered first and supplies the local of the `var`. The named import
  // joins the same entry, and neither it nor `_x` appears in the output.
  f.state.module_imports.add_import(
      "m", DefaultImport{f.ctx.generate_binding(Ident("_m"), root, SymbolFlags::None)}, false);
  f.state.module_imports.add_import(
      "m", NamedImport{"x", f.ctx.generate_binding(Ident("_x"), root, SymbolFlags::None)}, false);
  insert_module_imports(f.program(), f.ctx);
  EXPECT_EQ(f.printed(), "var _m = require(\"m\");\n");
}

}  // namespace
}  // namespace nuv::transformer
