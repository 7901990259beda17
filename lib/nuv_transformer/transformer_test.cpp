#include "nuv_transformer/transformer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_transformer/jsx/comments.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_transformer/transformer_impl.h"
#include "nuv_transformer/typescript/module.h"

namespace nuv::transformer {
namespace {

// The defaults give a module in the standard variant, so naming just a language means no JSX and
// module syntax allowed.
SourceType source_type(Language language, ModuleKind kind = ModuleKind::Module,
                       LanguageVariant variant = LanguageVariant::Standard) {
  SourceType type;
  type.language = language;
  type.module_kind = kind;
  type.variant = variant;
  return type;
}
const SourceType kTs = source_type(Language::TypeScript);
const SourceType kTsx = source_type(Language::TypeScript, ModuleKind::Module, LanguageVariant::Jsx);
const SourceType kJs = source_type(Language::JavaScript);
const SourceType kJsx = source_type(Language::JavaScript, ModuleKind::Module, LanguageVariant::Jsx);
const SourceType kDts = source_type(Language::TypeScriptDeclaration);

// The options the driver sets.
TransformerOptions driver_options() {
  TransformerOptions options;
  // With this off, a field without an initializer stays in the class: `readonly r!: number;`
  // prints as `r;`. The class member table below depends on it.
  options.typescript.drop_uninitialized_fields = false;
  return options;
}

// What one run leaves behind once its arena is gone: the printed text and the transformer's own
// diagnostics.
struct Outcome {
  std::string code;
  // Holds warnings as well as errors, so a check that this is empty also rules out warnings.
  // Parser errors are not copied here.
  std::vector<NuvDiagnostic> errors;

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const NuvDiagnostic& error : errors) out.emplace_back(error.message());
    return out;
  }
};

// Parses (parser errors are tolerated: some inputs here are rejected by the
// driver's parser but can reach the transformer from other callers),
// analyses without early errors, transforms and prints.
Outcome run(std::string_view source, SourceType type = kTs,
            const TransformerOptions& options = driver_options(),
            std::string_view path = "input.ts") {
  // The arena, the text and the tree are all local to this function. The program is printed before
  // they go out of scope, and the caller gets a string instead of a pointer into the tree.
  Allocator arena;
  // The view is copied into a string that lives until the function returns, so whatever the parser
  // reads stays valid through printing.
  const std::string text(source);
  parser::ParserReturn parsed = parser::parse_source(arena, text, type, parser::ParseOptions{});
  semantic::SemanticBuilderReturn built = semantic::SemanticBuilder::new_().build(*parsed.program);
  // The scoping is moved out of the semantic result, so `built` must not be asked about symbols or
  // scopes after this point. The program is passed by reference and changed in place, which is why
  // the print below reads `parsed.program` again.
  TransformerReturn result = Transformer::new_(arena, path, options)
                                 .build_with_scoping(std::move(built.semantic).into_scoping(),
                                                     *parsed.program);
  return Outcome{testing::print(*parsed.program), std::move(result.errors)};
}

// One table row: the input and the exact text that must be printed for it.
struct Case {
  const char* source;
  const char* expected;
};

// Each row gets its own run, and so its own arena and scoping; generated names such as `_ns2` in
// one row cannot affect the next. The checks are non-fatal, so a failing row is reported with its
// source and the later rows still run.
void expect_table(const std::vector<Case>& cases, SourceType type,
                  const TransformerOptions& options = driver_options()) {
  for (const Case& c : cases) {
    const Outcome outcome = run(c.source, type, options);
    EXPECT_EQ(outcome.code, c.expected) << c.source;
    // The streamed message is evaluated just when the check fails. That matters here, since
    // front() on an empty list would be undefined, and the list is empty whenever the check
    // passes.
    EXPECT_TRUE(outcome.errors.empty()) << c.source << ": " << outcome.messages().front();
  }
}

// A type-only statement in a list vanishes, but where the grammar demands a body an empty block
// takes its place: `while (a) type T = 1;` prints `while (a) {}`. An else branch is optional, so
// `else type T = 1;` goes together with its keyword. Wrappers can nest on reads and on assignment
// targets alike, and each layer must go: `((x as T) satisfies U)!.y` comes down to `x.y`. A `this`
// parameter is removed from the list, while `a?: T` keeps its name.
TEST(TypeScriptStripping, AnnotationsWrappersAndTypeOnlyStatementsGo) {
  expect_table(
      {
          {"let x: number = 1", "let x = 1;\n"},
          {"let y!: string;", "let y;\n"},
          {"(x as any) = 1; (<any>x)++; x! += 1;", "x = 1;\nx++;\nx += 1;\n"},
          {"(x as T)!.y; f<T>(a); a?.b!;", "x.y;\nf(a);\na?.b;\n"},
          {"(a.b as T) = 1; (a!.c satisfies U)++;", "a.b = 1;\na.c++;\n"},
          {"new C<T>(); tag<T>`x`; const g = f<T>;", "new C();\ntag`x`;\nconst g = f;\n"},
          {"((x as T) satisfies U)!.y; (x as T)!!!.y;", "x.y;\nx.y;\n"},
          {"function f<T>(this: W, a?: T, ...r: T[]): void {}", "function f(a, ...r) {}\n"},
          {"const g = async <T,>(x: T): Promise<T> => x;", "const g = async (x) => x;\n"},
          {"try {} catch (e: unknown) {}", "try {} catch (e) {}\n"},
          {"declare const d: number; declare function h(): void; function o(): void;"
           " declare class K {} type T = 1; interface I {} declare module \"m\" {}"
           " declare global {} namespace N { export type U = 1 } declare enum E {}",
           ""},
          {"if (a) f(); else type T = 1;", "if (a) f();\n"},
          {"if (a) interface I {}", "if (a) {}\n"},
          {"L: type T = 1;", "L: {}\n"},
          {"while (a) type T = 1; do interface I {} while (a);", "while (a) {}\ndo {} while (a);\n"},
          {"for (;;) type T = 1; for (k in o) type T = 1; for (v of o) type T = 1;",
           "for (;;) {}\nfor (k in o) {}\nfor (v of o) {}\n"},
      },
      kTs);
}

// Members without a runtime effect go: overload signatures, abstract and `declare` members, index
// signatures. An optional method with a body stays, so `n?(): void {}` prints as `n() {}`.
// `accessor` is kept because it changes what the member does, unlike `protected` or `readonly`.
// Overloaded constructors come down to the one that has a body.
TEST(TypeScriptStripping, ClassMembersForTheTypeCheckerGo) {
  expect_table(
      {
          {"abstract class A<T> extends B<T> implements I, J { private x: number = 1;"
           " declare y: string; abstract z(): void; abstract w: number; m(): void; m() {}"
           " public n?(): void {} readonly r!: number; [k: string]: any; static { f(); }"
           " protected accessor q: number = 2; }",
           "class A extends B {\n\tx = 1;\n\tm() {}\n\tn() {}\n\tr;\n\tstatic {\n\t\tf();\n\t}\n"
           "\taccessor q = 2;\n}\n"},
          {"class C { constructor(); constructor(a?: number) {} }",
           "class C {\n\tconstructor(a) {}\n}\n"},
      },
      kTs);
}

// An import whose names are read just as types goes as a whole, while one written without
// bindings, `import {} from "m"`, stays because loading the module may have effects. When the last
// module syntax would disappear, `export {};` is added so the output still reads as a module:
// `import { A, type B } from "m"; let x: A;` gives `let x;` and `export {};`. If another import or
// export survives, nothing is added. Exports follow the same idea: a name with no value behind it,
// such as a `declare const`, is dropped from the export.
TEST(TypeScriptStripping, TypeOnlyImportsAndExportsAreElided) {
  expect_table(
      {
          {"import { A, type B } from \"m\"; let x: A;", "let x;\nexport {};\n"},
          {"import type T from \"m\"; export const a = 1;", "export const a = 1;\n"},
          {"import {} from \"m\"", "import \"m\";\n"},
          {"import \"m\";", "import \"m\";\n"},
          {"import d, * as ns from \"m\"; import { v } from \"n\"; v();",
           "import { v } from \"n\";\nv();\n"},
          {"type T = 1; export { T }; export type { T as U };", "export {};\n"},
          {"declare const v: number; export default v;", "export {};\n"},
          {"declare const w: number; export { w };", "export {};\n"},
          {"export interface I {} export type U = 1; export declare const c: 1;"
           " export declare function f(): void; export function g(): void; export function g() {}"
           " export default interface J {} export as namespace Lib; export type * from \"t\";",
           "export function g() {}\n"},
          {"export {};", "export {};\n"},
          {"export * from \"a\"; export { x } from \"b\"; export { type y } from \"c\";",
           "export * from \"a\";\nexport { x } from \"b\";\n"},
          // A namespace that holds only types goes (at program entry, so no
          // module syntax is left to elide); merged with one that holds
          // values, only the one with values gives code.
          {"namespace T { export type U = 1 } export namespace E { export type V = 1 }", ""},
          {"namespace N { export type T = 1 } namespace N { export const x = 1 } N.x;",
           "let N;\n(function(_N) {\n\tconst x = _N.x = 1;\n})(N || (N = {}));\nN.x;\n"},
          // A class merged with an interface keeps its value binding.
          {"class Foo {} interface Foo {} export { Foo };", "class Foo {}\nexport { Foo };\n"},
          {"import d, { v } from \"m\"; d;", "import d from \"m\";\nd;\n"},
          {"import * as ns from \"m\"; ns.x;", "import * as ns from \"m\";\nns.x;\n"},
          {"declare function f(): void; export default f;", "export {};\n"},
          {"function g(): void; function g() {} export default g;",
           "function g() {}\nexport default g;\n"},
          // An import that is also declared as a value here is not the value.
          {"import { v } from \"m\"; var v = 1; v;", "var v = 1;\nv;\nexport {};\n"},
      },
      kTs);
}

TEST(TypeScriptStripping, AnImportUsedByLoweredJsxStays) {
  const Outcome kept = run("import Vavuv from \"vavuv\"; export const el = <div/>;", kTsx);
  EXPECT_EQ(kept.code,
            "import Vavuv from \"vavuv\";\nimport { jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
            "export const el = /* @__PURE__ */ _jsx(\"div\", {});\n");
  // An empty fragment counts as JSX too, and needs the extra `Fragment` helper in the generated
  // import.
  const Outcome fragment = run("import Vavuv from \"vavuv\"; export const el = <></>;", kTsx);
  EXPECT_EQ(fragment.code,
            "import Vavuv from \"vavuv\";\n"
            "import { Fragment as _Fragment, jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
            "export const el = /* @__PURE__ */ _jsx(_Fragment, {});\n");
  // Without JSX the same import goes.
  EXPECT_EQ(run("import Vavuv from \"vavuv\"; export const n = 1;", kTsx).code,
            "export const n = 1;\n");
  // The pragma comment names another object.
  EXPECT_EQ(run("/* @jsx h */ import { h } from \"p\"; import Vavuv from \"vavuv\"; <a/>;", kTsx)
                .code,
            "/* @jsx h */ import { h } from \"p\";\n"
            "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n/* @__PURE__ */ _jsx(\"a\", {});\n");
}

// The switch saves unused value names, not types. `{ A, type B }` keeps `A`; `{ type B }` has no
// name left, yet the declaration remains as `import "m"` so the module is still loaded. It also
// keeps an unused alias, which by default would be removed.
TEST(TypeScriptStripping, KeepValueImportsKeepsUnusedValueImports) {
  TransformerOptions options = driver_options();
  options.typescript.keep_value_imports = true;
  expect_table({{"import { A, type B } from \"m\";", "import { A } from \"m\";\n"},
                {"import { type B } from \"m\";", "import \"m\";\n"},
                {"import a = N.M;", "var a = N.M;\n"}},
               kTs, options);
}

// For a declaration file nothing at all is printed: the hashbang, the directive and the `export
// {}` go along with the declarations, and no `export {};` is put back.
TEST(TypeScriptStripping, ADeclarationFileComesOutEmpty) {
  EXPECT_EQ(run("#!/usr/bin/env node\n\"use strict\"; declare const x: number; export {};", kDts)
                .code,
            "");
}

// The parser never builds `(f() as any) = 1` (it reports the target), so
// the tree is made by hand: the call of the second statement goes under the
// first one's wrapper.
TEST(TypeScriptStripping, AnUnstrippableAssignmentTargetIsAnError) {
  Allocator arena;
  const std::string source = "(x as any) = 1; f();";
  parser::ParserReturn parsed = parser::parse_source(arena, source, kTs, parser::ParseOptions{});
  ASSERT_TRUE(parsed.errors.empty());
  ast::Program& program = *parsed.program;
  // Analysis has to come before the tree is edited by hand, so that `x`, `f` and the call already
  // have their semantic data when the call is moved under the wrapper.
  semantic::SemanticBuilderReturn built = semantic::SemanticBuilder::new_().build(program);
  ast::AssignmentExpression* assignment =
      program.body[0].as_expression_statement()->expression.as_assignment_expression();
  ast::TSAsExpression* wrapper = assignment->left.as_ts_as_expression();
  ASSERT_NE(wrapper, nullptr);
  // The tree now reads `(f() as any) = 1`. Taking away the wrapper would leave a call as the
  // target, which is neither an identifier nor a member expression.
  wrapper->expression = program.body[1].as_expression_statement()->expression;
  // The second statement still refers to the same call, so it is cut off; otherwise the walk would
  // reach one node by two paths.
  program.body.truncate(1);
  TransformerReturn result = Transformer::new_(arena, "a.ts", driver_options())
                                 .build_with_scoping(std::move(built.semantic).into_scoping(),
                                                     program);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].severity(), Severity::Error);
  EXPECT_EQ(result.errors[0].message(),
            "Cannot strip out typescript syntax if SimpleAssignmentTarget is not an "
            "IdentifierReference or MemberExpression");
  // The diagnostic points at no source range, so there is no span to compare.
  EXPECT_TRUE(result.errors[0].labels().empty());
}

// The first row gets the directive added at the head. The second already has one and must not end
// up with two.
TEST(TypeScriptStripping, UseStrictLeadsCommonJsOutput) {
  TransformerOptions options = driver_options();
  options.env.module_target = ModuleTarget::CommonJs;
  expect_table({{"let a: number = 1;", "\"use strict\";\nlet a = 1;\n"},
                {"\"use strict\"; let a = 1;", "\"use strict\";\nlet a = 1;\n"}},
               kTs, options);
}

// The replacement block's scope sits where the removed body was: under the
// current scope, or under the loop's scope, taking the body's own scopes.
TEST(TypeScriptStripping, AReplacedBodyTakesItsChildScopes) {
  // An `if` has no scope of its own, while `for (;;)` does. The two cases therefore expect
  // different parents for the new block: the root scope in the first, the loop's scope in the
  // second.
  for (const bool loop : {false, true}) {
    const std::string source = loop ? "for (;;) interface I<T> {}" : "if (a) interface I<T> {}";
    Allocator arena;
    parser::ParserReturn parsed = parser::parse_source(arena, source, kTs, parser::ParseOptions{});
    semantic::SemanticBuilderReturn built =
        semantic::SemanticBuilder::new_().build(*parsed.program);
    ast::Statement statement = parsed.program->body[0];
    // Read before the transform. The empty id for the `if` case is not used, because the expected
    // parent is then the root scope.
    const ScopeId owner = loop ? statement.as_for_statement()->scope_id : ScopeId();
    // This must be a reference to the field inside the `if` or `for` node. The transform replaces
    // the statement in that field, and reading `body` again afterwards shows the new block; a copy
    // would still show the interface.
    ast::Statement& body = loop ? statement.as_for_statement()->body
                                : statement.as_if_statement()->consequent;
    // The interface node is no longer in the tree after the transform, so its scope id is saved
    // now.
    const ScopeId interface_scope = body.as_ts_interface_declaration()->scope_id;
    TransformerReturn result =
        Transformer::new_(arena, "a.ts", driver_options())
            .build_with_scoping(std::move(built.semantic).into_scoping(), *parsed.program);
    const ast::BlockStatement* block = body.as_block_statement();
    ASSERT_NE(block, nullptr) << source;
    const ScopeId expected_parent = loop ? owner : semantic::Scoping::root_scope_id();
    EXPECT_EQ(result.scoping.scope_parent_id(block->scope_id), expected_parent) << source;
    // The interface's scope entry outlives its node and must hang under the new block. For the
    // loop the chain upwards is interface, block, loop, root.
    EXPECT_EQ(result.scoping.scope_parent_id(interface_scope), block->scope_id) << source;
  }
}

// `require` forms become `const` and aliases become `var`. Use is followed through chains of
// aliases: in `import a = N.M; import b = a.c;` nothing reads `b`, so `b` goes, and its mention of
// `a` does not keep `a` alive. Adding `b();` keeps both. An exported alias stays without any use,
// since other modules may read it.
TEST(TypeScriptModuleForms, ImportEqualsAndExportAssignmentAreLowered) {
  expect_table(
      {
          {"import fs = require(\"fs\"); fs.read();", "const fs = require(\"fs\");\nfs.read();\n"},
          {"import A = N.M; A.f();", "var A = N.M;\nA.f();\n"},
          {"import A = N.M; let a: A;", "let a;\n"},
          {"import a = N.M; import b = a.c;", ""},
          {"import a = N.M; import b = a.c; b();", "var a = N.M;\nvar b = a.c;\nb();\n"},
          {"export import E = N.E;", "export var E = N.E;\n"},
          {"import type T = require(\"t\");", ""},
          {"export = foo;", "module.exports = foo;\n"},
      },
      kTs);
}

TEST(TypeScriptModuleForms, RequireAndModuleResolveToLocalBindings) {
  Allocator arena;
  // The local `require` shadows the usual one, so the call made for the import must be tied to
  // this constant and not be left unresolved.
  const std::string source = "const require = 1; import fs = require(\"fs\"); fs;";
  parser::ParserReturn parsed = parser::parse_source(arena, source, kTs, parser::ParseOptions{});
  semantic::SemanticBuilderReturn built = semantic::SemanticBuilder::new_().build(*parsed.program);
  // The symbol id has to be taken here, because the next step moves the scoping away. Ids stay
  // comparable with those in the returned scoping.
  const SymbolId require_symbol = built.semantic.scoping.get_binding(
      semantic::Scoping::root_scope_id(), Ident("require"));
  TransformerReturn result =
      Transformer::new_(arena, "a.ts", driver_options())
          .build_with_scoping(std::move(built.semantic).into_scoping(), *parsed.program);
  // Statement 0 is `const require = 1`; the lowered import keeps its own place as statement 1.
  const ast::VariableDeclaration* declaration = parsed.program->body[1].as_variable_declaration();
  ASSERT_NE(declaration, nullptr);
  const ast::IdentifierReference* callee =
      declaration->declarations[0].init.as_call_expression()->callee.as_identifier_reference();
  // The identifier was created by the transformer, so this lookup shows that it was given a
  // reference that is recorded in the scoping and points at the local symbol.
  EXPECT_EQ(result.scoping.get_reference(callee->reference_id).symbol_id, require_symbol);
}

// The table above lowers the same forms without any diagnostic, so the warnings come from the
// module target alone. They do not change the output.
TEST(TypeScriptModuleForms, EsmTargetsWarnAndStillLower) {
  TransformerOptions options = driver_options();
  options.env.module_target = ModuleTarget::EsModule;
  const Outcome outcome = run("import fs = require(\"fs\"); fs; export = fs;", kTs, options);
  EXPECT_EQ(outcome.code, "const fs = require(\"fs\");\nfs;\nmodule.exports = fs;\n");
  ASSERT_EQ(outcome.errors.size(), 2u);
  const NuvDiagnostic& import = outcome.errors[0];
  EXPECT_EQ(import.severity(), Severity::Warning);
  EXPECT_EQ(import.message(), "Import assignment cannot be used when targeting ECMAScript modules.");
  EXPECT_EQ(import.code(), "TS(1202)");
  ASSERT_TRUE(import.help().has_value());
  // Pins just the length of the help text, so rewording it with another length fails here.
  EXPECT_EQ(import.help()->size(), 134u);
  ASSERT_EQ(import.labels().size(), 1u);
  // Ends are exclusive: `import fs = require("fs");` is 26 characters long, so the label covers
  // the whole statement with its semicolon.
  EXPECT_EQ(import.labels()[0].span, Span(0, 26));
  const NuvDiagnostic& export_ = outcome.errors[1];
  EXPECT_EQ(export_.message(), "Export assignment cannot be used when targeting ECMAScript modules.");
  EXPECT_EQ(export_.code(), "TS(1203)");
  EXPECT_EQ(export_.help(), "Consider using 'export default' or another module format instead.");
}

TEST(TypeScriptModuleForms, ImportExtensionsAreRewrittenOrRemoved) {
  struct Row {
    const char* specifier;
    const char* rewritten;  // mode 0; null: unchanged
    const char* removed;    // mode 1
  };
  // Just the last extension counts, so `./types.d.ts` becomes `./types.d.js`. `.mts` and `.cts`
  // keep their module flavour, while `.tsx` turns into plain `.js`. A bare `pkg.ts` is left alone,
  // whereas `dir\g.ts` has a separator, here a backslash, and is changed. The match is
  // case-sensitive, so `./f.TS` stays.
  const Row rows[] = {
      {"./a.ts", "./a.js", "./a"},       {"./b.mts", "./b.mjs", "./b"},
      {"../c.cts", "../c.cjs", "../c"},  {"./d.tsx", "./d.js", "./d"},
      {"./types.d.ts", "./types.d.js", "./types.d"}, {"pkg.ts", nullptr, nullptr},
      {"./e.json", nullptr, nullptr},    {"./f.TS", nullptr, nullptr},
      {"dir\\g.ts", "dir\\g.js", "dir\\g"}, {"./h", nullptr, nullptr},
  };
  for (const Row& row : rows) {
    const auto rewritten = rewrite_import_extension(row.specifier, ImportExtensionMode::Rewrite);
    const auto removed = rewrite_import_extension(row.specifier, ImportExtensionMode::Remove);
    // An empty result means the specifier stays as written. It is not the same as a result equal
    // to the input.
    EXPECT_EQ(rewritten.has_value(), row.rewritten != nullptr) << row.specifier;
    EXPECT_EQ(removed.has_value(), row.removed != nullptr) << row.specifier;
    // The checks above do not stop the test, so both sides must be present before the result is
    // dereferenced and compared. A mismatch has already been reported by then.
    if (rewritten && row.rewritten) {
      EXPECT_EQ(*rewritten, row.rewritten);
    }
    if (removed && row.removed) {
      EXPECT_EQ(*removed, row.removed);
    }
  }

  TransformerOptions options = driver_options();
  options.typescript.import_extension_mode = ImportExtensionMode::Rewrite;
  // Covers the places a specifier can stand: import, `export *`, named re-export, and dynamic
  // import with a string or with a template that has no substitutions. The type import is removed,
  // so its specifier does not appear.
  expect_table({{"import x from \"./x.ts\"; x; export * from \"./y.ts\"; export { z } from \"./z.ts\";"
                 " import(\"./w.ts\"); import(`./v.ts`); import type T from \"./t.ts\";",
                 "import x from \"./x.js\";\nx;\nexport * from \"./y.js\";\n"
                 "export { z } from \"./z.js\";\nimport(\"./w.js\");\nimport(`./v.js`);\n"}},
               kTs, options);
  // The same options object is reused; just the mode differs from the table before.
  options.typescript.import_extension_mode = ImportExtensionMode::Remove;
  expect_table({{"import \"./x.ts\";", "import \"./x\";\n"}}, kTs, options);
  // Off, as the driver sets it.
  expect_table({{"import \"./x.ts\";", "import \"./x.ts\";\n"}}, kTs);
}

// The temporary's name comes from the exported one: leading underscores and trailing digits are
// dropped, one underscore is put in front, and a number is added if the name is taken. With `let
// _ns` in the source, `ns` becomes `_ns2`; then `ns2` is cut to `ns`, finds `_ns` and `_ns2`
// taken, and becomes `_ns3`. `"a-b"` turns into `_aB`, and `___` leaves nothing to build on, so
// `_ref` is used. The exported name itself does not change.
TEST(ExportNamespaceFrom, ReExportsBecomeANamespaceImportAndAnExport) {
  TransformerOptions options = driver_options();
  options.env.export_namespace_from = true;
  expect_table(
      {
          {"export * as ns from \"m\";", "import * as _ns from \"m\";\nexport { _ns as ns };\n"},
          {"export * as __x from \"m\";", "import * as _x from \"m\";\nexport { _x as __x };\n"},
          {"export * as \"a-b\" from \"m\";",
           "import * as _aB from \"m\";\nexport { _aB as \"a-b\" };\n"},
          {"export * as ns from \"m\"; export * as ns2 from \"n\"; let _ns;",
           "import * as _ns2 from \"m\";\nexport { _ns2 as ns };\nimport * as _ns3 from \"n\";\n"
           "export { _ns3 as ns2 };\nlet _ns;\n"},
          {"export * as ___ from \"m\";", "import * as _ref from \"m\";\nexport { _ref as ___ };\n"},
          {"export * from \"m\";", "export * from \"m\";\n"},
      },
      kJs, options);
  // Off, nothing changes.
  expect_table({{"export * as ns from \"m\";", "export * as ns from \"m\";\n"}}, kJs);
}

// The added parameter must not shadow a name of the source: with `_unused` already declared, the
// next free one is `_unused2`. A catch that has a parameter is left as it is.
TEST(OptionalCatchBinding, ACatchWithoutParameterGetsAnUnusedOne) {
  TransformerOptions options = driver_options();
  options.env.optional_catch_binding = true;
  expect_table({{"try {} catch {}", "try {} catch (_unused) {}\n"},
                {"let _unused; try {} catch {}", "let _unused;\ntry {} catch (_unused2) {}\n"},
                {"try {} catch (e) {}", "try {} catch (e) {}\n"}},
               kJs, options);
  expect_table({{"try {} catch {}", "try {} catch {}\n"}}, kJs);
}

TEST(OptionChecks, UnhonourableCombinationsAreErrorsInOrder) {
  EnvOptions env;
  env.object_rest_spread = true;  // loose
  env.object_rest_spread_use_built_ins = true;
  CompilerAssumptions assumptions;
  assumptions.object_rest_no_symbols = true;
  assumptions.ignore_function_length = true;
  std::vector<NuvDiagnostic> errors;
  // The function appends to the caller's list and returns nothing used here, so the order of the
  // list is the order of the checks.
  check_options(env, assumptions, errors);
  std::vector<std::string> messages;
  for (const NuvDiagnostic& error : errors) {
    EXPECT_EQ(error.severity(), Severity::Error);
    EXPECT_TRUE(error.labels().empty());
    messages.emplace_back(error.message());
  }
  // The object-rest-spread options come first, `loose` before `useBuiltIns`, followed by the two
  // assumptions.
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "Option `loose` is not implemented for object-rest-spread.",
                "Option `useBuiltIns` is not implemented for object-rest-spread.",
                "Compiler assumption `objectRestNoSymbols` is not implemented for "
                "object-rest-spread.",
                "Compiler assumption `ignoreFunctionLength` is not implemented for "
                "object-rest-spread."}));

  // The assumptions are reported without object rest/spread, through a run.
  TransformerOptions options = driver_options();
  options.assumptions.ignore_function_length = true;
  options.assumptions.object_rest_no_symbols = true;
  const Outcome outcome = run("a;", kJs, options);
  EXPECT_EQ(outcome.messages().size(), 2u);
  // These errors do not stop the transform; the program is still walked and printed.
  EXPECT_EQ(outcome.code, "a;\n");
}

// The async-generator rewrite runs before the async one on the same method,
// and each switch alone leaves the other's functions as written.
TEST(Lowerings, TheAsyncLoweringsRunAtTheirCallPoints) {
  struct Row {
    bool to_generator;
    bool generators;
    const char* expected;
  };
  // The last row is the sum of the first two: `m` is lowered as in the first and `n` as in the
  // second. In particular, the plain function that `n` turns into is not wrapped a second time by
  // the async lowering.
  const Row rows[] = {
      {true, false,
       "const o = { m() { return _asyncToGenerator(function* () { yield a; })(); }, async *n() { "
       "await b; } };"},
      {false, true,
       "const o = { async m() { await a; }, n() { return _wrapAsyncGenerator(function* () { yield "
       "_awaitAsyncGenerator(b); })(); } };"},
      {true, true,
       "const o = { m() { return _asyncToGenerator(function* () { yield a; })(); }, n() { return "
       "_wrapAsyncGenerator(function* () { yield _awaitAsyncGenerator(b); })(); } };"},
  };
  for (const Row& row : rows) {
    TransformerOptions options = driver_options();
    options.env.async_to_generator = row.to_generator;
    options.env.async_generator_functions = row.generators;
    const Outcome outcome =
        run("const o = { async m() { await a; }, async *n() { await b; } };", kJs, options);
    // The output is put on one line so the expectations need no line breaks. Each round then drops
    // one leading import up to and including its `; `, so `import a from "x"; const o` becomes
    // `const o`, until the code no longer starts with an import.
    std::string code = testing::one_line(outcome.code);
    // The helper imports lead; the rest is compared.
    while (code.rfind("import ", 0) == 0) code = code.substr(code.find("; ") + 2);
    EXPECT_EQ(code, row.expected);
    EXPECT_TRUE(outcome.errors.empty());
  }
}

// A source holding neither word switches both async lowerings off at the
// program's entry: functions, methods, generators, arrows and static blocks
// come out as with the lowerings off.
TEST(Lowerings, ASourceWithoutAsyncWordsSwitchesTheAsyncLoweringsOff) {
  TransformerOptions options = driver_options();
  options.env.async_to_generator = true;
  options.env.async_generator_functions = true;
  // The source holds functions, a generator, an arrow that reads `arguments`, a method that reads
  // `this` and a static block, but neither `async` nor `await` anywhere, not even in a name or
  // comment.
  const char* source =
      "function f() { return () => arguments; }\n"
      "export function g() {}\n"
      "const o = { *h() { yield 1; }, m() { return this; } };\n"
      "class C { static { f(); } }\n";
  const Outcome outcome = run(source, kJs, options);
  // Compared with a run that has both lowerings off, instead of with a literal, so the check
  // follows the printer if its format changes.
  EXPECT_EQ(outcome.code, run(source, kJs).code);
  // Equality alone would also hold if both runs lost the static block, so its presence is checked
  // separately.
  EXPECT_NE(outcome.code.find("static {"), std::string::npos);
  EXPECT_TRUE(outcome.errors.empty());
}

TEST(TransformSwitches, TheKindMasksFollowTheSwitchesOn) {
  using ast::ExpressionKind;
  // A fresh set has no switch on, so both masks start out empty.
  TransformSwitches on;
  EXPECT_EQ(on.lowering_enter_kinds(), 0u);
  EXPECT_EQ(on.exit_kinds(), 0u);
  on.set(Transform::ExponentiationOperator, true);
  on.set(Transform::AsyncToGenerator, true);
  // A plugin's kinds are no lowering's: the walk's lowering gate ignores them.
  on.set(Transform::StyledComponents, true);
  on.set(Transform::ArbitraryModuleNamespaceNamesWarning, true);  // the last bit
  EXPECT_TRUE(on.has(Transform::ArbitraryModuleNamespaceNamesWarning));
  EXPECT_FALSE(on.has(Transform::AsyncGeneratorFunctions));
  // The mask is exactly these two kinds, for `**` and `**=`. AsyncToGenerator is on as well but
  // adds nothing on entry; it works on exit.
  EXPECT_EQ(on.lowering_enter_kinds(), kind_bit(ExpressionKind::BinaryExpression) |
                                           kind_bit(ExpressionKind::AssignmentExpression));
  EXPECT_TRUE(on.acts_on_exit(Transform::AsyncToGenerator, ExpressionKind::YieldExpression));
  EXPECT_FALSE(on.acts_on_exit(Transform::AsyncToGenerator, ExpressionKind::CallExpression));
  // The same kinds, but its switch is off.
  EXPECT_FALSE(
      on.acts_on_exit(Transform::AsyncGeneratorFunctions, ExpressionKind::YieldExpression));
  // Switching off must take the kinds out of the mask again without touching the other switches.
  on.set(Transform::ExponentiationOperator, false);
  EXPECT_EQ(on.lowering_enter_kinds(), 0u);
  EXPECT_TRUE(on.has(Transform::AsyncToGenerator));
  on.set(Transform::AsyncToGenerator, false);
  // The plugin and the warning are still on here, so this also shows that neither adds a kind on
  // exit.
  EXPECT_EQ(on.exit_kinds(), 0u);
}

TEST(Lowerings, TheRegExpTransformRunsAtItsCallPoint) {
  TransformerOptions options = driver_options();
  options.env.regexp_sticky_flag = true;
  options.env.regexp_named_capture_groups = true;
  // Four literals, four paths: a sticky flag and a named group each turn into a `new RegExp` call,
  // a plain group needs nothing, and a pattern with the name `a` twice cannot be parsed. The last
  // one is left as written and gives the single diagnostic.
  const Outcome outcome = run("/a/gy; /(?<x>a)/; /(a)/; /(?<a>x)(?<a>y)/;", kJs, options);
  EXPECT_EQ(outcome.code,
            "new RegExp(\"a\", \"gy\");\nnew RegExp(\"(?<x>a)\", \"\");\n/(a)/;\n/(?<a>x)(?<a>y)/;\n");
  EXPECT_EQ(outcome.messages(),
            std::vector<std::string>{
                "Invalid regular expression: Duplicated capturing group names"});
}

TEST(Warnings, TopLevelAwaitIsReportedWhereTheHoistScopeIsTheProgram) {
  // This switch reports and does not rewrite; there is one warning for each `await` found at the
  // top level.
  TransformerOptions options = driver_options();
  options.env.top_level_await = true;
  const struct {
    const char* source;
    size_t warnings;
  } rows[] = {
      {"await p;", 1},
      {"if (a) { await p; } for (;;) await q;", 2},
      {"async function g() { await p; }", 0},
      {"class C { static { async () => { await p; }; } }", 0},
      {"namespace N { await p; }", 0},
  };
  for (const auto& row : rows) {
    const Outcome outcome = run(row.source, kTs, options);
    EXPECT_EQ(outcome.errors.size(), row.warnings) << row.source;
    for (const NuvDiagnostic& warning : outcome.errors) {
      EXPECT_EQ(warning.severity(), Severity::Warning);
      EXPECT_EQ(warning.message(),
                "Top-level await is not available in the configured target environment.");
      EXPECT_EQ(warning.labels().size(), 1u);
    }
  }
}

TEST(Warnings, BigIntAndArbitraryNamespaceNames) {
  TransformerOptions options = driver_options();
  options.env.big_int = true;
  options.env.arbitrary_module_namespace_names = true;
  // The annotation of a declarator is dropped before it is walked; a return
  // type is walked first.
  const Outcome big = run("1n + 2n; let t: 3n; function f(): 4n {}", kTs, options);
  // Four literals but three warnings: `3n` at 16 to 18 is missing from the list because its
  // annotation is gone before the walk gets there.
  ASSERT_EQ(big.errors.size(), 3u);
  EXPECT_EQ(big.errors[0].labels()[0].span, Span(0, 2));
  EXPECT_EQ(big.errors[1].labels()[0].span, Span(5, 7));
  EXPECT_EQ(big.errors[2].labels()[0].span, Span(34, 36));
  EXPECT_EQ(big.messages()[0],
            "Big integer literals are not available in the configured target environment.");

  const Outcome names = run(
      "import {'a-b' as ab} from 'm'; import {x} from 'm'; export {ab as 'c-d'};"
      " export * as 'e' from 'm'; export {'f' as g} from 'm';",
      kJs, options);
  std::vector<Span> spans;
  for (const NuvDiagnostic& warning : names.errors) {
    EXPECT_EQ(warning.message(),
              "Arbitrary module namespace identifier names are not available in the configured "
              "target environment.");
    spans.push_back(warning.labels()[0].span);
  }
  // The spans include the quotes, so `'a-b'` is 8 to 13. `'e'` and `'f'` would be valid
  // identifiers, but being written as strings is enough for a warning. The module specifiers `'m'`
  // are not names and are not reported.
  EXPECT_EQ(spans, (std::vector<Span>{Span(8, 13), Span(66, 71), Span(86, 89), Span(108, 111)}));
}

TEST(JsxPragmas, CommentsBeforeTheFirstStatementSetThePragmas) {
  struct Row {
    const char* source;
    bool lowering;
    std::optional<std::string> pragma;  // jsx.pragma afterwards
    std::string typescript_pragma;
    std::optional<std::string> pragma_frag;
    JsxRuntime runtime;
    std::optional<std::string> import_source;
  };
  const std::string kDefault = "Vavuv.createElement";
  const auto A = JsxRuntime::Automatic;
  const auto C = JsxRuntime::Classic;
  const Row rows[] = {
      {"/** @jsx h */ x;", false, std::nullopt, "h", std::nullopt, A, std::nullopt},
      {"/** @jsx h */ x;", true, "h", "h", std::nullopt, A, std::nullopt},
      {"/* @jsxRuntime classic */ // @jsxRuntime automatic\nx;", true, std::nullopt, kDefault,
       std::nullopt, A, std::nullopt},
      {"/* @jsxRuntime classic */ x; // @jsxRuntime automatic\n", true, std::nullopt, kDefault,
       std::nullopt, C, std::nullopt},
      {"// @jsxRuntime Classic\nx;", true, std::nullopt, kDefault, std::nullopt, A, std::nullopt},
      {"// @jsxImportSource preact\nx;", true, std::nullopt, kDefault, std::nullopt, A, "preact"},
      {"// a@@jsx h\nx;", true, "h", "h", std::nullopt, A, std::nullopt},
      {"// a@jsx h\nx;", true, std::nullopt, kDefault, std::nullopt, A, std::nullopt},
      {"/**@jsx h*/x;", true, "h", "h", std::nullopt, A, std::nullopt},
      {"/*a@jsx h*/x;", true, std::nullopt, kDefault, std::nullopt, A, std::nullopt},
      {"/* *@jsx h */x;", true, "h", "h", std::nullopt, A, std::nullopt},
      {"/* @jsx\nh */ x;", true, std::nullopt, kDefault, std::nullopt, A, std::nullopt},
      {"/* @jsx \nh */ x;", true, std::nullopt, kDefault, std::nullopt, A, std::nullopt},
      {"// @jsxFoo h\nx;", true, std::nullopt, kDefault, std::nullopt, A, std::nullopt},
      {"// @jsx\nx;", true, std::nullopt, kDefault, std::nullopt, A, std::nullopt},
      {"/* @jsx   Vavuv  @jsxFrag Fragment */ x;", true, "Vavuv", "Vavuv", "Fragment", A,
       std::nullopt},
      {"<!-- @jsx h\nx;", true, "h", "h", std::nullopt, A, std::nullopt},
      {"/* @jsx h */", true, std::nullopt, kDefault, std::nullopt, A, std::nullopt},
  };
  for (const Row& row : rows) {
    Allocator arena;
    const std::string text(row.source);
    SourceType type = kJsx;
    type.module_kind = ModuleKind::Script;  // for the HTML-like comment
    parser::ParserReturn parsed = parser::parse_source(arena, text, type, parser::ParseOptions{});
    TransformerJsxOptions jsx;
    jsx.jsx_lowering = row.lowering;
    TypeScriptOptions typescript;
    update_options_with_comments(*parsed.program, jsx, typescript);
    EXPECT_EQ(jsx.pragma, row.pragma) << row.source;
    EXPECT_EQ(typescript.jsx_pragma, row.typescript_pragma) << row.source;
    EXPECT_EQ(jsx.pragma_frag, row.pragma_frag) << row.source;
    EXPECT_EQ(jsx.runtime, row.runtime) << row.source;
    EXPECT_EQ(jsx.import_source, row.import_source) << row.source;
  }
  // Only JSX sources are read.
  Allocator arena;
  const std::string text = "/* @jsx h */ x;";
  parser::ParserReturn parsed = parser::parse_source(arena, text, kJs, parser::ParseOptions{});
  TransformerJsxOptions jsx;
  TypeScriptOptions typescript;
  update_options_with_comments(*parsed.program, jsx, typescript);
  EXPECT_EQ(jsx.pragma, std::nullopt);
}

// A list of formal parameters inside a default value of an outer list must
// not end the outer list's in-parameters state: `o?.p` after it is still in
// the outer parameters and is wrapped, not lowered in place.
TEST(OptionalChaining, AnInnerParameterListRestoresTheOuterState) {
  TransformerOptions options = driver_options();
  options.env.optional_chaining = true;
  // The fixture supplies the program, state and context, so the implementation can be walked
  // without the outer Transformer.
  testing::TransformFixture fixture("function f(a = (x) => 1, b = o?.p) {}", testing::kModule,
                                    options);
  // Takes the addresses of the members of `options`, so `options` has to outlive `impl` and must
  // not be moved in between.
  TransformerImplOptions impl_options{&options.typescript, &options.styled_components,
                                      options.tagged_template_transform, &options.jsx,
                                      &options.env, &options.decorator};
  TransformerImpl impl(impl_options, fixture.state);
  impl.walk(fixture.program(), fixture.ctx);
  // A temporary declared in the function body is out of reach for a default value, so `_o` gets
  // its own arrow, called on the spot. The inner list `(x)` ends before `b` is reached; if that
  // cleared the state, `o?.p` would come out without the arrow.
  EXPECT_EQ(fixture.printed(),
            "function f(a = (x) => 1, b = (() => {\n\tvar _o;\n"
            "\treturn (_o = o) === null || _o === void 0 ? void 0 : _o.p;\n})()) {}\n");
}

// The binding of a class merged with an interface survives the removal of
// type-only bindings at program exit.
TEST(TypeScriptStripping, AClassMergedWithAnInterfaceStaysBound) {
  Allocator arena;
  // `Foo` has both a value and a type meaning, `Bar` just a type, so one program shows both
  // outcomes.
  const std::string source = "class Foo {} interface Foo {} interface Bar {}";
  parser::ParserReturn parsed = parser::parse_source(arena, source, kTs, parser::ParseOptions{});
  semantic::SemanticBuilderReturn built = semantic::SemanticBuilder::new_().build(*parsed.program);
  TransformerReturn result =
      Transformer::new_(arena, "a.ts", driver_options())
          .build_with_scoping(std::move(built.semantic).into_scoping(), *parsed.program);
  const ScopeId root = semantic::Scoping::root_scope_id();
  // Looked up by name in the root scope of the returned scoping, not in the tree: the binding
  // itself must remain for `Foo` and be gone for `Bar`.
  EXPECT_TRUE(result.scoping.get_binding(root, Ident("Foo")).is_some());
  EXPECT_TRUE(result.scoping.get_binding(root, Ident("Bar")).is_none());
}

// A stand-in for a transform that declares temporaries: every read of `t`
// asks for a `var` and a `let` temporary in the statement list (or arrow
// body) being walked.
struct DeclaringImpl : TransformerImpl {
  using TransformerImpl::TransformerImpl;
  void exit_expression(ast::Expression& expression, TraverseCtx& ctx) {
    const ast::IdentifierReference* reference = expression.as_identifier_reference();
    if (reference != nullptr && reference->name == "t") {
      // Every read of `t` makes two temporaries, the `var` first. The names come from the made-up
      // identifiers: `v` gives `_v` and `l` gives `_l`.
      for (const bool is_var : {true, false}) {
        const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(
            ast::Expression::from_identifier_reference(
                ctx.ast.alloc_identifier_reference(Span(), Ident(is_var ? "v" : "l"))));
        // No initializer is set, so the declarations print as bare `var _v;` and `let _l;`.
        ast::VariableDeclarator declarator;
        declarator.id = temp.create_binding_pattern(ctx.ast);
        if (is_var) {
          ctx.state->var_declarations.insert_var(declarator, ctx.ast.allocator());
        } else {
          ctx.state->var_declarations.insert_let(declarator, ctx.ast.allocator());
        }
      }
    }
    // Hands over to the base class last, so its own work on leaving an expression still happens
    // for each one, `t` included.
    TransformerImpl::exit_expression(expression, ctx);
  }
};

// The declarations go to the head of the innermost list being walked. An arrow with an expression
// body has no list, so `() => t` becomes a block and the expression turns into a `return`. `() =>
// a` asks for no temporary and must keep its expression body. An arrow that already has a block
// just gets the declarations in front, with no `return` added.
TEST(StatementLists, DeclaredTemporariesLeadTheirListAndTurnArrowBodiesIntoBlocks) {
  const struct {
    const char* source;
    const char* expected;
  } rows[] = {
      {"{ a; t; }", "{\n\tvar _v;\n\tlet _l;\n\ta;\n\tt;\n}\n"},
      {"const f = () => t;", "const f = () => {\n\tvar _v;\n\tlet _l;\n\treturn t;\n};\n"},
      {"const g = () => { t; };", "const g = () => {\n\tvar _v;\n\tlet _l;\n\tt;\n};\n"},
      {"const h = () => a;", "const h = () => a;\n"},
      // The program's own go to its head, behind its imports.
      {"import x from \"m\"; t;", "import x from \"m\";\nvar _v;\nlet _l;\nt;\n"},
  };
  for (const auto& row : rows) {
    TransformerOptions options = driver_options();
    testing::TransformFixture fixture(row.source, testing::kModule, options);
    TransformerImplOptions impl_options{&options.typescript, &options.styled_components,
                                        options.tagged_template_transform, &options.jsx,
                                        &options.env, &options.decorator};
    DeclaringImpl impl(impl_options, fixture.state);
    // The walk is started with the derived object itself, so that it is the `exit_expression`
    // above that gets called and not the base one directly.
    traverse::walk_program(impl, fixture.program(), fixture.ctx);
    EXPECT_EQ(fixture.printed(), row.expected) << row.source;
  }
}

}  // namespace
}  // namespace nuv::transformer
