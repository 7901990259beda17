#include "nuv_ast/ast_util/ast_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "nuv_ast/testing/test_builder.h"

namespace nuv::ast {
namespace {

using testing::TestBuilder;

std::optional<std::string> text_of(const std::optional<CowStr>& text) {
  if (!text) return std::nullopt;
  return std::string(text->as_str());
}

TEST(AstUtilTest, LooksThroughWrappersForIdentifiers) {
  Allocator arena;
  TestBuilder t(arena);
  // (((a as T)!))
  const Expression a = t.id("a");
  const Expression wrapped = t.paren(t.paren(t.ts_non_null(t.ts_as(a))));
  EXPECT_TRUE(is_specific_id(wrapped, "a"));
  EXPECT_FALSE(is_specific_id(wrapped, "b"));
  EXPECT_FALSE(is_specific_id(wrapped, "aa"));
  EXPECT_EQ(get_identifier_reference(wrapped), a.as_identifier_reference());
  EXPECT_EQ(without_wrappers(wrapped).address(), a.address());
  EXPECT_EQ(without_wrappers(a).address(), a.address());
  EXPECT_EQ(get_identifier_reference(t.member(a, "b")), nullptr);
  EXPECT_FALSE(is_specific_id(t.str("a"), "a"));
}

TEST(AstUtilTest, RecognisesSpecificMemberAccesses) {
  Allocator arena;
  TestBuilder t(arena);
  struct Case {
    const char* source;
    Expression expression;
    bool matches;
  } cases[] = {
      {"module.exports", t.member(t.id("module"), "exports"), true},
      {"module[\"exports\"]", t.computed(t.id("module"), t.str("exports")), true},
      {"module[`exports`]", t.computed(t.id("module"), t.tmpl({"exports"})), true},
      {"(module)?.exports", t.optional_chain(t.paren(t.id("module")), "exports"), true},
      {"(module.exports as any)", t.paren(t.ts_as(t.member(t.id("module"), "exports"))), true},
      {"this.module.exports", t.member(t.member(t.this_(), "module"), "exports"), false},
      {"module.#exports", t.private_field(t.id("module"), "exports"), false},
      {"module.export", t.member(t.id("module"), "export"), false},
      {"modules.exports", t.member(t.id("modules"), "exports"), false},
      {"module[exports]", t.computed(t.id("module"), t.id("exports")), false},
      {"module[`${x}`]", t.computed(t.id("module"), t.tmpl({"", ""}, {t.id("x")})), false},
      {"module", t.id("module"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_specific_member_access(c.expression, "module", "exports"), c.matches) << c.source;
  }
}

TEST(AstUtilTest, FindsCommonJsRequireCalls) {
  Allocator arena;
  TestBuilder t(arena);
  const Expression x = t.str("x");
  EXPECT_EQ(common_js_require(*t.call_node(t.id("require"), {TestBuilder::arg(x)})),
            x.as_string_literal());
  EXPECT_NE(common_js_require(*t.call_node(t.paren(t.id("require")), {TestBuilder::arg(x)})),
            nullptr);
  EXPECT_EQ(common_js_require(
                *t.call_node(t.id("require"), {TestBuilder::arg(x), TestBuilder::arg(t.num(1))})),
            nullptr);
  EXPECT_EQ(common_js_require(*t.call_node(t.id("require"), {TestBuilder::arg(t.id("x"))})),
            nullptr);
  EXPECT_EQ(common_js_require(*t.call_node(t.member(t.id("r"), "require"), {TestBuilder::arg(x)})),
            nullptr);
  EXPECT_EQ(common_js_require(*t.call_node(t.id("require"), {})), nullptr);
}

TEST(AstUtilTest, InnerExpressionOfWrappedTargets) {
  Allocator arena;
  TestBuilder t(arena);
  const Expression wrapped = t.ts_non_null(t.id("x"));
  const SimpleAssignmentTarget target = SimpleAssignmentTarget::from_expression(wrapped);
  EXPECT_EQ(inner_expression(target), &wrapped.as_ts_non_null_expression()->expression);
  EXPECT_EQ(inner_expression(SimpleAssignmentTarget::from_expression(t.id("x"))), nullptr);
  EXPECT_EQ(inner_expression(SimpleAssignmentTarget::from_expression(t.member(t.id("o"), "p"))),
            nullptr);
}

TEST(AstUtilTest, StaticNamesOfKeys) {
  Allocator arena;
  TestBuilder t(arena);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* source;
    PropertyKey key;
    std::optional<std::string> name;
  } cases[] = {
      {"a", t.key("a"), "a"},
      {"\"a b\"", TestBuilder::key(t.str("a b")), "a b"},
      {"[\"a\"] (brackets are not consulted)", TestBuilder::key(t.str("a")), "a"},
      {"1.5", TestBuilder::key(t.num(1.5, "1.5")), "1.5"},
      {"0xff", TestBuilder::key(t.num(255, "0xff")), "255"},
      {"1e21", TestBuilder::key(t.num(1e21, "1e21")), "1000000000000000000000"},
      {"1e-7", TestBuilder::key(t.num(1e-7)), "0.0000001"},
      {"1e400", TestBuilder::key(t.num(inf, "1e400")), "inf"},
      {"10n", TestBuilder::key(t.bigint("10")), "10"},
      {"null", TestBuilder::key(t.null()), "null"},
      {"/a/yig",
       TestBuilder::key(t.regex("a", RegExpFlags::kY | RegExpFlags::kI | RegExpFlags::kG)),
       "/a/giy"},
      {"`t`", TestBuilder::key(t.tmpl({"t"})), "t"},
      {"`${x}`", TestBuilder::key(t.tmpl({"", ""}, {t.id("x")})), std::nullopt},
      {"`\\u{` (no cooked text)", TestBuilder::key(t.tmpl({std::nullopt})), std::nullopt},
      {"true", TestBuilder::key(t.boolean(true)), std::nullopt},
      {"[x]", TestBuilder::key(t.id("x")), std::nullopt},
      {"#p", t.private_key("p"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(static_name(c.key)), c.name) << c.source;
  }
  EXPECT_EQ(text_of(name(t.private_key("p"))), "p");
  EXPECT_EQ(text_of(name(t.key("a"))), "a");
}

TEST(AstUtilTest, StaticKeyNamesOfPlainProperties) {
  Allocator arena;
  TestBuilder t(arena);
  const Expression value = t.num(1);
  const PropertyKey key = t.key("k");
  const auto named = static_key_name(t.prop(key, value));
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->first, "k");
  EXPECT_EQ(named->second, key.span());

  EXPECT_EQ(static_key_name(t.prop(TestBuilder::key(t.str("s")), value))->first, "s");
  EXPECT_EQ(static_key_name(t.prop(TestBuilder::key(t.id("r")), value))->first, "r");
  EXPECT_FALSE(static_key_name(t.prop(key, value, /*computed=*/true)));
  EXPECT_FALSE(static_key_name(t.prop(key, value, false, /*shorthand=*/true)));
  EXPECT_FALSE(static_key_name(t.prop(TestBuilder::key(t.num(1)), value)));
  EXPECT_FALSE(static_key_name(t.spread_prop(t.id("o"))));
}

TEST(AstUtilTest, EnumMemberNames) {
  Allocator arena;
  TestBuilder t(arena);
  IdentifierName id = t.name("A");
  EXPECT_EQ(static_name(TSEnumMemberName::from_identifier(&id)), "A");
  EXPECT_EQ(static_name(TSEnumMemberName::from_string(t.str("b c").as_string_literal())), "b c");
  EXPECT_EQ(static_name(TSEnumMemberName::from_computed_string(t.str("d").as_string_literal())),
            "d");
  EXPECT_EQ(static_name(TSEnumMemberName::from_template_string(t.template_node({"e"}, {}))), "e");
  for (TemplateLiteral* bad :
       {t.template_node({"a", "b"}, {t.id("x")}), t.template_node({std::nullopt}, {})}) {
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
  TestBuilder t(arena);
  const CowStr raw = raw_or_value_str(*t.num(255, "0xFF").as_numeric_literal());
  EXPECT_EQ(raw.as_str(), "0xFF");
  EXPECT_FALSE(raw.is_owned());
  EXPECT_EQ(raw_or_value_str(*t.num(0.5).as_numeric_literal()).as_str(), "0.5");
  EXPECT_EQ(raw_or_value_str(*t.num(1e21).as_numeric_literal()).as_str(), "1000000000000000000000");
}

TEST(AstUtilTest, TypeNamesAndParenthesizedTypes) {
  Allocator arena;
  TestBuilder t(arena);
  IdentifierReference* a = t.ref("A");
  TSQualifiedName ab;
  ab.left = TSTypeName::from_identifier_reference(a);
  ab.right = t.name("B");
  TSQualifiedName abc;
  abc.left = TSTypeName::from_qualified_name(t.make(ab));
  abc.right = t.name("C");
  EXPECT_EQ(get_identifier_reference(TSTypeName::from_qualified_name(t.make(abc))), a);
  TSQualifiedName this_x;
  this_x.left = TSTypeName::from_this_expression(t.make<ThisExpression>());
  EXPECT_EQ(get_identifier_reference(TSTypeName::from_qualified_name(t.make(this_x))), nullptr);

  const TSType any = t.any_type();
  TSParenthesizedType inner;
  inner.type_annotation = any;
  TSParenthesizedType outer;
  outer.type_annotation = TSType::from_ts_parenthesized_type(t.make(inner));
  const TSType unwrapped = without_parenthesized(TSType::from_ts_parenthesized_type(t.make(outer)));
  EXPECT_EQ(unwrapped.address(), any.address());
  EXPECT_EQ(without_parenthesized(any).address(), any.address());
}

TEST(AstUtilTest, SimpleParameterLists) {
  Allocator arena;
  TestBuilder t(arena);
  auto param = [&](BindingPatternKind pattern) {
    FormalParameter p;
    p.pattern = pattern;
    return p;
  };
  FormalParameter typed = param(t.bid("a"));
  TSTypeAnnotation annotation;
  annotation.type_annotation = t.any_type();
  typed.type_annotation = t.make(annotation);
  FormalParameter defaulted = param(t.bid("a"));
  defaulted.initializer = t.make(t.num(1));
  FormalParameters* rest = t.params({});
  rest->rest = t.make<FormalParameterRest>();

  EXPECT_TRUE(is_simple_parameter_list(*t.params({param(t.bid("a")), param(t.bid("b"))})));
  EXPECT_TRUE(is_simple_parameter_list(*t.params({typed})));
  EXPECT_TRUE(is_simple_parameter_list(*t.params({})));
  EXPECT_FALSE(is_simple_parameter_list(*t.params({defaulted})));
  EXPECT_FALSE(is_simple_parameter_list(*t.params({param(t.object_pattern({}))})));
  EXPECT_FALSE(is_simple_parameter_list(*rest));

  EXPECT_EQ(parameters_count(*t.params({param(t.bid("a")), param(t.bid("b"))})), 2u);
  EXPECT_EQ(parameters_count(*rest), 1u);
}

TEST(AstUtilTest, UseStrictDirectives) {
  Allocator arena;
  TestBuilder t(arena);
  FunctionBody* strict = t.body({"use client", "use strict"});
  FunctionBody* escaped = t.body({"use\\x20strict"});
  EXPECT_TRUE(has_use_strict_directive(*strict));
  EXPECT_FALSE(has_use_strict_directive(*escaped));
  EXPECT_FALSE(has_use_strict_directive(*t.body({"use strict "})));

  Function* function = t.function_node();
  function->body = strict;
  EXPECT_TRUE(has_use_strict_directive(*function));
  function->body = nullptr;
  EXPECT_FALSE(has_use_strict_directive(*function));

  ArrowFunctionExpression arrow;
  arrow.body = ArrowFunctionBody::from_function_body(strict);
  EXPECT_TRUE(has_use_strict_directive(arrow));
  arrow.body = ArrowFunctionBody::from_expression(t.str("use strict"));
  EXPECT_FALSE(has_use_strict_directive(arrow));

  TSModuleBlock block;
  block.directives = strict->directives;
  TSModuleDeclaration module;
  EXPECT_FALSE(has_use_strict_directive(module));
  module.body = t.make(block);
  EXPECT_TRUE(has_use_strict_directive(module));

  TSNamespaceDeclaration inner;
  inner.body = TSModuleDeclarationBody::from_ts_module_block(t.make(block));
  TSNamespaceDeclaration outer;
  outer.body = TSModuleDeclarationBody::from_ts_namespace_declaration(t.make(inner));
  EXPECT_TRUE(has_use_strict_directive(inner));
  EXPECT_FALSE(has_use_strict_directive(outer));

  Program program;
  program.directives = strict->directives;
  EXPECT_TRUE(has_use_strict_directive(program));
}

TEST(AstUtilTest, TypeScriptOnlyDeclarations) {
  Allocator arena;
  TestBuilder t(arena);
  auto export_named = [&](ImportOrExportKind kind) {
    ExportSpecifiersDeclaration node;
    node.export_kind = kind;
    return Statement::from_export_specifiers_declaration(t.make(node));
  };
  auto export_all = [&](ImportOrExportKind kind) {
    ExportAllDeclaration node;
    node.export_kind = kind;
    return Statement::from_export_all_declaration(t.make(node));
  };
  auto export_from = [&](ImportOrExportKind kind) {
    ExportFromDeclaration node;
    node.export_kind = kind;
    return Statement::from_export_from_declaration(t.make(node));
  };
  auto import = [&](ImportOrExportKind kind) {
    ImportDeclaration node;
    node.import_kind = kind;
    return Statement::from_import_declaration(t.make(node));
  };
  auto klass = [&](bool abstract, bool declare) {
    Class* node = t.class_node(ClassType::ClassDeclaration);
    node->abstract = abstract;
    node->declare = declare;
    return node;
  };
  auto function = [&](FunctionType type, bool body, bool declare) {
    Function* node = t.function_node(type);
    if (!body) node->body = nullptr;
    node->declare = declare;
    return node;
  };
  auto variable = [&](bool declare) {
    VariableDeclaration node;
    node.declare = declare;
    return Statement::from_variable_declaration(t.make(node));
  };
  auto export_declaration = [&](Declaration declaration) {
    ExportNamedDeclaration node;
    node.declaration = declaration;
    return Statement::from_export_named_declaration(t.make(node));
  };
  auto export_default = [&](ExportDefaultDeclarationKind kind) {
    ExportDefaultDeclaration node;
    node.declaration = kind;
    return Statement::from_export_default_declaration(t.make(node));
  };
  ExpressionStatement expression;
  expression.expression = t.id("x");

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
      {"type T = any", Statement::from_ts_type_alias_declaration(t.make<TSTypeAliasDeclaration>()),
       true},
      {"export interface I {}",
       export_declaration(
           Declaration::from_ts_interface_declaration(t.make<TSInterfaceDeclaration>())),
       true},
      {"export var x", export_declaration(variable(false).to_declaration()), false},
      {"export default interface I {}",
       export_default(ExportDefaultDeclarationKind::from_ts_interface_declaration(
           t.make<TSInterfaceDeclaration>())),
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
      {"export = x", Statement::from_ts_export_assignment(t.make<TSExportAssignment>()), true},
      {"export as namespace N",
       Statement::from_ts_namespace_export_declaration(t.make<TSNamespaceExportDeclaration>()),
       true},
      {"x;", Statement::from_expression_statement(&expression), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_typescript_syntax(c.statement), c.typescript) << c.source;
  }
}

TEST(AstUtilTest, VariableDeclarationInitializers) {
  Allocator arena;
  TestBuilder t(arena);
  auto declarator = [&](std::string_view name, std::optional<Expression> init) {
    VariableDeclarator d;
    d.id = t.bid(name);
    if (init) d.init = *init;
    return d;
  };
  VariableDeclaration for_in;  // for (let x = 1 in o)
  for_in.kind = VariableDeclarationKind::Let;
  for_in.declarations = t.list({declarator("x", t.num(1))});
  VariableDeclaration two;  // let x, y;
  two.declarations = t.list({declarator("x", std::nullopt), declarator("y", std::nullopt)});
  VariableDeclaration second;  // let x, y = 2;
  second.declarations = t.list({declarator("x", std::nullopt), declarator("y", t.num(2))});
  EXPECT_TRUE(has_initializer(for_in));
  EXPECT_FALSE(has_initializer(two));
  EXPECT_TRUE(has_initializer(second));
}

TEST(AstUtilTest, BindingPatternNamesAndSymbols) {
  Allocator arena;
  TestBuilder t(arena);
  const BindingPatternKind x = t.bid("x", 1);
  const BindingPatternKind defaulted =
      t.assignment_pattern(t.assignment_pattern(x, t.num(1)), t.num(2));
  EXPECT_EQ(get_binding_identifier(defaulted), x.as_binding_identifier());
  EXPECT_EQ(get_identifier_name(defaulted)->as_str(), "x");
  EXPECT_EQ(get_binding_identifier(t.array_pattern({x})), nullptr);
  EXPECT_FALSE(get_identifier_name(t.object_pattern({})).has_value());

  // {a, b: [c, , d = 1], ...e}
  const BindingPatternKind pattern = t.object_pattern(
      {t.property(t.key("a"), t.bid("a", 10)),
       t.property(t.key("b"), t.array_pattern({t.bid("c", 30), BindingPatternKind(),
                                               t.assignment_pattern(t.bid("d", 40), t.num(1))}))},
      t.bid("e", 50));
  const std::vector<SymbolId> expected = {SymbolId::from_usize(10), SymbolId::from_usize(30),
                                          SymbolId::from_usize(40), SymbolId::from_usize(50)};
  EXPECT_EQ(collect_symbol_ids(pattern), expected);

  const BindingPatternKind unbound = t.array_pattern({t.bid("a", 10), t.bid("b")});
  try {
    collect_symbol_ids(unbound);
    ADD_FAILURE() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), kUnwrapNone);
  }
}

TEST(AstUtilTest, ModuleDeclarationKinds) {
  const std::vector<int> module_kinds = {84, 90, 91, 92, 93, 94, 186, 187};
  for (int kind = 0; kind < 256; ++kind) {
    const bool expected =
        std::find(module_kinds.begin(), module_kinds.end(), kind) != module_kinds.end();
    EXPECT_EQ(is_module_declaration_kind(AstKind(kind)), expected) << kind;
  }
}

TEST(AstUtilTest, RegExpTexts) {
  EXPECT_EQ(to_string(RegExpFlags{0xFF}).as_str(), "dgimsuvy");
  EXPECT_EQ(to_string(RegExpFlags{0}).as_str(), "");
  EXPECT_EQ(to_string(RegExpFlags{RegExpFlags::kV | RegExpFlags::kD}).as_str(), "dv");
  RegExp regex;
  regex.pattern.text = "a[/]b";
  regex.flags = RegExpFlags{RegExpFlags::kU | RegExpFlags::kG};
  EXPECT_EQ(to_string(regex), "/a[/]b/gu");
}

}  // namespace
}  // namespace nuv::ast
