/*
 * Checks the syntax-tree queries on small trees assembled by hand, so no parser or semantic pass
 * takes part. A test that needs nodes makes an arena first and a builder over it second, builds
 * the nodes there, and compares what a query returns. Where a query hands back part of the tree,
 * pointers or addresses are compared, so an equal-looking copy would not pass. Larger sets of
 * inputs sit in tables whose source text serves only as the failure message. Internal errors are
 * caught by hand so that their exact message can be checked too.
 */
#include "nuv_ast/ast_util/ast_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "nuv_ast/testing/test_tree.h"

namespace nuv::ast {
namespace {

using testing::TreeBuilder;

// Copies the text into an owned string, so that results can be compared with the expected names in
// a table. A missing name stays `nullopt` and therefore differs from a name that is the empty
// string.
std::optional<std::string> text_of(const std::optional<CowStr>& text) {
  if (!text) return std::nullopt;
  return std::string(text->as_str());
}

TEST(AstUtilTest, LooksThroughWrappersForIdentifiers) {
  Allocator arena;
  TreeBuilder t(arena);
  // (((a as T)!))
  const Expression a = t.id("a");
  // From the outside in: parenthesis, parenthesis, `!`, `as`, then `a`. Mixing three kinds of
  // wrapper means the query has to keep unwrapping until nothing is left to strip; handling one
  // layer, or parentheses alone, would stop short of `a`.
  const Expression wrapped = t.paren(t.paren(t.non_null(t.as_(a, t.kw(TSTypeKind::TSAnyKeyword)))));
  EXPECT_TRUE(is_specific_id(wrapped, "a"));
  EXPECT_FALSE(is_specific_id(wrapped, "b"));
  // "aa" begins with the identifier's name, so a prefix comparison would wrongly accept it.
  EXPECT_FALSE(is_specific_id(wrapped, "aa"));
  EXPECT_EQ(get_identifier_reference(wrapped), a.as_identifier_reference());
  // The result must be the very node that was wrapped. The next check covers zero wrappers, where
  // the input itself comes back.
  EXPECT_EQ(without_wrappers(wrapped).address(), a.address());
  EXPECT_EQ(without_wrappers(a).address(), a.address());
  // `a.b` contains the identifier `a`, but a member access is no wrapper, so the search does not
  // descend into its object.
  EXPECT_EQ(get_identifier_reference(t.member(a, "b")), nullptr);
  // A string literal whose text is "a" is a value and not a reference, even though the texts
  // agree.
  EXPECT_FALSE(is_specific_id(t.str("a"), "a"));
}

TEST(AstUtilTest, RecognisesSpecificMemberAccesses) {
  Allocator arena;
  TreeBuilder t(arena);
  // `expression` is what gets tested; editing `source` alone changes nothing but the message. The
  // negative rows each miss by one thing: in `this.module.exports` the object of `.exports` is
  // itself a member access, in `module[exports]` the key is a variable whose value is unknown, and
  // the template with `${x}` has two quasis around a substitution, so it has no fixed text.
  struct Case {
    const char* source;
    Expression expression;
    bool matches;
  } cases[] = {
      {"module.exports", t.member(t.id("module"), "exports"), true},
      {"module[\"exports\"]", t.index(t.id("module"), t.str("exports")), true},
      {"module[`exports`]", t.index(t.id("module"), t.template_cooked({"exports"})), true},
      {"(module)?.exports", t.chain(t.member(t.paren(t.id("module")), "exports", true)), true},
      {"(module.exports as any)",
       t.paren(t.as_(t.member(t.id("module"), "exports"), t.kw(TSTypeKind::TSAnyKeyword))), true},
      {"this.module.exports", t.member(t.member(t.this_(), "module"), "exports"), false},
      {"module.#exports", t.private_member(t.id("module"), "exports"), false},
      {"module.export", t.member(t.id("module"), "export"), false},
      {"modules.exports", t.member(t.id("modules"), "exports"), false},
      {"module[exports]", t.index(t.id("module"), t.id("exports")), false},
      {"module[`${x}`]", t.index(t.id("module"), t.template_cooked({"", ""}, {t.id("x")})), false},
      {"module", t.id("module"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_specific_member_access(c.expression, "module", "exports"), c.matches) << c.source;
  }
}

TEST(AstUtilTest, FindsCommonJsRequireCalls) {
  Allocator arena;
  TreeBuilder t(arena);
  const Expression x = t.str("x");
  // The pointer must be that of the argument node itself, which lets a caller read or change the
  // literal in place.
  EXPECT_EQ(common_js_require(*t.call(t.id("require"), {x}).as_call_expression()),
            x.as_string_literal());
  EXPECT_NE(common_js_require(*t.call(t.paren(t.id("require")), {x}).as_call_expression()),
            nullptr);
  // A second argument rules the call out, even though the first is a suitable string.
  EXPECT_EQ(common_js_require(*t.call(t.id("require"), {x, t.num(1)}).as_call_expression()),
            nullptr);
  EXPECT_EQ(common_js_require(*t.call(t.id("require"), {t.id("x")}).as_call_expression()), nullptr);
  // `r.require("x")` calls a member that happens to be named `require`; the callee has to be the
  // bare identifier.
  EXPECT_EQ(common_js_require(*t.call(t.member(t.id("r"), "require"), {x}).as_call_expression()),
            nullptr);
  // With no arguments there is no first one to inspect, so the count has to be settled before the
  // argument is looked at.
  EXPECT_EQ(common_js_require(*t.call(t.id("require"), {}).as_call_expression()), nullptr);
}

TEST(AstUtilTest, InnerExpressionOfWrappedTargets) {
  Allocator arena;
  TreeBuilder t(arena);
  const Expression wrapped = t.non_null(t.id("x"));
  const SimpleAssignmentTarget target = SimpleAssignmentTarget::from_expression(wrapped);
  // The result is the address of the `expression` field inside the `!` node, not of a copied
  // handle. Writing through it would therefore change the tree.
  EXPECT_EQ(inner_expression(target), &wrapped.as_ts_non_null_expression()->expression);
  EXPECT_EQ(inner_expression(SimpleAssignmentTarget::from_expression(t.id("x"))), nullptr);
  EXPECT_EQ(inner_expression(SimpleAssignmentTarget::from_expression(t.member(t.id("o"), "p"))),
            nullptr);
}

TEST(AstUtilTest, StaticNamesOfKeys) {
  Allocator arena;
  TreeBuilder t(arena);
  // 1e400 is beyond the range of a double, so a literal written that way carries infinity as its
  // value. The row for it expects the name "inf".
  const double inf = std::numeric_limits<double>::infinity();
  // Number names come from the value and not from the source text: 0xff gives "255", and 1e21 and
  // 1e-7 are written out digit by digit without an exponent. Flags are sorted, so a regular
  // expression built with y, i and g ends in "giy". `[x]` has no name because an identifier
  // reference in a key stands for a runtime value, and a template without cooked text has nothing
  // to offer.
  struct Case {
    const char* source;
    PropertyKey key;
    std::optional<std::string> name;
  } cases[] = {
      {"a", t.key("a"), "a"},
      {"\"a b\"", t.key_expr(t.str("a b")), "a b"},
      {"[\"a\"] (brackets are not consulted)", t.key_expr(t.str("a")), "a"},
      {"1.5", t.key_expr(t.num(1.5, "1.5")), "1.5"},
      {"0xff", t.key_expr(t.num(255, "0xff")), "255"},
      {"1e21", t.key_expr(t.num(1e21, "1e21")), "1000000000000000000000"},
      {"1e-7", t.key_expr(t.num(1e-7)), "0.0000001"},
      {"1e400", t.key_expr(t.num(inf, "1e400")), "inf"},
      {"10n", t.key_expr(t.bigint("10")), "10"},
      {"null", t.key_expr(t.null()), "null"},
      {"/a/yig", t.key_expr(t.regex("a", RegExpFlags::kY | RegExpFlags::kI | RegExpFlags::kG)),
       "/a/giy"},
      {"`t`", t.key_expr(t.template_cooked({"t"})), "t"},
      {"`${x}`", t.key_expr(t.template_cooked({"", ""}, {t.id("x")})), std::nullopt},
      {"`\\u{` (no cooked text)", t.key_expr(t.template_cooked({std::nullopt})), std::nullopt},
      {"true", t.key_expr(t.boolean(true)), std::nullopt},
      {"[x]", t.key_expr(t.id("x")), std::nullopt},
      {"#p", t.private_key("p"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(static_name(c.key)), c.name) << c.source;
  }
  // The same private key gives nothing in the table above, since only `name` accepts private
  // identifiers. For other keys the two functions agree.
  EXPECT_EQ(text_of(name(t.private_key("p"))), "p");
  EXPECT_EQ(text_of(name(t.key("a"))), "a");
}

TEST(AstUtilTest, StaticKeyNamesOfPlainProperties) {
  Allocator arena;
  TreeBuilder t(arena);
  const Expression value = t.num(1);
  const PropertyKey key = t.key("k");
  const auto named = static_key_name(t.prop(key, value));
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->first, "k");
  // The span covers the key alone, not the whole `key: value` property.
  EXPECT_EQ(named->second, key.span());

  EXPECT_EQ(static_key_name(t.prop(t.key_expr(t.str("s")), value))->first, "s");
  // An identifier reference is taken by its own name here, whereas `static_name` refuses it. That
  // works because computed properties are turned away first, as the next check shows.
  EXPECT_EQ(static_key_name(t.prop(t.key_expr(t.id("r")), value))->first, "r");
  EXPECT_FALSE(static_key_name(t.prop(key, value, /*computed=*/true)));
  EXPECT_FALSE(static_key_name(t.prop(key, value, false, /*shorthand=*/true)));
  // Number keys do have a `static_name`, but this query accepts only strings and identifiers, so
  // the two are not interchangeable.
  EXPECT_FALSE(static_key_name(t.prop(t.key_expr(t.num(1)), value)));
  // `...o` has no key at all, so the kind of property must be tested before any key is read.
  EXPECT_FALSE(static_key_name(t.spread_prop(t.id("o"))));
}

TEST(AstUtilTest, EnumMemberNames) {
  Allocator arena;
  TreeBuilder t(arena);
  // This node lives on the stack instead of in the arena, so it must outlast the enum member name
  // that points to it.
  IdentifierName id;
  id.name = t.name("A");
  EXPECT_EQ(static_name(TSEnumMemberName::from_identifier(&id)), "A");
  EXPECT_EQ(static_name(TSEnumMemberName::from_string(t.str("b c").as_string_literal())), "b c");
  EXPECT_EQ(static_name(TSEnumMemberName::from_computed_string(t.str("d").as_string_literal())),
            "d");
  EXPECT_EQ(static_name(TSEnumMemberName::from_template_string(t.template_cooked_node({"e"}, {}))),
            "e");
  // Two ways to break the rule of exactly one cooked quasi: the first template has two quasis
  // around `${x}`, the second has a single quasi whose cooked text is absent. Both must end in the
  // same error.
  for (TemplateLiteral* bad : {t.template_cooked_node({"a", "b"}, {t.id("x")}),
                               t.template_cooked_node({std::nullopt}, {})}) {
    // `ADD_FAILURE` is reached only if the call returns normally. Catching the error by hand,
    // instead of merely expecting a throw, makes its message available for comparison.
    try {
      static_name(TSEnumMemberName::from_template_string(bad));
      ADD_FAILURE() << "no error";
    } catch (const InternalError& error) {
      EXPECT_EQ(error.message(),
                "`TSEnumMemberName::TemplateString` should have no substitution and at least one "
                "quasi");
    }
  }
}

TEST(AstUtilTest, NumericLiteralRawOrValue) {
  Allocator arena;
  TreeBuilder t(arena);
  const CowStr raw = raw_or_value_str(*t.num(255, "0xFF").as_numeric_literal());
  EXPECT_EQ(raw.as_str(), "0xFF");
  // Source text is borrowed from the tree without a copy, so the result must not be used after the
  // arena is gone. The literals below are built without source text, and their digits are
  // formatted from the value.
  EXPECT_FALSE(raw.is_owned());
  EXPECT_EQ(raw_or_value_str(*t.num(0.5).as_numeric_literal()).as_str(), "0.5");
  EXPECT_EQ(raw_or_value_str(*t.num(1e21).as_numeric_literal()).as_str(), "1000000000000000000000");
}

TEST(AstUtilTest, TypeNamesAndParenthesizedTypes) {
  Allocator arena;
  TreeBuilder t(arena);
  IdentifierReference* a = t.id("A").as_identifier_reference();
  // `A.B.C` nests to the left: the outer name holds `A.B` on its left and `C` on its right.
  // Finding `A` takes two steps to the left, so looking at the immediate left side only would
  // fail.
  TSQualifiedName ab;
  ab.left = TSTypeName::from_identifier_reference(a);
  ab.right.name = t.name("B");
  TSQualifiedName abc;
  abc.left = TSTypeName::from_qualified_name(t.node(ab));
  abc.right.name = t.name("C");
  EXPECT_EQ(get_identifier_reference(TSTypeName::from_qualified_name(t.node(abc))), a);
  // For `this.X` the walk to the left ends at `this`, which is no identifier reference, so the
  // answer is null even though the name is qualified.
  TSQualifiedName this_x;
  this_x.left = TSTypeName::from_this_expression(t.node(ThisExpression{}));
  EXPECT_EQ(get_identifier_reference(TSTypeName::from_qualified_name(t.node(this_x))), nullptr);

  const TSType any = t.kw(TSTypeKind::TSAnyKeyword);
  // Builds `((any))` from the inside out. Both layers have to go, and the type that remains must
  // be the original node.
  TSParenthesizedType inner;
  inner.type_annotation = any;
  TSParenthesizedType outer;
  outer.type_annotation = TSType::from_ts_parenthesized_type(t.node(inner));
  const TSType unwrapped = without_parenthesized(TSType::from_ts_parenthesized_type(t.node(outer)));
  EXPECT_EQ(unwrapped.address(), any.address());
  EXPECT_EQ(without_parenthesized(any).address(), any.address());
}

TEST(AstUtilTest, SimpleParameterLists) {
  Allocator arena;
  TreeBuilder t(arena);
  // Sets the pattern and leaves everything else at its default, so each parameter below differs
  // from a simple one only in what is added to it explicitly.
  auto param = [&](BindingPatternKind pattern) {
    FormalParameter p;
    p.pattern = pattern;
    return p;
  };
  FormalParameter typed = param(t.bid("a"));
  TSTypeAnnotation annotation;
  annotation.type_annotation = t.kw(TSTypeKind::TSAnyKeyword);
  typed.type_annotation = t.node(annotation);
  FormalParameter defaulted = param(t.bid("a"));
  defaulted.initializer = t.node(t.num(1));
  // The item list is empty on purpose. An empty list counts as simple, so the rejection below can
  // come only from the rest parameter, and the count of 1 is zero items plus that rest.
  FormalParameters* rest = t.params({});
  rest->rest = t.node(FormalParameterRest{});

  EXPECT_TRUE(is_simple_parameter_list(*t.params({param(t.bid("a")), param(t.bid("b"))})));
  EXPECT_TRUE(is_simple_parameter_list(*t.params({typed})));
  EXPECT_TRUE(is_simple_parameter_list(*t.params({})));
  EXPECT_FALSE(is_simple_parameter_list(*t.params({defaulted})));
  EXPECT_FALSE(is_simple_parameter_list(*t.params({param(t.obj_pattern({}))})));
  EXPECT_FALSE(is_simple_parameter_list(*rest));

  EXPECT_EQ(parameters_count(*t.params({param(t.bid("a")), param(t.bid("b"))})), 2u);
  EXPECT_EQ(parameters_count(*rest), 1u);
}

TEST(AstUtilTest, UseStrictDirectives) {
  Allocator arena;
  TreeBuilder t(arena);
  // "use strict" stands second, so checking only the first directive would miss it.
  FunctionBody* strict = t.body({}, {t.directive("use client"), t.directive("use strict")});
  // The C++ escape leaves a single backslash in the directive. Its decoded value would read "use
  // strict", but the comparison uses the text as written, in line with the ECMAScript rule that
  // such a directive does not switch on strict mode.
  FunctionBody* escaped = t.body({}, {t.directive("use\\x20strict")});
  EXPECT_TRUE(has_use_strict_directive(*strict));
  EXPECT_FALSE(has_use_strict_directive(*escaped));
  // One trailing space is enough to fail, as the text has to match exactly.
  EXPECT_FALSE(has_use_strict_directive(*t.body({}, {t.directive("use strict ")})));

  Function* function = t.function("", t.params(), {});
  function->body = strict;
  EXPECT_TRUE(has_use_strict_directive(*function));
  function->body = nullptr;
  EXPECT_FALSE(has_use_strict_directive(*function));

  ArrowFunctionExpression arrow;
  arrow.body = ArrowFunctionBody::from_function_body(strict);
  EXPECT_TRUE(has_use_strict_directive(arrow));
  // `() => "use strict"` returns a string. The text is right, but an expression body has no
  // directives.
  arrow.body = ArrowFunctionBody::from_expression(t.str("use strict"));
  EXPECT_FALSE(has_use_strict_directive(arrow));

  TSModuleBlock block;
  block.directives = strict->directives;
  TSModuleDeclaration module;
  EXPECT_FALSE(has_use_strict_directive(module));
  module.body = t.node(block);
  EXPECT_TRUE(has_use_strict_directive(module));

  // `inner` has a block with the directive as its body, while the body of `outer` is `inner`. The
  // query answers for a declaration's own block and does not descend, so the two give different
  // results.
  TSNamespaceDeclaration inner;
  inner.body = TSModuleDeclarationBody::from_ts_module_block(t.node(block));
  TSNamespaceDeclaration outer;
  outer.body = TSModuleDeclarationBody::from_ts_namespace_declaration(t.node(inner));
  EXPECT_TRUE(has_use_strict_directive(inner));
  EXPECT_FALSE(has_use_strict_directive(outer));

  Program program;
  program.directives = strict->directives;
  EXPECT_TRUE(has_use_strict_directive(program));
}

TEST(AstUtilTest, TypeScriptOnlyDeclarations) {
  Allocator arena;
  TreeBuilder t(arena);
  auto export_named = [&](ImportOrExportKind kind) {
    ExportSpecifiersDeclaration node;
    node.export_kind = kind;
    return Statement::from_export_specifiers_declaration(t.node(node));
  };
  auto export_all = [&](ImportOrExportKind kind) {
    ExportAllDeclaration node;
    node.export_kind = kind;
    return Statement::from_export_all_declaration(t.node(node));
  };
  auto export_from = [&](ImportOrExportKind kind) {
    ExportFromDeclaration node;
    node.export_kind = kind;
    return Statement::from_export_from_declaration(t.node(node));
  };
  auto import = [&](ImportOrExportKind kind) {
    ImportDeclaration node;
    node.import_kind = kind;
    return Statement::from_import_declaration(t.node(node));
  };
  auto klass = [&](bool abstract, bool declare) {
    Class* node = t.class_node("", {}, ClassType::ClassDeclaration);
    node->abstract = abstract;
    node->declare = declare;
    return node;
  };
  // A false `body` yields a signature such as `function f();`, which counts as TypeScript even
  // when `declare` is not set. `declare` is independent of it: with a body present, the flag alone
  // is enough.
  auto function = [&](FunctionType type, bool body, bool declare) {
    Function* node = t.function("", t.params(), {}, type);
    // Only a declaration or an expression gets a body.
    if (!body ||
        (type != FunctionType::FunctionDeclaration && type != FunctionType::FunctionExpression)) {
      node->body = nullptr;
    }
    node->declare = declare;
    return node;
  };
  auto variable = [&](bool declare) {
    VariableDeclaration node;
    node.declare = declare;
    return Statement::from_variable_declaration(t.node(node));
  };
  // The wrapper adds nothing to the answer, which follows the declaration inside: an exported
  // interface is TypeScript syntax, an exported `var x` is not.
  auto export_declaration = [&](Declaration declaration) {
    ExportNamedDeclaration node;
    node.declaration = declaration;
    return Statement::from_export_named_declaration(t.node(node));
  };
  auto export_default = [&](ExportDefaultDeclarationKind kind) {
    ExportDefaultDeclaration node;
    node.declaration = kind;
    return Statement::from_export_default_declaration(t.node(node));
  };
  // The statement in the table keeps a pointer to this local, so it has to stay alive until the
  // loop over the cases has finished.
  ExpressionStatement expression;
  expression.expression = t.id("x");

  // Type-only exports count as TypeScript syntax in all three forms, but `import type` is expected
  // to give false. A caller that wants to drop type-only imports has to look at `import_kind`
  // itself.
  struct Case {
    const char* source;
    Statement statement;
    bool typescript;
  } cases[] = {
      {"export type { A }", export_named(ImportOrExportKind::Type), true},
      {"export { A }", export_named(ImportOrExportKind::Value), false},
      {"export type * from \"m\"", export_all(ImportOrExportKind::Type), true},
      {"export * from \"m\"", export_all(ImportOrExportKind::Value), false},
      {"export type { A } from \"m\"", export_from(ImportOrExportKind::Type), true},
      {"import type { A } from \"m\"", import(ImportOrExportKind::Type), false},
      {"abstract class A {}", Statement::from_class_declaration(klass(true, false)), true},
      {"declare class B {}", Statement::from_class_declaration(klass(false, true)), true},
      {"class C {}", Statement::from_class_declaration(klass(false, false)), false},
      {"function f() {}",
       Statement::from_function_declaration(
           function(FunctionType::FunctionDeclaration, true, false)),
       false},
      {"function f();",
       Statement::from_function_declaration(
           function(FunctionType::FunctionDeclaration, false, false)),
       true},
      {"declare function f() {}",
       Statement::from_function_declaration(
           function(FunctionType::FunctionDeclaration, true, true)),
       true},
      {"TSDeclareFunction with a body",
       Statement::from_function_declaration(function(FunctionType::TSDeclareFunction, true, false)),
       true},
      {"declare var x", variable(true), true},
      {"var x", variable(false), false},
      {"type T = any", Statement::from_ts_type_alias_declaration(t.node(TSTypeAliasDeclaration{})),
       true},
      {"export interface I {}",
       export_declaration(
           Declaration::from_ts_interface_declaration(t.node(TSInterfaceDeclaration{}))),
       true},
      {"export var x", export_declaration(variable(false).to_declaration()), false},
      {"export default interface I {}",
       export_default(ExportDefaultDeclarationKind::from_ts_interface_declaration(
           t.node(TSInterfaceDeclaration{}))),
       true},
      {"export default abstract class {}",
       export_default(ExportDefaultDeclarationKind::from_class_declaration(klass(true, false))),
       true},
      {"export default function f();",
       export_default(ExportDefaultDeclarationKind::from_function_declaration(
           function(FunctionType::FunctionDeclaration, false, false))),
       true},
      {"export default x", export_default(ExportDefaultDeclarationKind::from_expression(t.id("x"))),
       false},
      {"export = x", Statement::from_ts_export_assignment(t.node(TSExportAssignment{})), true},
      {"export as namespace N",
       Statement::from_ts_namespace_export_declaration(t.node(TSNamespaceExportDeclaration{})),
       true},
      {"x;", Statement::from_expression_statement(&expression), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_typescript_syntax(c.statement), c.typescript) << c.source;
  }
}

TEST(AstUtilTest, VariableDeclarationInitializers) {
  Allocator arena;
  TreeBuilder t(arena);
  // Without a value `init` keeps its default state, which is how a declarator such as `x` in `let
  // x` is represented.
  auto declarator = [&](std::string_view name, std::optional<Expression> init) {
    VariableDeclarator d;
    d.id = t.bid(name);
    if (init) d.init = *init;
    return d;
  };
  VariableDeclaration for_in;  // for (let x = 1 in o)
  for_in.kind = VariableDeclarationKind::Let;
  for_in.declarations = t.vec({declarator("x", t.num(1))});
  VariableDeclaration two;  // let x, y;
  two.declarations = t.vec({declarator("x", std::nullopt), declarator("y", std::nullopt)});
  // The initializer sits on the second declarator, so the query may not decide from the first one
  // alone.
  VariableDeclaration second;  // let x, y = 2;
  second.declarations = t.vec({declarator("x", std::nullopt), declarator("y", t.num(2))});
  EXPECT_TRUE(has_initializer(for_in));
  EXPECT_FALSE(has_initializer(two));
  EXPECT_TRUE(has_initializer(second));
}

TEST(AstUtilTest, BindingPatternNamesAndSymbols) {
  Allocator arena;
  TreeBuilder t(arena);
  const BindingPatternKind x = t.bid("x", 1);
  // Two layers of default value around `x`, so that peeling off just one would not reach the
  // identifier.
  const BindingPatternKind defaulted = t.with_default(t.with_default(x, t.num(1)), t.num(2));
  EXPECT_EQ(get_binding_identifier(defaulted), x.as_binding_identifier());
  EXPECT_EQ(get_identifier_name(defaulted)->as_str(), "x");
  // The array binds only `x`, yet the answer is null: default values are looked through, patterns
  // are not.
  EXPECT_EQ(get_binding_identifier(t.arr_pattern({x})), nullptr);
  EXPECT_FALSE(get_identifier_name(t.obj_pattern({})).has_value());

  // {a, b: [c, , d = 1], ...e}
  const BindingPatternKind pattern = t.obj_pattern(
      {t.bprop(t.key("a"), t.bid("a", 10)),
       t.bprop(t.key("b"), t.arr_pattern({t.bid("c", 30), BindingPatternKind(),
                                          t.with_default(t.bid("d", 40), t.num(1))}))},
      t.brest(t.bid("e", 50)));
  // Symbols follow source order, and the nested array is finished before the rest element: 10,
  // then 30 and 40, then 50. The hole between `c` and `d` adds nothing, and neither do the
  // property keys, so `b` leaves no entry of its own.
  const std::vector<SymbolId> expected = {SymbolId::from_usize(10), SymbolId::from_usize(30),
                                          SymbolId::from_usize(40), SymbolId::from_usize(50)};
  EXPECT_EQ(collect_symbol_ids(pattern), expected);

  // `b` is given no symbol, as before semantic analysis. The whole call fails, and the symbol
  // already known for `a` is not returned as a partial result.
  const BindingPatternKind unbound = t.arr_pattern({t.bid("a", 10), t.bid("b")});
  try {
    collect_symbol_ids(unbound);
    ADD_FAILURE() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), kUnwrapNone);
  }
}

TEST(AstUtilTest, ModuleDeclarationKinds) {
  // These are numeric values of `AstKind`, so inserting or reordering kinds shifts them and this
  // list has to be brought into step.
  const std::vector<int> module_kinds = {84, 90, 91, 92, 93, 94, 186, 187};
  // Trying all 256 values also catches a kind that is accepted by mistake, which checking the
  // eight listed ones would not.
  for (int kind = 0; kind < 256; ++kind) {
    const bool expected =
        std::find(module_kinds.begin(), module_kinds.end(), kind) != module_kinds.end();
    EXPECT_EQ(is_module_declaration_kind(AstKind(kind)), expected) << kind;
  }
}

TEST(AstUtilTest, RegExpTexts) {
  // With all eight bits set the text has eight letters, which exactly fills the buffer of
  // `RegExpFlagsText`.
  EXPECT_EQ(to_string(RegExpFlags{0xFF}).as_str(), "dgimsuvy");
  EXPECT_EQ(to_string(RegExpFlags{0}).as_str(), "");
  // The flags are combined as v and d but come out as "dv": the order of the letters is fixed and
  // does not depend on how the set was put together.
  EXPECT_EQ(to_string(RegExpFlags{RegExpFlags::kV | RegExpFlags::kD}).as_str(), "dv");
  RegExp regex;
  // The slash inside the character class is copied as it stands, without an added backslash, so
  // the result is "/" + "a[/]b" + "/" + "gu".
  regex.pattern.text = "a[/]b";
  regex.flags = RegExpFlags{RegExpFlags::kU | RegExpFlags::kG};
  EXPECT_EQ(to_string(regex), "/a[/]b/gu");
}

}  // namespace
}  // namespace nuv::ast
