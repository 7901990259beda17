// Imports, exports and the TypeScript module forms.
#include <gtest/gtest.h>

#include "nuv_codegen/testing/print_cases.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT
using Specs = std::initializer_list<ImportDeclarationSpecifier>;

// Each case pairs a tree with two texts, the spaced form and then the minified one. An absent
// specifier list and an empty one are different trees: `std::nullopt` prints `import "m"`, while
// `Specs{}` must keep `{} from`.
TEST(ModuleTest, ImportForms) {
  run_print_cases({
      {"bare import", [](TreeBuilder& t) { return t.program({t.import_(std::nullopt, "m")}); },
       "import \"m\";\n", "import\"m\";"},
      {"empty braces", [](TreeBuilder& t) { return t.program({t.import_(Specs{}, "m")}); },
       "import {} from \"m\";\n", "import{}from\"m\";"},
      {"default and namespace",
       [](TreeBuilder& t) {
         // A namespace specifier takes no braces, even after a default. Minified text loses the
         // space before `*` and after it, but `as ns` keeps its own, since the two words would
         // otherwise fuse into one identifier.
         return t.program({t.import_(Specs{t.import_default("a"), t.import_ns("ns")}, "m")});
       },
       "import a, * as ns from \"m\";\n", "import a,*as ns from\"m\";"},
      {"default and named",
       [](TreeBuilder& t) {
         // The default stands outside the braces, which open at the first named specifier. `b`
         // bound to `c` needs the `as` form, while `d` bound to `d` is written once.
         return t.program({t.import_(Specs{t.import_default("a"), t.import_spec(t.men("b"), "c"),
                                           t.import_spec(t.men("d"), "d")},
                                     "m")});
       },
       "import a, { b as c, d } from \"m\";\n", "import a,{b as c,d}from\"m\";"},
      {"default alone and namespace alone",
       [](TreeBuilder& t) {
         // The same rule seen from the other side: `import a` needs its space because two words
         // meet, and `import*as` does not because `*` ends the word.
         return t.program({t.import_(Specs{t.import_default("a")}, "m"),
                           t.import_(Specs{t.import_ns("ns")}, "m")});
       },
       "import a from \"m\";\nimport * as ns from \"m\";\n",
       "import a from\"m\";import*as ns from\"m\";"},
      // A string name equal to its binding collapses to the binding;
      // `{ "a" }` alone would not parse.
      {"string name equal to the binding",
       [](TreeBuilder& t) {
         return t.program({t.import_(Specs{t.import_spec(t.mes("a"), "a")}, "m")});
       },
       "import { a } from \"m\";\n", "import{a}from\"m\";"},
      {"string name kept with its renaming",
       [](TreeBuilder& t) {
         // `a-b` is not an identifier, so the quotes and the separate binding must both survive.
         // The closing quote ends the token, which is why the minified form can write `"a-b"as`
         // without a space.
         return t.program({t.import_(Specs{t.import_spec(t.mes("a-b"), "ab")}, "m")});
       },
       "import { \"a-b\" as ab } from \"m\";\n", "import{\"a-b\"as ab}from\"m\";"},
      {"keyword import name",
       [](TreeBuilder& t) {
         // A reserved word may name an import but can't be a binding, so this specifier always
         // needs its `as x`.
         return t.program({t.import_(Specs{t.import_spec(t.men("default"), "x")}, "m")});
       },
       "import { default as x } from \"m\";\n", "import{default as x}from\"m\";"},
      {"type-only and phases",
       [](TreeBuilder& t) {
         // `import_node` gives the declaration itself instead of a statement, so that fields such
         // as the kind and the phase can be set before it is wrapped below.
         ImportDeclaration* type_only = t.import_node(Specs{t.import_spec(t.men("T"), "T")}, "m");
         type_only->import_kind = ImportOrExportKind::Type;
         ImportDeclarationSpecifier inline_type = t.import_spec(t.men("T"), "T");
         // The kind sits on the specifier here and not on the declaration, which moves `type`
         // inside the braces. It is set before `Specs{inline_type}` copies the specifier into the
         // list.
         inline_type.as_import_specifier()->import_kind = ImportOrExportKind::Type;
         ImportDeclaration* source = t.import_node(Specs{t.import_default("x")}, "m");
         // A phase prints as a word between `import` and the specifiers: `source` with a default
         // binding here, `defer` with a namespace below.
         source->phase = ImportPhase::Source;
         ImportDeclaration* defer = t.import_node(Specs{t.import_ns("ns")}, "m");
         defer->phase = ImportPhase::Defer;
         return t.program({Statement::from_import_declaration(type_only),
                           t.import_(Specs{inline_type}, "m"),
                           Statement::from_import_declaration(source),
                           Statement::from_import_declaration(defer)});
       },
       "import type { T } from \"m\";\nimport { type T } from \"m\";\n"
       "import source x from \"m\";\nimport defer * as ns from \"m\";\n",
       "import type{T}from\"m\";import{type T}from\"m\";import source x from\"m\";"
       "import defer*as ns from\"m\";"},
      {"attributes",
       [](TreeBuilder& t) {
         ImportDeclaration* json = t.import_node(Specs{t.import_default("j")}, "./a.json");
         // The key `type` is a valid identifier and prints bare, while the value stays a quoted
         // string.
         json->with_clause = t.with_clause({{"type", "json"}});
         ImportDeclaration* empty = t.import_node(std::nullopt, "m");
         // A clause without entries is not the same as no clause: this one prints `with {}`, where
         // the bare import in `ImportForms` ends right after its source string.
         empty->with_clause = t.with_clause({});
         ImportDeclaration* assert = t.import_node(std::nullopt, "m");
         // The keyword belongs to the clause, so `assert` must come out as `assert` and not be
         // turned into the default `with`.
         assert->with_clause = t.with_clause({{"type", "css"}}, WithClauseKeyword::Assert);
         return t.program({Statement::from_import_declaration(json),
                           Statement::from_import_declaration(empty),
                           Statement::from_import_declaration(assert)});
       },
       "import j from \"./a.json\" with { type: \"json\" };\nimport \"m\" with {};\n"
       "import \"m\" assert { type: \"css\" };\n",
       "import j from\"./a.json\"with{type:\"json\"};import\"m\"with{};"
       "import\"m\"assert{type:\"css\"};"},
  });
}

// Covers `export *` and braced lists, with and without a source module. Whether a string name may
// lose its quotes depends on the form, so the expected texts here differ from those for imports.
TEST(ModuleTest, ExportLists) {
  run_print_cases({
      {"export all",
       [](TreeBuilder& t) {
         // The second argument is the optional namespace name. An identifier prints bare and `"a
         // b"` keeps its quotes. Unlike in a braced list, a space remains between the string name
         // and `from` in the minified text.
         return t.program(
             {t.export_all("m"), t.export_all("m", t.men("ns")), t.export_all("m", t.mes("a b"))});
       },
       "export * from \"m\";\nexport * as ns from \"m\";\nexport * as \"a b\" from \"m\";\n",
       "export*from\"m\";export*as ns from\"m\";export*as\"a b\" from\"m\";"},
      // The space before the clause stays under `minify` here.
      {"export all with a clause",
       [](TreeBuilder& t) {
         // `ModuleExportName::none()` fills the place of the namespace name so that the clause can
         // be passed after it; the output then has no `as` part.
         return t.program(
             {t.export_all("m", ModuleExportName::none(), t.with_clause({{"type", "json"}}))});
       },
       "export * from \"m\" with { type: \"json\" };\n", "export*from\"m\" with{type:\"json\"};"},
      {"renamings",
       [](TreeBuilder& t) {
         // `default` is allowed as an exported name, though it is a reserved word, and a string
         // lets the exported name hold a space.
         return t.program({t.export_list({t.export_spec(t.men("a"), t.men("default")),
                                          t.export_spec(t.men("b"), t.mes("x y"))})});
       },
       "export { a as default, b as \"x y\" };\n", "export{a as default,b as\"x y\"};"},
      {"a renaming to the same name collapses",
       [](TreeBuilder& t) {
         // The empty list must still print: `export {}` has no bindings, yet it makes the file a
         // module, so dropping it would change how the file is read.
         return t.program(
             {t.export_list({t.export_spec(t.men("a"), t.men("a"))}), t.export_list({})});
       },
       "export { a };\nexport {};\n", "export{a};export{};"},
      {"re-exports",
       [](TreeBuilder& t) {
         // The kind is set on the specifier before it goes into the list, which gives `type T`
         // inside the braces and leaves its neighbour `"a"` untouched.
         ExportSpecifier type_spec = t.export_spec(t.men("T"), t.men("T"));
         type_spec.export_kind = ImportOrExportKind::Type;
         // Equal string names collapse to one here too, but the quotes stay: `"a"` names an export
         // of the other module and there is no local binding to write in its place, as there is
         // for an import.
         Statement reexport =
             t.export_from({t.export_spec(t.mes("a"), t.mes("a")), type_spec}, "m");
         Statement type_only = t.export_from({t.export_spec(t.men("U"), t.men("V"))}, "n");
         // Set on the whole declaration, the kind moves in front of the braces and covers the full
         // list, giving `export type { U as V }`.
         type_only.as_export_from_declaration()->export_kind = ImportOrExportKind::Type;
         type_only.as_export_from_declaration()->with_clause = t.with_clause({{"type", "x"}});
         return t.program({reexport, type_only});
       },
       "export { \"a\", type T } from \"m\";\nexport type { U as V } from \"n\" with { type: \"x\" "
       "};\n",
       "export{\"a\",type T}from\"m\";export type{U as V}from\"n\"with{type:\"x\"};"},
  });
}

// After `export default`, a leading `function` or `class` is read as a declaration. Expressions
// that begin with either word therefore need parentheses, and real declarations must go without
// them. The cases also check the ending: expressions take a semicolon, declarations do not.
TEST(ModuleTest, ExportDefault) {
  run_print_cases({
      {"a sequence keeps its parentheses",
       [](TreeBuilder& t) {
         // The grammar takes a single assignment expression after `export default`, so a bare `a,
         // b` would not parse.
         return t.program({t.export_default(t.seq({t.id("a"), t.id("b")}))});
       },
       "export default (a, b);\n", "export default(a,b);"},
      {"a function declaration ends its line without a semicolon",
       [](TreeBuilder& t) {
         // The empty name yields an anonymous function, which is legal as a declaration only in a
         // default export. The statement `x` after it shows where the line ends: a newline in the
         // spaced form, and nothing between `}` and `x` in the minified one.
         return t.program({t.export_default(ExportDefaultDeclarationKind::from_function_declaration(
                               t.function("", t.names({}), {}, FunctionType::FunctionDeclaration))),
                           t.expr_stmt(t.id("x"))});
       },
       "export default function() {}\nx;\n", "export default function(){}x;"},
      {"a function expression keeps its parentheses",
       [](TreeBuilder& t) { return t.program({t.export_default(t.paren(t.fn()))}); },
       "export default (function() {});\n", "export default(function(){});"},
      {"a called function expression keeps them too",
       [](TreeBuilder& t) { return t.program({t.export_default(t.call(t.fn()))}); },
       "export default (function() {})();\n", "export default(function(){})();"},
      {"a class expression keeps them, a class declaration does not",
       [](TreeBuilder& t) {
         // Both nodes are classes and only the wrapper tells them apart. The expression prints as
         // `(class {});` with its semicolon, the declaration as `class A {}` without one.
         return t.program({t.export_default(t.class_expr()),
                           t.export_default(ExportDefaultDeclarationKind::from_class_declaration(
                               t.class_node("A", {})))});
       },
       "export default (class {});\nexport default class A {}\n",
       "export default(class{});export default class A{}"},
      {"other expressions stand bare",
       [](TreeBuilder& t) {
         // An object literal needs no parentheses here, since `{` after `export default` can't
         // open a block as it would at the start of a statement.
         return t.program({t.export_default(t.id("a")), t.export_default(t.object({})),
                           t.export_default(t.arrow(t.names({}), t.num(1)))});
       },
       "export default a;\nexport default {};\nexport default () => 1;\n",
       "export default a;export default{};export default()=>1;"},
      // The decorator rule of classes applies here too.
      {"a decorated class",
       [](TreeBuilder& t) {
         Class* c = t.class_node("", {});
         // A decorator may be a dotted name, a call of one, or a parenthesized expression. `a[b]`
         // is neither of the first two, so it must print as `@(a[b])`.
         c->decorators = t.vec<Decorator>({t.decorator(t.index(t.id("a"), t.id("b")))});
         return t.program(
             {t.export_default(ExportDefaultDeclarationKind::from_class_declaration(c))});
       },
       "export default @(a[b]) class {}\n", "export default@(a[b])class{}"},
      // A function read in parentheses prints them itself; one without the
      // mark gets the decorator's: the same text either way.
      {"decorated by function expressions with and without the parentheses mark",
       [](TreeBuilder& t) {
         const Expression marked = t.fn();
         // The mark goes onto the function node through the pointer, so the `const` on the handle
         // `marked` does not stand in the way. The second decorator is left unmarked for
         // comparison.
         marked.as_function_expression()->pife = true;
         Class* c = t.class_node("", {});
         c->decorators = t.vec<Decorator>({t.decorator(marked), t.decorator(t.fn())});
         return t.program(
             {t.export_default(ExportDefaultDeclarationKind::from_class_declaration(c))});
       },
       "export default @(function() {}) @(function() {}) class {}\n",
       "export default@(function(){})@(function(){})class{}"},
      {"an interface",
       [](TreeBuilder& t) {
         // An interface ends like a class declaration, with its closing brace and no semicolon.
         return t.program(
             {t.export_default(ExportDefaultDeclarationKind::from_ts_interface_declaration(
                 t.interface_node("I", {})))});
       },
       "export default interface I {}\n", "export default interface I{}"},
  });
}

// In TypeScript `export default interface` followed by anything on its line
// starts an interface declaration, so the identifier `interface` first in a
// default export keeps parentheses there, and only there.
TEST(ModuleTest, DefaultExportOfTheNameInterfaceFollowsTheOutputDialect) {
  TreeBuilder t;
  // Three places for the same identifier: first in a default export, later in a default export,
  // and first in a plain statement. Only the first may change with the dialect.
  const Program program = t.program(
      {t.export_default(t.member(t.id("interface"), "x")),
       t.export_default(t.bin(BinaryOperator::Addition, t.id("a"), t.id("interface"))),
       t.expr_stmt(t.id("interface"))});
  CodegenOptions options;
  EXPECT_EQ(TreeBuilder::print(program, options),
            "export default interface.x;\nexport default a + interface;\ninterface;\n");
  // The same tree is printed again with nothing but the dialect changed. The parentheses go around
  // the identifier alone, `(interface).x`, which is enough to keep `interface` from being the
  // first token.
  options.dialect.typescript = true;
  EXPECT_EQ(TreeBuilder::print(program, options),
            "export default (interface).x;\nexport default a + interface;\ninterface;\n");
}

// Spacing around `=` differs between these forms when minified: `export = foo` keeps its spaces,
// while `import fs=require("fs")` drops them.
TEST(ModuleTest, TypeScriptModuleForms) {
  run_print_cases({
      {"export assignment and namespace export",
       [](TreeBuilder& t) {
         TSExportAssignment assignment;
         assignment.expression = t.id("foo");
         TSNamespaceExportDeclaration ns;
         ns.id.name = t.name("Lib");
         return t.program({Statement::from_ts_export_assignment(t.node(assignment)),
                           Statement::from_ts_namespace_export_declaration(t.node(ns))});
       },
       "export = foo;\nexport as namespace Lib;\n", "export = foo;export as namespace Lib;"},
      // The grammar reads an assignment expression after "=".
      {"export assignment of a sequence",
       [](TreeBuilder& t) {
         TSExportAssignment assignment;
         assignment.expression = t.seq({t.id("a"), t.id("b")});
         return t.program({Statement::from_ts_export_assignment(t.node(assignment))});
       },
       "export = (a, b);\n", "export = (a,b);"},
      {"import-equals forms",
       [](TreeBuilder& t) {
         // An import-equals declaration takes one of three references, and each is built once
         // here: `require("fs")`, the dotted name `B.C`, and the plain identifier `N`.
         TSExternalModuleReference external;
         external.expression = t.source("fs");
         TSImportEqualsDeclaration fs;
         fs.id.name = t.name("fs");
         fs.module_reference = TSModuleReference::from_external_module_reference(t.node(external));
         TSImportEqualsDeclaration alias;
         alias.id.name = t.name("A");
         // `qualified` returns the general type name, so the qualified variant has to be taken out
         // of it before it fits a module reference.
         alias.module_reference = TSModuleReference::from_qualified_name(
             t.qualified(t.tname("B"), "C").as_qualified_name());
         TSImportEqualsDeclaration type_alias;
         type_alias.id.name = t.name("T");
         // The kind prints after `import` and before the name, as in `import type T = N`.
         type_alias.import_kind = ImportOrExportKind::Type;
         IdentifierReference n;
         n.name = t.name("N");
         type_alias.module_reference = TSModuleReference::from_identifier_reference(t.node(n));
         return t.program({Statement::from_ts_import_equals_declaration(t.node(fs)),
                           t.export_(Statement::from_ts_import_equals_declaration(t.node(alias))),
                           Statement::from_ts_import_equals_declaration(t.node(type_alias))});
       },
       "import fs = require(\"fs\");\nexport import A = B.C;\nimport type T = N;\n",
       "import fs=require(\"fs\");export import A=B.C;import type T=N;"},
  });
}

TEST(ModuleTest, CommentsInsideSpecifiersStayOnTheLine) {
  TreeBuilder t;
  const std::string source = "export { /* a */ x };";
  // The offsets count into `source`: the comment covers 9 to 16, `x` covers 17 to 18, and the
  // whole statement is 21 characters long. Changing the string means recounting all of them.
  IdentifierName local;
  local.name = t.name("x");
  local.span = Span(17, 18);
  const ModuleExportName x = ModuleExportName::from_identifier_name(local);
  // One name serves as both local and exported name, so the specifier collapses to a single `x`
  // and the comment should appear once.
  ExportSpecifier spec = t.export_spec(x, x);
  Program program = t.program({t.at(t.export_list({spec}), 0, 21)});
  // The comment record holds a span and no text, so its words can only come from the source text
  // set here.
  program.source_text = t.atom(source);
  Comment c;
  c.span = Span(9, 16);
  // This must equal the start of the span of `x`, because comments are looked up by the position
  // they are attached to.
  c.attached_to = 17;
  c.kind = CommentKind::SingleLineBlock;
  c.position = CommentPosition::Leading;
  program.comments = t.vec<Comment>({c});
  EXPECT_EQ(TreeBuilder::print(program), "export { /* a */ x };\n");
}

TEST(ModuleTest, SourceMapNamesRenamedBindings) {
  // Source `import { a as b } from "m";`: the binding `b` was renamed to `c`.
  TreeBuilder t;
  const std::string source = "import { a as b } from \"m\";";
  ImportDeclarationSpecifier spec = t.import_spec(t.men("a"), "c");
  ImportSpecifier& s = *spec.as_import_specifier();
  // The span still covers `b` at offset 14 while the name is already `c`. That mismatch is what
  // tells the generator of a renaming.
  s.local.span = Span(14, 15);
  // This is a copy, so its new span has no effect until the name is stored back two lines below.
  IdentifierName imported = *s.imported.as_identifier_name();
  imported.span = Span(9, 10);
  s.imported = ModuleExportName::from_identifier_name(imported);
  ImportDeclaration* decl = t.import_node(Specs{spec}, "m");
  decl->span = Span(0, 27);
  decl->source.span = Span(23, 26);
  Program program = t.program({Statement::from_import_declaration(decl)});
  program.source_text = t.atom(source);
  program.span = Span(0, uint32_t(source.size()));
  CodegenOptions options;
  options.source_map_path = "in.ts";
  CodegenReturn result = Codegen::new_().with_options(options).build(program);
  EXPECT_EQ(result.code, "import { a as c } from \"m\";\n");
  // An assertion rather than an expectation, as the lines after it read through the optional.
  ASSERT_TRUE(result.map.has_value());
  EXPECT_EQ(result.map->names, std::vector<std::string_view>{"b"});
  // import, a, c (named "b"), the source string.
  std::vector<std::pair<uint32_t, uint32_t>> columns;
  std::vector<uint32_t> named;
  // Each token gives an output column, a source column and an index into `names`, with `kNoId`
  // where no original name is recorded.
  for (const sourcemap::SourceMapToken& token : result.map->tokens) {
    columns.emplace_back(token.dst_col, token.src_col);
    named.push_back(token.name_id);
  }
  // Output and source columns agree because `b` and `c` are both one character long, so the source
  // string starts at 23 in both texts. A longer new name would shift the last output column.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 0}, {9, 9}, {14, 14}, {23, 23}};
  EXPECT_EQ(columns, expected);
  // Only the third token, at the binding, carries a name: index 0, which is `b`. The imported name
  // `a` was not changed and so records none.
  EXPECT_EQ(named,
            (std::vector<uint32_t>{sourcemap::kNoId, sourcemap::kNoId, 0, sourcemap::kNoId}));
}

}  // namespace
}  // namespace nuv::codegen
