// Import and export declarations, import attributes, dynamic import, the
// module-position checks and the module record with its checks, through
// `parse_source`.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// Changes only `module_kind` on its own copy of the TypeScript settings, so the dialect stays
// TypeScript while the source counts as a script. The position tests need this pairing because the
// dialect and the module kind are checked separately.
SourceType typescript_script() {
  SourceType t = typescript();
  t.module_kind = ModuleKind::Script;
  return t;
}

// Swaps the argument order of `expect_shapes_as` so the source type can default to module
// JavaScript. A table without a trailing type is therefore parsed as a module; TypeScript, script
// and the other kinds have to be passed after the table.
void expect_shapes(std::initializer_list<ShapeCase> cases, SourceType type = module()) {
  expect_shapes_as(type, cases);
}

using ErrorCase = MessageCase;

// The counterpart of `expect_shapes` for diagnostics, with the same module default. A case with an
// empty message list states that the source is accepted, which lets valid neighbours sit in an
// error table.
void expect_messages(std::initializer_list<MessageCase> cases, SourceType type = module()) {
  expect_messages_as(type, cases);
}

// Reduces a diagnostic to its label positions in label order. Comparing the vectors therefore
// checks the number and order of the labels too, so swapping the two labels of a duplicate error
// would fail a test.
std::vector<Span> label_spans(const NuvDiagnostic& diagnostic) {
  std::vector<Span> spans;
  for (const LabeledSpan& label : diagnostic.labels()) spans.push_back(label.span);
  return spans;
}

// Keeps one entry per label and uses an empty string for a label without text, so index i here
// matches index i of `label_spans`.
std::vector<std::string> label_texts(const NuvDiagnostic& diagnostic) {
  std::vector<std::string> texts;
  for (const LabeledSpan& label : diagnostic.labels()) {
    // The explicit `string_view` gives both branches of the conditional one type, and
    // `emplace_back` then builds an owned string from it. The result does not depend on the
    // diagnostic staying alive.
    texts.emplace_back(label.label ? std::string_view(*label.label) : "");
  }
  return texts;
}

// Named specifiers print as an imported and local pair, with the name repeated when there is no
// `as`, so `b` gives `(b b)` and `c as d` gives `(c d)`. An empty list prints `{}` while a
// side-effect import prints nothing in that place, which keeps the two forms distinct.
TEST(ModuleTest, ImportShapes) {
  // The phase words need lookahead. In `import source from 'm'` the only `from` is the keyword, so
  // `source` is the binding; in `import source from from 'm'` the first `from` is the binding and
  // the second the keyword, so `source` is the phase. A comma after `defer` likewise makes it a
  // default binding.
  expect_shapes({
      {"import a from 'm'", "(import (default a) 'm')"},
      {"import 'm';", "(import 'm')"},
      {"import {} from 'm'", "(import {} 'm')"},
      {"import * as ns from 'm'", "(import (* ns) 'm')"},
      {"import a, * as ns from 'm'", "(import (default a) (* ns) 'm')"},
      {"import a, {b, c as d, 'e-f' as ef, default as g, if as h,} from 'm'",
       "(import (default a) (b b) (c d) ('e-f' ef) (default g) (if h) 'm')"},
      {"import { as } from 'm'", "(import (as as) 'm')"},
      {"import 'm' with { type: 'json' }", "(import 'm' (with (: type 'json')))"},
      {"import x from 'm' with { 'a-b': 'c', d: 'e', }",
       "(import (default x) 'm' (with (: 'a-b' 'c') (: d 'e')))"},
      {"import x from 'm' assert { type: 'json' }",
       "(import (default x) 'm' (assert (: type 'json')))"},
      // With a line break before it, `assert` starts the next statement.
      {"import x from 'm'\nassert({})", "(import (default x) 'm'); (call assert (object))"},
      // `source` and `defer` are phases only before a binding or a list.
      {"import source from 'm'", "(import (default source) 'm')"},
      {"import source x from 'm'", "(import source (default x) 'm')"},
      {"import source from from 'm'", "(import source (default from) 'm')"},
      {"import defer * as ns from 'm'", "(import defer (* ns) 'm')"},
      {"import defer from 'm'", "(import (default defer) 'm')"},
      {"import defer, { a } from 'm'", "(import (default defer) (a a) 'm')"},
      // In JavaScript `type` is an ordinary name.
      {"import type from 'm'", "(import (default type) 'm')"},
      {"import type, { a } from 'm'", "(import (default type) (a a) 'm')"},
  });
}

// Spans are half-open offsets into the source. Here the statement ends at 52, past the semicolon
// at 51, while the `with` clause ends at 51, just after its closing brace.
TEST(ModuleTest, ImportNodes) {
  const Parsed p = parse("import a, { b as c } from 'm' with { type: 'json' };");
  const ast::ImportDeclaration* import = p.result.program->body[0].as_import_declaration();
  // The `as_` accessors give null when the node is of another kind, so a fatal assertion has to
  // come before the first dereference. A plain EXPECT would let the test run on into a null
  // pointer.
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->span, Span(0, 52));
  EXPECT_FALSE(import->phase.has_value());
  EXPECT_EQ(import->import_kind, ast::ImportOrExportKind::Value);
  // The specifier list is optional, and both its presence and its length are asserted before it is
  // indexed below.
  ASSERT_TRUE(import->specifiers);
  ASSERT_EQ(import->specifiers->len(), 2u);
  const ast::ImportDefaultSpecifier* d = (*import->specifiers)[0].as_import_default_specifier();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->span, Span(7, 8));
  const ast::ImportSpecifier* named = (*import->specifiers)[1].as_import_specifier();
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->span, Span(12, 18));
  // The imported side is a plain name because it refers to an export of the other module, not to a
  // binding in this source. Only the local side, `c`, introduces a binding.
  EXPECT_NE(named->imported.as_identifier_name(), nullptr);
  EXPECT_EQ(named->local.name, "c");
  EXPECT_EQ(named->local.span, Span(17, 18));
  EXPECT_EQ(import->source.value, "m");
  EXPECT_EQ(import->source.span, Span(26, 29));
  ASSERT_NE(import->with_clause, nullptr);
  EXPECT_EQ(import->with_clause->keyword, ast::WithClauseKeyword::With);
  EXPECT_EQ(import->with_clause->span, Span(30, 51));
  ASSERT_EQ(import->with_clause->with_entries.len(), 1u);
  EXPECT_NE(import->with_clause->with_entries[0].key.as_identifier_name(), nullptr);

  const Parsed side = parse("import 'm'");
  // A side-effect import has no list at all, which differs from `import {} from 'm'` with its
  // present but empty list. Code that walks the specifiers must allow for the missing list.
  EXPECT_FALSE(side.result.program->body[0].as_import_declaration()->specifiers.has_value());
  const Parsed ns = parse("import * as ns from 'm'");
  EXPECT_EQ((*ns.result.program->body[0].as_import_declaration()->specifiers)[0]
                .as_import_namespace_specifier()
                ->span,
            Span(7, 14));
  // A specifier without `as` binds the imported name where it stands.
  const Parsed plain = parse("import { \\u0061 } from 'm'");
  // The escape is decoded for the name but not for the position: the local name is `a`, one
  // character, while its span 9 to 15 covers the six characters of the escape as written.
  const ast::ImportSpecifier* a =
      (*plain.result.program->body[0].as_import_declaration()->specifiers)[0].as_import_specifier();
  EXPECT_EQ(a->local.name, "a");
  EXPECT_EQ(a->local.span, Span(9, 15));
}

// Covers syntax errors, duplicate attribute keys and the limits on phases and binding names. Most
// malformed statements stop at the first unexpected token, so they expect a single message.
TEST(ModuleTest, ImportErrors) {
  // Attribute keys are compared by value, so `a` and `'a'` collide. Without `as`, the imported
  // name is also the local binding, which is why `{ default }` and `{ 'a-b' }` fail here although
  // `default as g` and `'e-f' as ef` pass in the shape test. Escapes are refused only where the
  // word acts as a keyword.
  expect_messages({
      {"import a, b from 'm'", {"Unexpected token"}},
      {"import x 'm'", {"Expected `from` but found `string`"}},
      {"import {a} 'm'", {"Expected `from` but found `string`"}},
      {"import * from 'm'", {"Expected `as` but found `from`"}},
      {"import {a} from b", {"Unexpected token"}},
      {"import { a b } from 'm'", {"Expected `,` or `}` but found `Identifier`"}},
      {"import { a", {"Expected `,` or `}` but found `EOF`"}},
      {"import x from 'm' with { a: '1', a: '2' }", {"Identifier `a` has already been declared"}},
      {"import x from 'm' with { a: '1', 'a': '2' }", {"Identifier `a` has already been declared"}},
      {"import x from 'm' with { a: 1 }",
       {"Only string literals are allowed as module attribute values."}},
      {"import x from 'm' with { a: '1' b: '2' }", {"Expected `,` or `}` but found `Identifier`"}},
      {"import source { a } from 'm'",
       {"Only a single default import is allowed in a source phase import."}},
      {"import source * as ns from 'm'",
       {"Only a single default import is allowed in a source phase import."}},
      {"import source x, { a } from 'm'", {"Expected `from` but found `,`"}},
      {"import defer x from 'm'", {"Default imports are not allowed in a deferred import."}},
      {"import defer { a } from 'm'", {"Named imports are not allowed in a deferred import."}},
      // `type` is a default binding in JavaScript, so `from` is missing.
      {"import type { a } from 'm'", {"Expected `from` but found `{`"}},
      {"import { 'a-b' } from 'm'", {"Identifier expected."}},
      {"import { a as 'b' } from 'm'", {"Identifier expected."}},
      {"import { default } from 'm'",
       {"Identifier expected. 'default' is a reserved word that cannot be used here."}},
      {"import { a as null } from 'm'",
       {"Identifier expected. 'null' is a reserved word that cannot be used here."}},
      {"import \\u0073ource x from 'm'", {"Keywords cannot contain escape characters"}},
      {"import x fr\\u006fm 'm'", {"Keywords cannot contain escape characters"}},
      // An escaped `source` that names the default binding is fine.
      {"import \\u0073ource from 'm'", {}},
  });
  // The duplicate attribute points back at the first key.
  const Parsed p = parse("import x from 'm' with { a: '1', a: '2' }");
  // The first label belongs to the earlier key at 25 and the second to the repeated key at 33. The
  // spans cover the keys alone, not their values.
  const NuvDiagnostic& duplicate = p.only_error();
  EXPECT_EQ(label_spans(duplicate), (std::vector<Span>{Span(25, 26), Span(33, 34)}));
  EXPECT_EQ(label_texts(duplicate), (std::vector<std::string>{"`a` has already been declared here",
                                                              "It can not be redeclared here"}));
  // The phase errors sit on the phase keyword.
  EXPECT_EQ(label_spans(parse("import defer x from 'm'").only_error()),
            std::vector<Span>{Span(7, 12)});
  // A plain syntax error is labelled on the offending token instead. After `a,` only a namespace
  // or a braced list can follow, so the label covers `b` at offset 10.
  EXPECT_EQ(label_spans(parse("import a, b from 'm'").only_error()),
            std::vector<Span>{Span(10, 11)});
}

// `type` is not reserved, so the parser has to decide from the following tokens whether it is a
// modifier or a name. These cases fix that decision at both levels, before the import clause and
// inside the braces.
TEST(ModuleTest, TypeScriptImports) {
  // Inside the braces the number of `as` words decides. `type as` is a type-only import of `as`;
  // `type as as` imports `type` under the local name `as`; `type as as x` is a type-only import of
  // `as` renamed to `x`. `type as x` has a single `as` followed by a name, so there `type` is the
  // imported name.
  expect_shapes(
      {
          {"import type from 'm'", "(import (default type) 'm')"},
          {"import type T from 'm'", "(import type (default T) 'm')"},
          {"import type { a } from 'm'", "(import type (a a) 'm')"},
          {"import type * as ns from 'm'", "(import type (* ns) 'm')"},
          {"import type from from 'm'", "(import type (default from) 'm')"},
          {"import type, { a } from 'm'", "(import (default type) (a a) 'm')"},
          {"import { type A, type B as C, type, type as x } from 'm'",
           "(import (type-only A A) (type-only B C) (type type) (type x) 'm')"},
          // `type as`, `type as as` and `type as as X`.
          {"import { type as } from 'm'", "(import (type-only as as) 'm')"},
          {"import { type as as } from 'm'", "(import (type as) 'm')"},
          {"import { type as as x } from 'm'", "(import (type-only as x) 'm')"},
          {"import { type 'a-b' as ab } from 'm'", "(import (type-only 'a-b' ab) 'm')"},
      },
      typescript());
  // These combinations are rejected only under the TypeScript settings. The escaped spellings fail
  // because `type` would have to act as a modifier there, and a modifier must be written without
  // escapes.
  expect_messages(
      {
          {"import type T, { a } from 'm'",
           {"A type-only import can specify a default import or named bindings, but not both."}},
          // Neither a side-effect import nor a default named `type`.
          {"import type 'm'", {"Expected `from` but found `string`"}},
          {"import type T, * as ns from 'm'",
           {"A type-only import can specify a default import or named bindings, but not both."}},
          {"import type { type A } from 'm'",
           {"The 'type' modifier cannot be used on a named import when 'import type' is used on "
            "its import statement."}},
          {"import \\u0074ype T from 'm'", {"Keywords cannot contain escape characters"}},
          {"import { \\u0074ype A } from 'm'", {"Keywords cannot contain escape characters"}},
      },
      typescript());
  // The label covers the default binding `T` at 12, not the named list after it.
  EXPECT_EQ(label_spans(parse("import type T, { a } from 'm'", typescript()).only_error()),
            std::vector<Span>{Span(12, 13)});
  // The label covers the whole specifier `type A`, from the inner modifier at 14 to the end of the
  // name at 20. The outer `type` at 7 is not marked.
  EXPECT_EQ(label_spans(parse("import type { type A } from 'm'", typescript()).only_error()),
            std::vector<Span>{Span(14, 20)});
  // An inline modifier is stored on the specifier it precedes, so a tool that drops type imports
  // has to look at the kind of each specifier as well as the kind of the statement.
  const Parsed p = parse("import { type A } from 'm'", typescript());
  EXPECT_EQ((*p.result.program->body[0].as_import_declaration()->specifiers)[0]
                .as_import_specifier()
                ->import_kind,
            ast::ImportOrExportKind::Type);
}

// The tree keeps three forms apart: a list of local names, a list taken from another module, and a
// star export. For the two braced forms only a `from` after the closing brace tells which it is.
TEST(ModuleTest, ExportShapes) {
  // Names such as `default` and `if` may stand on the local side when `from` follows, because they
  // then name exports of the other module. `export default` takes either a declaration or an
  // expression, and the parentheses of `(1 + 2)` stay in the tree as their own node.
  expect_shapes({
      {"export {}", "(export-list)"},
      {"export { a, b as c, d as 'e f', e as default, };",
       "(export-list (a a) (b c) (d 'e f') (e default))"},
      {"export { a } from 'm'", "(export-from (a a) 'm')"},
      {"export { default, 'x' as y, if } from 'm' with { type: 'json' }",
       "(export-from (default default) ('x' y) (if if) 'm' (with (: type 'json')))"},
      {"export * from 'm'", "(export* 'm')"},
      {"export * as ns from 'm'", "(export* (as ns) 'm')"},
      {"export * as 'a b' from 'm' with { type: 'json' }",
       "(export* (as 'a b') 'm' (with (: type 'json')))"},
      {"export default 1", "(export-default 1)"},
      {"export default (1 + 2);", "(export-default (paren (+ 1 2)))"},
      {"export default x", "(export-default x)"},
      {"export default function () {}", "(export-default (function (params) (body)))"},
      {"export default function f(a) {}", "(export-default (function f (params a) (body)))"},
      {"export default function* g() {}", "(export-default (function* g (params) (body)))"},
      {"export default async function () {}", "(export-default (async-function (params) (body)))"},
      {"export default async () => {}", "(export-default (async=> (params) (body)))"},
      // After a line break `async` is a name and the function stands alone.
      {"export default async\nfunction f() {}",
       "(export-default async); (function f (params) (body))"},
      // In JavaScript `interface` and `abstract` are names.
      {"export default interface", "(export-default interface)"},
  });
}

// The kind of node used for the local side matters to later passes: a reference has to be resolved
// to a binding in this source, a name must not be. The parser can settle this only after the
// braces, once it has seen whether `from` follows.
TEST(ModuleTest, ExportNodes) {
  // The local names of a local list refer to bindings; those of a
  // re-export stay names.
  const Parsed local = parse("export { a as b };");
  const ast::ExportSpecifiersDeclaration* list =
      local.result.program->body[0].as_export_specifiers_declaration();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->span, Span(0, 18));
  EXPECT_NE(list->specifiers[0].local.as_identifier_reference(), nullptr);
  EXPECT_NE(list->specifiers[0].exported.as_identifier_name(), nullptr);
  // The specifier runs from `a` at 9 to the end of `b` at 15, leaving out the braces. The
  // statement span of 0 to 18 includes the semicolon.
  EXPECT_EQ(list->specifiers[0].span, Span(9, 15));
  const Parsed from = parse("export { a } from 'm'");
  const ast::ExportFromDeclaration* reexport =
      from.result.program->body[0].as_export_from_declaration();
  ASSERT_NE(reexport, nullptr);
  // The same text `a` is a name here, not a reference, since the binding lives in module `m`.
  // Treating it as a reference would look up an unrelated local `a`.
  EXPECT_NE(reexport->specifiers[0].local.as_identifier_name(), nullptr);

  const Parsed d = parse("export default function () {}");
  const ast::ExportDefaultDeclaration* node =
      d.result.program->body[0].as_export_default_declaration();
  ASSERT_NE(node, nullptr);
  // An anonymous function after `export default` is still a declaration, although it has no name.
  // Its span starts at the `function` keyword at 15, while the enclosing export node starts at 0.
  const ast::Function* function = node->declaration.as_function_declaration();
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->type, ast::FunctionType::FunctionDeclaration);
  EXPECT_EQ(function->span, Span(15, 29));
  // The name is optional on a function node even when its type is `FunctionDeclaration`, so code
  // that handles declarations cannot assume an `id`.
  EXPECT_FALSE(function->id.has_value());
  EXPECT_EQ(node->span, Span(0, 29));
}

// The annotation stands after `export default`, not in front of the whole statement, and must
// still reach the function. The tree shows it as `pure`.
TEST(ModuleTest, ExportDefaultNoSideEffectsAnnotation) {
  const Parsed p = parse("export default /* #__NO_SIDE_EFFECTS__ */ function f() {}");
  EXPECT_EQ(p.tree(), "(export-default (function pure f (params) (body)))");
  ASSERT_EQ(p.result.program->comments.len(), 1u);
  // The comment itself is marked as attached as well, so a consumer of the comment list can see
  // that the annotation was taken up by a function.
  EXPECT_EQ(p.result.program->comments[0].annotation,
            ast::CommentAnnotation::NoSideEffectsAttached);
  // With `async` the comment precedes that word and not `function`, so the annotation has to be
  // carried past the modifier.
  const Parsed async = parse("export default /* #__NO_SIDE_EFFECTS__ */ async function () {}");
  EXPECT_EQ(async.tree(), "(export-default (async-function pure (params) (body)))");
}

// Separates errors the parser continues after, which may give several messages for one statement,
// from plain syntax errors that give one.
TEST(ModuleTest, ExportErrors) {
  // In `{ if as x, a, static, null as y }` the local sides are checked one by one: `if`, `static`
  // and `null` are each refused and `a` passes, giving three messages. `static` counts because
  // module code is strict. A new name after `as` does not help, since the local side would still
  // have to refer to a binding.
  expect_messages({
      {"export { 'a' }", {"A string literal cannot be used as an exported binding without `from`"}},
      {"export { default }",
       {"A reserved word cannot be used as an exported binding without `from`"}},
      {"export { if as x, a, static, null as y }",
       {"A reserved word cannot be used as an exported binding without `from`",
        "A reserved word cannot be used as an exported binding without `from`",
        "A reserved word cannot be used as an exported binding without `from`"}},
      {"export { a", {"Expected `,` or `}` but found `EOF`"}},
      {"export { a,", {"Expected `}` but found `EOF`"}},
      {"export { a } from b", {"Unexpected token"}},
      {"export * as ns 'm'", {"Expected `from` but found `string`"}},
      {"export * 'm'", {"Expected `from` but found `string`"}},
      {"export default", {"Unexpected token"}},
      {"export { '\\uD800' as a } from 'm'",
       {"An export name cannot include a unicode lone surrogate"}},
      {"export import x from 'm'", {"Unexpected export."}},
      {"@a export default function f() {}", {"Decorators are not valid here."}},
      {"export default @a @b function f() {}",
       {"Decorators are not valid here.", "Decorators are not valid here."}},
      {"export def\\u0061ult 1", {"Keywords cannot contain escape characters"}},
  });
  // The help names both sides the way the message shows them.
  const Parsed string = parse("export { 'a' as b }");
  // The suggestion shows the string in double quotes although the source uses single ones, so the
  // test pins the rendered name and not a copy of the source text.
  EXPECT_EQ(
      string.only_error().help(),
      std::optional<std::string_view>("Did you mean `export { \"a\" as b } from 'some-module'`?"));
  // The label covers the local string with its quotes, 9 to 12, and not the renamed side.
  EXPECT_EQ(label_spans(string.only_error()), std::vector<Span>{Span(9, 12)});
  const Parsed reserved = parse("export { default }");
  // The source has no `as`, yet the help spells out both sides, so `default` appears twice in the
  // suggestion.
  EXPECT_EQ(reserved.only_error().help(),
            std::optional<std::string_view>(
                "Did you mean `export { default as default } from 'some-module'`?"));
  // `export import` of a plain import is reported over the import.
  EXPECT_EQ(label_spans(parse("export import x from 'm'").only_error()),
            std::vector<Span>{Span(7, 24)});
}

// Covers the export forms that exist only in TypeScript and the two levels of the `type` modifier,
// which follow the same rules as on imports.
TEST(ModuleTest, TypeScriptExports) {
  // As in an import list, `type as as c` is a type-only specifier for `as` renamed to `c`. A
  // `type` before the braces marks the whole statement, one inside marks only its own specifier.
  expect_shapes(
      {
          {"export = x;", "(export= x)"},
          {"export = a + b", "(export= (+ a b))"},
          {"export as namespace N;", "(export-as-namespace N)"},
          {"export type { A }", "(export-list type (A A))"},
          {"export type { A } from 'm'", "(export-from type (A A) 'm')"},
          {"export type * from 'm'", "(export* type 'm')"},
          {"export type * as ns from 'm'", "(export* type (as ns) 'm')"},
          {"export { type A, b, type as as c }",
           "(export-list (type-only A A) (b b) (type-only as c))"},
      },
      typescript());
  expect_messages(
      {
          {"export type { type A }",
           {"The 'type' modifier cannot be used on a named export when 'export type' is used on "
            "its export statement."}},
      },
      typescript());
  // `export =` and `export as namespace` are module syntax.
  SourceType unambiguous_ts = typescript();
  // An unambiguous source starts without a settled kind, and the syntax found in it decides. Forms
  // such as `export =` have to take part in that decision just as an ordinary export does.
  unambiguous_ts.module_kind = ModuleKind::Unambiguous;
  // The program's own `source_type` carries the settled kind, so a caller reads the outcome from
  // the result and not from the type it passed in.
  EXPECT_EQ(parse("export = x", unambiguous_ts).result.program->source_type.module_kind,
            ModuleKind::Module);
  EXPECT_TRUE(
      parse("export as namespace N", unambiguous_ts).result.module_record.has_module_syntax);
}

// Runs the tables as script code, since a dynamic import is an expression and is allowed where
// import declarations are not.
TEST(ModuleTest, DynamicImport) {
  // The options argument is an ordinary expression, and a trailing comma is accepted after either
  // the first or the second argument. The call takes part in larger expressions, as in
  // `import('m').then(f)`.
  expect_shapes(
      {
          {"import('m')", "(import-call 'm')"},
          {"import('m', { with: { type: 'json' } })",
           "(import-call 'm' (object (prop with (object (prop type 'json')))))"},
          {"import(a, b,)", "(import-call a b)"},
          {"import(a,)", "(import-call a)"},
          {"import.source('m')", "(import-call source 'm')"},
          {"import.defer('m')", "(import-call defer 'm')"},
          {"x = import(import('a'))", "(= x (import-call (import-call 'a')))"},
          {"import('m').then(f)", "(call (. (import-call 'm') then) f)"},
      },
      script());
  // Spread is refused in both positions, and a third argument gets its own message in place of a
  // complaint about a missing parenthesis. `import.source` without parentheses is incomplete,
  // because the phase form exists only as a call.
  expect_messages(
      {
          {"import()", {"import() requires a specifier."}},
          {"import(...a)", {"Argument of dynamic import cannot be a spread element."}},
          {"import(a, ...b)", {"Argument of dynamic import cannot be a spread element."}},
          {"import(a, b, c)",
           {"Dynamic imports can only accept a module specifier and an optional set of "
            "attributes as arguments"}},
          {"import.source", {"Expected `(` but found `EOF`"}},
          {"new import('m')", {"Cannot use new with dynamic import"}},
      },
      script());
  EXPECT_EQ(label_spans(parse("import()").only_error()), std::vector<Span>{Span(0, 8)});
  // The label starts at `import` and stops at 12, just past the second comma at 11. The third
  // argument at 13 lies outside it.
  EXPECT_EQ(label_spans(parse("import(a, b, c)").only_error()), std::vector<Span>{Span(0, 12)});
  // Only the three dots at 7 to 10 are marked, not the operand after them.
  EXPECT_EQ(label_spans(parse("import(...a)").only_error()), std::vector<Span>{Span(7, 10)});

  const Parsed p = parse("import.defer('m', o)");
  // The expression span covers the whole call, from `import` at 0 to past the closing parenthesis
  // at 19. The phase is stored as a field, so `defer` does not show up as a member access on
  // another expression.
  const ast::ImportExpression* call =
      p.result.program->body[0].as_expression_statement()->expression.as_import_expression();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->span, Span(0, 20));
  EXPECT_EQ(call->phase, ast::ImportPhase::Defer);
  EXPECT_TRUE(call->options.is_some());
}

// Two separate questions are tested: whether the source kind allows module syntax at all, and
// whether the statement stands in a place that allows it. Each has its own message.
TEST(ModuleTest, ModuleSyntaxPosition) {
  // In a script the source kind decides first, so the import nested in a block gets the same
  // message as one at the top level. In the last case `import('m')` is accepted and only
  // `import.meta` is reported.
  expect_messages(
      {
          {"import a from 'm'", {"Cannot use import statement outside a module"}},
          {"export { a }", {"Cannot use export statement outside a module"}},
          {"{ import a from 'm' }", {"Cannot use import statement outside a module"}},
          {"import('m'); import.meta", {"Unexpected import.meta expression"}},
      },
      script());
  // CommonJS sources are refused in the same words as scripts, so an `export default` there does
  // not turn the file into a module.
  expect_messages({{"export default 1", {"Cannot use export statement outside a module"}}},
                  commonjs());
  // Here the source is already a module, so only the position is wrong, and the message names the
  // kind of statement and the top level.
  expect_messages({
      {"{ import a from 'm' }",
       {"'import statement' declaration can only be used at the top level of a module"}},
      {"function f() { export { a } }",
       {"'export statement' declaration can only be used at the top level of a module"}},
  });
  // With an unambiguous source a misplaced export gets the position message, not the one about
  // being outside a module.
  expect_messages(
      {{"{ export { a } }",
        {"'export statement' declaration can only be used at the top level of a module"}}},
      unambiguous());
  // In a TypeScript script only stripping tells whether module syntax stays.
  expect_messages({{"import a from 'm'; export { a }", {}}}, typescript_script());
  // Below the top level, TypeScript holds module syntax only in namespace
  // bodies and ambient declarations; an import-equals declaration becomes a
  // variable anywhere.
  const std::string kNestedExport =
      "'export statement' declaration can only be used at the top level of a module";
  const std::string kNestedImport =
      "'import statement' declaration can only be used at the top level of a module";
  // The nested results are the same for a TypeScript module and a TypeScript script, because they
  // depend on the enclosing construct and not on the module kind.
  for (const SourceType type : {typescript(), typescript_script()}) {
    // The nearest enclosing construct counts. A namespace body accepts `export const a`, but a
    // block inside that body does not. `export import a = N.b` in a block is refused for its
    // `export`, while a bare `import a = N.a` in a function body passes.
    expect_messages(
        {
            {"{ export const y = 2; }", {kNestedExport}},
            {"switch (1) { case 1: export const x = 1; }", {kNestedExport}},
            {"function f() { export default 1; }", {kNestedExport}},
            {"if (a) export { a };", {kNestedExport}},
            {"namespace N { { export const a = 1; } }", {kNestedExport}},
            {"function f() { export declare const a: 1; }", {kNestedExport}},
            {"{ export import a = N.b; }", {kNestedExport}},
            {"{ import a from 'm'; }", {kNestedImport}},
            {"function f() { import type { T } from 'm'; }", {kNestedImport}},
            {"namespace N { export const a = 1; export namespace M { export let b; } }", {}},
            {"namespace N { import a = M.a; export import b = M.b; }", {}},
            {"function f() { import a = N.a; }", {}},
            {"declare namespace N { namespace M { export const a: 1; } }", {}},
            {"declare module 'm' { import a from 'n'; export { a }; export default a; }", {}},
            {"declare global { export interface I {} }", {}},
        },
        type);
  }
  // The statement is still parsed.
  const Parsed p = parse("import a from 'm'", script());
  // The position check reports but does not drop anything: the tree holds the full import, and the
  // label covers just the keyword at 0 to 6.
  EXPECT_EQ(p.tree(), "(import (default a) 'm')");
  EXPECT_EQ(label_spans(p.only_error()), std::vector<Span>{Span(0, 6)});
}

// Checks how an undecided source is settled. Import and export declarations make it a module, and
// with only a dynamic import it ends as a script. The kind also changes how `await` reads.
TEST(ModuleTest, UnambiguousSources) {
  // `await(0)` is the telling case. As script code it is a call of a function named `await`; as
  // module code it is the operator applied to `(0)`, printed as `(await (paren 0))`. The expected
  // tree thus shows which reading was kept.
  const struct {
    std::string_view source;
    ModuleKind kind;
    std::string_view tree;
  } cases[] = {
      {"import 'm'", ModuleKind::Module, "(import 'm')"},
      {"x; export {}", ModuleKind::Module, "x; (export-list)"},
      {"import('m')", ModuleKind::Script, "(import-call 'm')"},
      // After `export`, `await` is the operator.
      {"export {}; await(0)", ModuleKind::Module, "(export-list); (await (paren 0))"},
      // A statement before the module syntax is read again as module code.
      {"await(0); import x from 'm'", ModuleKind::Module,
       "(await (paren 0)); (import (default x) 'm')"},
  };
  for (const auto& c : cases) {
    // Errors, kind and tree are checked together, because a source could settle on the right kind
    // and still keep a statement in its script reading.
    const Parsed p = parse(c.source, unambiguous());
    EXPECT_TRUE(p.result.errors.empty())
        << c.source << ": " << ::testing::PrintToString(p.messages());
    EXPECT_EQ(p.result.program->source_type.module_kind, c.kind) << c.source;
    EXPECT_EQ(p.tree(), c.tree) << c.source;
  }
}

// Reading a statement again must not disturb what was collected after it, nor leave behind what
// its first reading collected. The first half checks errors and the second half records.
TEST(ModuleTest, ReparseKeepsLaterErrorsAndRecordsOnce) {
  // The invalid escape after the re-parsed statement stays reported.
  const Parsed p = parse("await(0); import x from \"m\"; \"\\x4\";", unambiguous());
  // The comparison is against the full list, so a lost message and a doubled one would both fail.
  EXPECT_EQ(p.messages(), Messages{"Invalid escape sequence"});
  EXPECT_EQ(p.tree(), "(await (paren 0)); (import (default x) \"m\"); \"\\x4\"");
  // The dynamic import of the re-parsed statement is recorded once.
  const Parsed twice = parse("await(import('a')); import x from 'm';", unambiguous());
  EXPECT_TRUE(twice.result.errors.empty()) << ::testing::PrintToString(twice.messages());
  EXPECT_EQ(twice.tree(), "(await (paren (import-call 'a'))); (import (default x) 'm')");
  // The first reading of `await(import('a'))` already meets the dynamic import, and the second
  // meets it again. Two entries here would mean that the records of the discarded reading were
  // kept.
  ASSERT_EQ(twice.result.module_record.dynamic_imports.len(), 1u);
  // The recorded call is the inner one, 6 to 17, without the surrounding `await(` and its closing
  // parenthesis.
  EXPECT_EQ(twice.result.module_record.dynamic_imports[0].span, Span(6, 17));
  EXPECT_EQ(twice.result.module_record.import_entries.len(), 1u);
}

// Decorators may stand before or after `export`, but not on both sides. In either place they end
// up on the class and not on the export node.
TEST(ModuleTest, ExportedDeclarations) {
  // A declaration with several declarators stays one export node, and patterns are kept as
  // patterns. The names they bind are checked separately through the module record.
  expect_shapes({
      {"export const a = 1, {b, c: [d]} = o;",
       "(export (const (= a 1) (= (object-pattern b (: c (array-pattern d))) o)))"},
      {"export function f() {}", "(export (function f (params) (body)))"},
      {"export async function f() {}", "(export (async-function f (params) (body)))"},
      {"export class C {}", "(export (class C (body)))"},
      {"export @b class C {}", "(export (class C (@ b) (body)))"},
      {"@a export class C {}", "(export (class C (@ a) (body)))"},
      {"export default class {}", "(export-default (class (body)))"},
      {"export default @b class C {}", "(export-default (class C (@ b) (body)))"},
      {"@a export default class C extends D {}",
       "(export-default (class C (@ a) (extends D) (body)))"},
  });
  // Using both decorator positions is an error with and without `default`. After `export @b` the
  // parser requires a class, so a function or a `const` there is an unexpected token.
  expect_messages({
      {"@a export @b class C {}",
       {"Decorators may not appear after 'export' or 'export default' if they also appear "
        "before 'export'."}},
      {"@a export default @b class C {}",
       {"Decorators may not appear after 'export' or 'export default' if they also appear "
        "before 'export'."}},
      {"export export function f() {}", {"'export' modifier already seen."}},
      // Decorators lead only into a class.
      {"export @b function f() {}", {"Unexpected token"}},
      {"export @b const x = 1;", {"Unexpected token"}},
  });
  // With decorators before `export`, the declaration starts at the first.
  const Parsed p = parse("@a export @b class C {}");
  // With decorators on both sides the tree carries only `@a`, the one before `export`. The
  // statement span still begins at that decorator, at offset 0, and runs to the closing brace at
  // 22.
  EXPECT_EQ(p.tree(), "(export (class C (@ a) (body)))");
  EXPECT_EQ(p.result.program->body[0].span(), Span(0, 23));
  EXPECT_EQ(label_spans(parse("export export function f() {}").only_error()),
            std::vector<Span>{Span(7, 13)});
}

// These forms depend on the TypeScript setting: `export default interface` alone exports a name in
// JavaScript, while here `interface I {}` after `default` is a declaration.
TEST(ModuleTest, TypeScriptExportedDeclarations) {
  expect_shapes(
      {
          {"export import A = B.C", "(export (import= A (. B C)))"},
          {"export default interface I {}", "(export-default (interface I (body 0)))"},
          {"export default abstract class {}", "(export-default (class abstract (body)))"},
          {"export @b abstract class C {}", "(export (class C abstract (@ b) (body)))"},
          {"import x = require('m')", "(import= x (require 'm'))"},
          {"import type x = require('m')", "(import-type= x (require 'm'))"},
      },
      typescript());
  // `declare` makes the declaration ambient: a function without a body.
  const Parsed p = parse("export declare function f(): void;", typescript());
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  // The chain assumes that the first statement is a named export, so the error check above must be
  // fatal; a failed parse might leave another kind of node there.
  const ast::Function* f = p.result.program->body[0]
                               .as_export_named_declaration()
                               ->declaration.as_function_declaration();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->declare);
  // The function starts at its `declare` modifier at 7, not at the `function` keyword at 15.
  // Modifiers belong to the declaration, whereas `export` belongs to the outer node.
  EXPECT_EQ(f->span.start, 7u);
}

// Read as a script, `await` followed by a line break ends a statement by itself, so `f()` is a
// second statement. Read as a module, both form `await f()`. The second reading therefore replaces
// two statements with one, and the parser has to continue after the text it consumed.
TEST(ModuleTest, ReparseOfAStatementThatRunsOn) {
  // As module code `await` takes the next line as its operand; the
  // statement that line made of its own goes, with its records.
  const struct {
    std::string_view source;
    std::string_view tree;
    // The messages are compared in full. In the `'\x4'` case that string is first a statement of
    // its own and then the operand of `await`, yet its error must appear once, next to the one for
    // `'\x5'`.
    Messages messages;
  } cases[] = {
      {"await\nf(); import x from 'm';", "(await (call f)); (import (default x) 'm')", {}},
      {"await\nawait(0); import x from 'm';",
       "(await (await (paren 0))); (import (default x) 'm')",
       {}},
      {"await\n'\\x4'; '\\x5'; import x from 'm';",
       "(await '\\x4'); '\\x5'; (import (default x) 'm')",
       {"Invalid escape sequence", "Invalid escape sequence"}},
      {"await(0); '\\x4'; await(1); '\\x5'; import x from 'm'; '\\x6';",
       "(await (paren 0)); '\\x4'; (await (paren 1)); '\\x5'; (import (default x) 'm'); '\\x6'",
       {"Invalid escape sequence", "Invalid escape sequence", "Invalid escape sequence"}},
  };
  // Tree and messages are both needed: the tree catches a swallowed statement that stays in the
  // body, and the messages catch errors left over from it.
  for (const auto& c : cases) {
    const Parsed p = parse(c.source, unambiguous());
    EXPECT_EQ(p.tree(), c.tree) << c.source;
    EXPECT_EQ(p.messages(), c.messages) << c.source;
  }
  const Parsed spans =
      parse("await(0); '\\x4'; await(1); '\\x5'; import x from 'm';", unambiguous());
  ASSERT_EQ(spans.result.errors.size(), 2u);
  // Errors have to stay in source order even when statements around them are read again, so the
  // first invalid string must come before the second. The size assertion above guards the two
  // index accesses.
  EXPECT_LT(spans.result.errors[0].labels()[0].span.start,
            spans.result.errors[1].labels()[0].span.start);
}

// ---- The module record ------------------------------------------------

TEST(ModuleRecordTest, ImportEntriesAndRequestedModules) {
  // One source combines a default, a renamed and a type-only specifier with a second request for
  // the same module, so the entries per binding and the requests per statement can be told apart.
  const Parsed p =
      parse("import a, { b as c, type d } from 'm'; export * from 'm'; import type T from 'n';",
            typescript());
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const ModuleRecord& record = p.result.module_record;
  EXPECT_TRUE(record.has_module_syntax);
  // There is one entry for each binding, in source order: `a`, `c`, `d` and `T`. `export *` binds
  // nothing and adds none.
  ASSERT_EQ(record.import_entries.len(), 4u);
  const ImportEntry& a = record.import_entries[0];
  // A default import writes no imported name, so the entry has a kind in place of a name, and its
  // span points at the local binding `a`, at 7.
  EXPECT_EQ(a.import_name.kind, ImportEntryNameKind::Default);
  EXPECT_EQ(a.import_name.span, Span(7, 8));
  EXPECT_EQ(a.local_name.name, "a");
  EXPECT_EQ(a.module_request.name, "m");
  EXPECT_EQ(a.module_request.span, Span(34, 37));
  EXPECT_EQ(a.statement_span, Span(0, 38));
  EXPECT_FALSE(a.is_type);
  // For a renamed import both sides are kept with their own spans: `b` at 12 is looked up in the
  // module, `c` at 17 is the name used in this source.
  const ImportEntry& c = record.import_entries[1];
  EXPECT_EQ(c.import_name.kind, ImportEntryNameKind::Named);
  EXPECT_EQ(c.import_name.name, "b");
  EXPECT_EQ(c.import_name.span, Span(12, 13));
  EXPECT_EQ(c.local_name.name, "c");
  EXPECT_EQ(c.local_name.span, Span(17, 18));
  // `d` is type-only through its inline modifier and `T` below through `import type`. Both end in
  // the same flag, so a reader of the record need not know which form was written.
  EXPECT_TRUE(record.import_entries[2].is_type);
  EXPECT_TRUE(record.import_entries[3].is_type);

  // The map is keyed by module specifier, so three statements give two keys. Each statement that
  // names a module appends one request to that key's list, which gives `m` two requests.
  ASSERT_EQ(record.requested_modules.size(), 2u);
  const ArenaVec<RequestedModule>& m = record.requested_modules.at("m");
  ASSERT_EQ(m.len(), 2u);
  EXPECT_TRUE(m[0].is_import);
  // `is_import` separates a request made by an import from one made by a re-export, here `export *
  // from 'm'`.
  EXPECT_FALSE(m[1].is_import);
  EXPECT_EQ(m[1].specifier_span, Span(53, 56));
  EXPECT_EQ(m[1].statement_span, Span(39, 57));
  EXPECT_TRUE(record.requested_modules.at("n")[0].is_type);
  // A side-effect import requests its module and imports nothing.
  const Parsed side = parse("import 'x'");
  // Requests and entries are independent: the module must still be loaded, although no name is
  // bound from it.
  EXPECT_EQ(side.result.module_record.requested_modules.at("x").len(), 1u);
  EXPECT_EQ(side.result.module_record.import_entries.len(), 0u);
}

TEST(ModuleRecordTest, ExportEntriesAreSortedAtTheEnd) {
  // An export list without `from` may name an imported binding, and the import may even come later
  // in the source. Whether such an export is local or indirect can therefore be decided only when
  // the whole source has been read.
  const Parsed p = parse(
      "import { x } from 'm'; import * as ns from 'n'; import d from 'o';\n"
      "export { x, ns, d as e, y };\n"
      "export * from 'p'; export * as q from 'r'; export { s as t } from 'u';\n"
      "export default y;");
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const ModuleRecord& record = p.result.module_record;

  // `ns` (a namespace import), `y` and the default export stay local.
  ASSERT_EQ(record.local_export_entries.len(), 3u);
  EXPECT_EQ(record.local_export_entries[0].local_name.name, "ns");
  EXPECT_EQ(record.local_export_entries[1].local_name.name, "y");
  // A default export has the kind `Default` in place of an exported name. The local side has that
  // kind too but still gives `y`, the identifier that was exported.
  const ExportEntry& default_export = record.local_export_entries[2];
  EXPECT_EQ(default_export.export_name.kind, ExportExportNameKind::Default);
  EXPECT_EQ(default_export.local_name.kind, ExportLocalNameKind::Default);
  EXPECT_EQ(default_export.local_name.name, "y");

  // `x` and `d` re-export imported bindings, then the re-exports proper.
  ASSERT_EQ(record.indirect_export_entries.len(), 4u);
  // The export of `x` is rewritten in terms of its import. The module, the imported name at 9 and
  // the statement span 0 to 22 all come from the import statement, and only the export name comes
  // from the list. No local name remains.
  const ExportEntry& x = record.indirect_export_entries[0];
  EXPECT_EQ(x.module_request->name, "m");
  EXPECT_EQ(x.import_name.kind, ExportImportNameKind::Named);
  EXPECT_EQ(x.import_name.name, "x");
  EXPECT_EQ(x.import_name.span, Span(9, 10));
  EXPECT_EQ(x.local_name.kind, ExportLocalNameKind::None);
  EXPECT_EQ(x.statement_span, Span(0, 22));
  EXPECT_EQ(x.export_name.name, "x");
  // `d as e` follows the same path: `d` leads to the default import from `o` at 55, and `e` is the
  // exported name.
  const ExportEntry& e = record.indirect_export_entries[1];
  EXPECT_EQ(e.module_request->name, "o");
  // A default import is re-exported by its local name.
  EXPECT_EQ(e.import_name.name, "d");
  EXPECT_EQ(e.import_name.span, Span(55, 56));
  EXPECT_EQ(e.export_name.name, "e");
  // `export * as q` exports a single name whose value is the whole module, so it is listed with
  // the indirect exports and not with the stars.
  const ExportEntry& q = record.indirect_export_entries[2];
  EXPECT_EQ(q.import_name.kind, ExportImportNameKind::All);
  EXPECT_EQ(q.export_name.name, "q");
  const ExportEntry& t = record.indirect_export_entries[3];
  EXPECT_EQ(t.import_name.name, "s");
  EXPECT_EQ(t.export_name.name, "t");
  EXPECT_EQ(t.module_request->name, "u");

  ASSERT_EQ(record.star_export_entries.len(), 1u);
  // A bare `export *` passes on all names except `default`, and the import kind states this so
  // that a resolver does not forward the default.
  EXPECT_EQ(record.star_export_entries[0].import_name.kind, ExportImportNameKind::AllButDefault);
  EXPECT_EQ(record.star_export_entries[0].module_request->name, "p");

  // Every exported name but the default export's.
  EXPECT_EQ(record.exported_bindings.size(), 6u);
  // The map is keyed by exported name, so `d as e` is found under `e`, at 88. The six names are
  // `x`, `ns`, `e`, `y`, `q` and `t`; the bare `export *` contributes none because its names are
  // not known here.
  EXPECT_EQ(record.exported_bindings.at("e"), Span(88, 89));
  EXPECT_FALSE(record.exported_bindings.contains("default"));
}

// Shows when a default export has a local name: a named function gives its own, a bare identifier
// gives that identifier with the kind `Default`, and other expressions give none. Parentheses are
// enough to make `(x)` an ordinary expression.
TEST(ModuleRecordTest, ExportDefaultLocalNames) {
  const struct {
    std::string_view source;
    ExportLocalNameKind kind;
    std::string_view name;
  } cases[] = {
      {"export default function f() {}", ExportLocalNameKind::Named, "f"},
      {"export default function () {}", ExportLocalNameKind::None, ""},
      {"export default x", ExportLocalNameKind::Default, "x"},
      {"export default (x)", ExportLocalNameKind::None, ""},
      {"export default 1", ExportLocalNameKind::None, ""},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.source);
    // The fatal length check protects the access to the first entry and also shows that a default
    // export creates exactly one.
    ASSERT_EQ(p.result.module_record.local_export_entries.len(), 1u) << c.source;
    const ExportEntry& entry = p.result.module_record.local_export_entries[0];
    EXPECT_EQ(entry.local_name.kind, c.kind) << c.source;
    EXPECT_EQ(entry.local_name.name, c.name) << c.source;
    EXPECT_EQ(entry.export_name.kind, ExportExportNameKind::Default) << c.source;
    // The exported name `default` is given the position of the keyword itself, 7 to 14. The
    // diagnostic for multiple defaults points at the same place.
    EXPECT_EQ(entry.export_name.span, Span(7, 14)) << c.source;
  }
}

// Dynamic imports are recorded in scripts as well, including one nested in the arguments of a
// call.
TEST(ModuleRecordTest, DynamicImportsAndImportMeta) {
  const Parsed p = parse("import('m'); f(import(a, b));", script());
  const ModuleRecord& record = p.result.module_record;
  // `import()` is valid in both kinds of source, so it says nothing about which one this is.
  // `import.meta` exists only in modules and therefore sets the flag.
  EXPECT_FALSE(record.has_module_syntax);
  ASSERT_EQ(record.dynamic_imports.len(), 2u);
  EXPECT_EQ(record.dynamic_imports[0].span, Span(0, 11));
  // `module_request` is the span of the first argument and not a string, because that argument can
  // be any expression. The second import has the variable `a` there, at 22, and its options
  // argument is left out.
  EXPECT_EQ(record.dynamic_imports[0].module_request, Span(7, 10));
  EXPECT_EQ(record.dynamic_imports[1].module_request, Span(22, 23));
  EXPECT_TRUE(parse("import.meta").result.module_record.has_module_syntax);
  // An arrow-function trial that reads the import first records it once.
  const Parsed arrow = parse("(a = import('m')) => a; (import('n'));");
  // The parameter list of `(a = import('m')) => a` may be read more than once before the arrow is
  // certain. Two entries, one for `m` and one for `n`, show that the abandoned reading left no
  // record.
  EXPECT_EQ(arrow.result.module_record.dynamic_imports.len(), 2u);
}

// The duplicate check compares exported names, not local ones: `b as a` from another module
// collides with a local `a`.
TEST(ModuleRecordTest, DuplicateExports) {
  const Parsed p = parse("export { a }; export { a };");
  const NuvDiagnostic& d = p.only_error();
  EXPECT_EQ(d.message(), "Duplicated export 'a'");
  EXPECT_EQ(label_spans(d), (std::vector<Span>{Span(9, 10), Span(23, 24)}));
  EXPECT_EQ(label_texts(d), (std::vector<std::string>{"Export has already been declared here",
                                                      "It cannot be redeclared here"}));
  // Three exports: both errors point at the newest as the redeclaration.
  const Parsed three = parse("export { a }; export { a }; export { b as a } from 'm';");
  // With three exports of `a` at 9, 23 and 42 there are two errors, each pairing one earlier
  // export with the last. The first gives 9 and 42, the second 23 and 42.
  ASSERT_EQ(three.result.errors.size(), 2u);
  EXPECT_EQ(label_spans(three.result.errors[0]), (std::vector<Span>{Span(9, 10), Span(42, 43)}));
  EXPECT_EQ(label_spans(three.result.errors[1]), (std::vector<Span>{Span(23, 24), Span(42, 43)}));
  // TypeScript exports one name several times on purpose.
  EXPECT_TRUE(parse("export { a }; export { a };", typescript()).result.errors.empty());
  // Distinct names, and a single default export, are fine.
  EXPECT_TRUE(parse("export { a, b as c }; export default 1;").result.errors.empty());
}

// `export default 1` is absent from the exported bindings, so together with a named `default` it
// gives this error alone. Only two defaults written in lists also give the duplicated-export
// error.
TEST(ModuleRecordTest, MultipleDefaultExports) {
  const Parsed p = parse("export default 1; export { b as default };");
  const NuvDiagnostic& d = p.only_error();
  EXPECT_EQ(d.message(), "A module cannot have multiple default exports.");
  EXPECT_EQ(d.code(), std::optional<std::string>("TS(2528)"));
  EXPECT_EQ(label_spans(d), (std::vector<Span>{Span(7, 14), Span(32, 39)}));
  // Unlike the duplicate error, no label is singled out or described here, since the default
  // exports are shown as equals.
  for (const LabeledSpan& label : d.labels()) {
    EXPECT_FALSE(label.label.has_value());
    EXPECT_FALSE(label.primary);
  }
  // A re-exported default counts too (local entries are listed first).
  const Parsed reexport = parse("export { default } from 'm'; export default 1;");
  // The labels follow the record and not the source: the local default at 36 comes before the
  // re-exported one at 9, although it is written later.
  EXPECT_EQ(label_spans(reexport.only_error()), (std::vector<Span>{Span(36, 43), Span(9, 16)}));
  // Two named defaults are also a duplicated export.
  EXPECT_EQ(
      parse("export { a as default }; export { b as default };").messages(),
      (Messages{"Duplicated export 'default'", "A module cannot have multiple default exports."}));
  // The parser leaves this to other tools in TypeScript, as it does for repeated names, so the
  // same source that fails as JavaScript gives no error.
  EXPECT_TRUE(
      parse("export default 1; export { b as default };", typescript()).result.errors.empty());
}

// Calls the constructors directly with made-up spans, which separates the wording and label order
// from the checks that decide when to report. The labels must come out in the order in which the
// spans were passed.
TEST(ModuleRecordTest, DiagnosticConstructors) {
  const NuvDiagnostic duplicate = duplicate_export_diagnostic("x", Span(1, 2), Span(3, 4));
  EXPECT_EQ(duplicate.message(), "Duplicated export 'x'");
  EXPECT_EQ(duplicate.severity(), Severity::Error);
  EXPECT_EQ(label_spans(duplicate), (std::vector<Span>{Span(1, 2), Span(3, 4)}));
  const NuvDiagnostic many =
      multiple_default_exports_diagnostic({Span(0, 1), Span(2, 3), Span(4, 5)});
  EXPECT_EQ(label_spans(many), (std::vector<Span>{Span(0, 1), Span(2, 3), Span(4, 5)}));
  EXPECT_EQ(many.code(), std::optional<std::string>("TS(2528)"));
}

// Checks which names an exported declaration contributes when it contains patterns, and which
// spans each entry receives.
TEST(ModuleRecordTest, ExportedDeclarationEntries) {
  const Parsed p =
      parse("export const a = 1, {b, c: [d]} = o; export function f() {} export class C {}");
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const ArenaVec<ExportEntry>& local = p.result.module_record.local_export_entries;
  // The five entries come from the names that are bound. In `{b, c: [d]}` these are `b` and `d`;
  // `c` is only a property key and must not be exported.
  ASSERT_EQ(local.len(), 5u);
  const char* names[] = {"a", "b", "d", "f", "C"};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(local[i].export_name.name, names[i]);
    EXPECT_EQ(local[i].local_name.name, names[i]);
    EXPECT_FALSE(local[i].is_type);
  }
  // The entry spans the declaration, the names their identifiers.
  EXPECT_EQ(local[1].span, Span(7, 36));
  // All names of one declaration share its spans: the statement starts at `export` at 0, the
  // declaration at `const` at 7, and both end at 36. Only the name spans differ, such as `b` at
  // 21.
  EXPECT_EQ(local[1].statement_span, Span(0, 36));
  EXPECT_EQ(local[1].export_name.span, Span(21, 22));
  EXPECT_EQ(p.result.module_record.exported_bindings.at("d"), Span(28, 29));

  const Parsed duplicate = parse("export const a = 1; export { a };");
  // Exported declarations and export lists feed the same duplicate check. The labels cover the
  // identifiers at 13 and 29, not the whole declaration.
  EXPECT_EQ(label_spans(duplicate.only_error()), (std::vector<Span>{Span(13, 14), Span(29, 30)}));
}

// Interfaces and type aliases count as types, and so does anything under `declare`, since neither
// leaves a value in this source. A plain enum, namespace or import-equals is not marked, though
// the same enum with `declare` is.
TEST(ModuleRecordTest, TypeScriptDeclarationEntries) {
  const struct {
    std::string_view source;
    std::vector<std::string_view> names;
    bool is_type;
  } cases[] = {
      {"export interface I {}", {"I"}, true},
      {"export type T = 1", {"T"}, true},
      {"export enum E {}", {"E"}, false},
      {"export declare enum E {}", {"E"}, true},
      {"export declare const x: number, y: string;", {"x", "y"}, true},
      {"export namespace N {}", {"N"}, false},
      {"export declare namespace N {}", {"N"}, true},
      {"export import A = B.C", {"A"}, false},
      {"export declare function f(): void;", {"f"}, true},
      {"export declare module 'x' {}", {}, false},
      {"export default interface I {}", {"I"}, true},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.source, typescript());
    ASSERT_TRUE(p.result.errors.empty())
        << c.source << ": " << ::testing::PrintToString(p.messages());
    const ArenaVec<ExportEntry>& local = p.result.module_record.local_export_entries;
    // The length has to match before the loop indexes `c.names`. `declare module 'x'` has a string
    // for a name and binds nothing, so it expects no entries and its `is_type` value is not
    // compared.
    ASSERT_EQ(local.len(), c.names.size()) << c.source;
    for (uint32_t i = 0; i < local.len(); ++i) {
      EXPECT_EQ(local[i].local_name.name, c.names[i]) << c.source;
      EXPECT_EQ(local[i].is_type, c.is_type) << c.source;
    }
    // Checked outside the loop so that it also covers the case without entries: the `export`
    // keyword alone is enough to mark the source as a module.
    EXPECT_TRUE(p.result.module_record.has_module_syntax) << c.source;
  }
  // An overload is exported twice, which TypeScript allows.
  const Parsed overload = parse("export function f(): void; export function f() {}", typescript());
  EXPECT_TRUE(overload.result.errors.empty());
  // Both the overload signature and the implementation are recorded. A consumer has to expect the
  // same exported name twice in the local entries.
  EXPECT_EQ(overload.result.module_record.local_export_entries.len(), 2u);
}

// The record describes the module's own interface. An export inside a namespace belongs to that
// namespace, so it adds no entry and does not make the source a module.
TEST(ModuleRecordTest, NestedDeclarationsAreNotRecorded) {
  const Parsed p = parse("namespace N { export const a = 1; export { a }; }", typescript());
  EXPECT_TRUE(p.result.module_record.local_export_entries.empty());
  EXPECT_FALSE(p.result.module_record.has_module_syntax);
  // In JavaScript the nested export is a position error, yet the statement is still parsed. It
  // must not reach the record, or the module would appear to export `a`.
  const Parsed f = parse("function f() { export { a } }");
  EXPECT_TRUE(f.result.module_record.local_export_entries.empty());
}

TEST(ModuleTest, EveryPrefixOfModuleCodeParses) {
  // Cut anywhere, module syntax fails cleanly: a diagnostic, never a crash
  // or an out-of-bounds read (checked under the sanitizers).
  const std::string source =
      "import a, { b as c, type d, 'e' as f } from 'm' with { type: 'json' };\n"
      "import type T, * as ns from 'n'; import source s from 's'; import defer * as g from 'g';\n"
      "import x = require('x'); export import y = x.y;\n"
      "export { a, c as 'z' }; export * as w from 'w'; export type { T } from 't';\n"
      "export default async function* () { await import.defer('q', { with: {} }); }\n"
      "export = a; export as namespace N; @dec export class K {}\n";
  // The bound is inclusive, so the loop runs from the empty source up to the complete text, and
  // cuts fall inside keywords, strings and braces as well as between tokens.
  for (size_t n = 0; n <= source.size(); ++n) {
    // The prefix is a string of its own that ends at the cut, so the rest of the module text does
    // not sit behind it to hide a read past the end.
    const std::string prefix = source.substr(0, n);
    // The four source types take different paths on the same text: TypeScript forms, refused
    // module syntax, and the second reading of unambiguous sources.
    for (SourceType type : {module(), typescript(), unambiguous(), script()}) {
      const Parsed p = parse(prefix, type);
      // Errors are expected for most cuts and are not compared. The promise tested is that a
      // caller gets a program even when parsing fails.
      EXPECT_NE(p.result.program, nullptr);
    }
  }
}

// Each `import(` nests one expression deeper, and a parser that recurses without a limit would run
// out of stack. The limit has to apply to import arguments as it does to other nested expressions.
TEST(ModuleTest, DeepDynamicImportEndsInTheDepthDiagnostic) {
  std::string source;
  for (int i = 0; i < 100000; ++i) source += "import(";
  const Parsed p = parse(source);
  // Exactly one message is expected: the 100000 unclosed parentheses are not reported on top of
  // the depth error.
  EXPECT_EQ(p.messages(), Messages{"nesting too deep"});
  // `panicked` tells the caller that parsing was given up, as opposed to finished with errors it
  // could continue after.
  EXPECT_TRUE(p.result.panicked);
}

}  // namespace
}  // namespace nuv::parser::testing
