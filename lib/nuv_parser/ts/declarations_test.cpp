// TypeScript declarations through `parse_source`: the declaration
// lookahead and the dispatcher after modifiers, type aliases, interfaces,
// enums, namespaces, quoted modules, `global` blocks and import aliases,
// with their diagnostics.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// Feeds source text to `parse` and checks what comes back in one of three ways: the tree printed
// as a compact string, the diagnostic messages, or single nodes with their spans and flags. The
// two wrappers below hand tables of cases to shared helpers, with TypeScript as the default source
// type. Where the printed form leaves something out, a test parses one source into a local and
// reads the nodes, labels or help text directly. The last two tests vary the input instead of the
// grammar: one cuts a valid source at every length, the other nests blocks very deep on a small
// stack. The tests share no state, so they can run in any order.
void expect_shapes(std::initializer_list<ShapeCase> cases, SourceType type = typescript()) {
  expect_shapes_as(type, cases);
}

using ErrorCase = MessageCase;

// A row may carry an empty message list, which asks for no diagnostics at all; `declare module "m"
// { x = 1 }` is such a row.
void expect_errors(std::initializer_list<MessageCase> cases, SourceType type = typescript()) {
  expect_messages_as(type, cases);
}

// The source text under each label of the only diagnostic.
std::vector<std::string> labelled(const Parsed& p, std::string_view source) {
  // `source` has to be the same text that was parsed, because the label spans are cut out of it.
  // The pieces are copied into strings in label order, so callers can compare the whole list at
  // once.
  std::vector<std::string> out;
  for (const LabeledSpan& label : p.only_error().labels()) {
    out.emplace_back(label.span.source_text(source));
  }
  return out;
}

// The reference points into the program held through `p.result`, so callers keep the `Parsed` in a
// local while they read the node. Index 0 is read without a check here, which requires a source
// that yields at least one statement.
const ast::Statement& first(const Parsed& p) { return p.result.program->body[0]; }

TEST(DeclarationsTest, TypeAliases) {
  // `intrinsic` is a keyword type only when it stands alone; a following `.` turns it into the
  // first part of an ordinary type name. That is why `intrinsic` prints `TSIntrinsicKeyword` and
  // `intrinsic.x` prints `TSTypeReference`.
  expect_shapes({
      {"type A = B", "(type A TSTypeReference)"},
      {"type A<in out T> = T;", "(type A <type-parameters> TSTypeReference)"},
      {"declare type A = string", "(declare-type A TSStringKeyword)"},
      {"type A = intrinsic", "(type A TSIntrinsicKeyword)"},
      {"type A = intrinsic.x", "(type A TSTypeReference)"},
      {"type A = intrinsic.x<B>", "(type A TSTypeReference)"},
  });
  // The printed shape says only `TSTypeReference`, so the parts of the reference are read from the
  // nodes here. The name nests to the left, as (intrinsic.x).y, which puts `y` on the right of the
  // outermost qualified name, and `<B>` belongs to the reference as a whole.
  const std::string_view source = "type A = intrinsic.x.y<B>;";
  const Parsed p = parse(source, typescript());
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const ast::TSTypeReference* reference =
      first(p).as_ts_type_alias_declaration()->type_annotation.as_ts_type_reference();
  EXPECT_EQ(reference->span.source_text(source), "intrinsic.x.y<B>");
  EXPECT_NE(reference->type_arguments, nullptr);
  const ast::TSQualifiedName* name = reference->type_name.as_qualified_name();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->right.name.as_str(), "y");
  // The alias span takes in the closing semicolon, while the reference span above stops at `>`.
  EXPECT_EQ(first(p).as_ts_type_alias_declaration()->span.source_text(source), source);

  expect_errors({
      // `intrinsic` alone is the whole type.
      {"type A = intrinsic | B",
       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"type any = 1", {"Type alias name cannot be 'any'"}},
      {"type T<const X> = X",
       {"'const' modifier can only appear on a type parameter of a function, method or class"}},
      {"declare abstract type A = 1", {"'abstract' modifier cannot be used here."}},
  });
  // The table rows compare message text only, so the diagnostic code gets its own check.
  EXPECT_EQ(parse("type any = 1", typescript()).only_error().code(),
            std::optional<std::string>("TS(2457)"));
}

TEST(DeclarationsTest, Interfaces) {
  // `(body N)` gives the number of members, not the members themselves. A dotted base prints as
  // nested pairs, so `B.C.D` becomes `(. (. B C) D)`. A line break is fine between the name and
  // `{`, unlike one between `interface` and the name, which DeclarationLookahead covers.
  expect_shapes({
      {"interface A {}", "(interface A (body 0))"},
      {"interface A<T> { a: T; b(): void }", "(interface A <type-parameters> (body 2))"},
      {"interface A extends B, C<D> {}", "(interface A (extends B C <type-arguments>) (body 0))"},
      {"interface A extends B.C.D {}", "(interface A (extends (. (. B C) D)) (body 0))"},
      {"declare interface A {}", "(declare-interface A (body 0))"},
      {"interface A\n{}", "(interface A (body 0))"},
  });
  // Repeated or misplaced clauses are still read, so one header can give two messages: first the
  // one about order or repetition, then the one that rejects `implements`. Repetition wins over
  // order: in `extends B implements C extends D` the second `extends` also follows `implements`,
  // yet it is reported as already seen.
  expect_errors({
      {"interface A extends {}", {"'extends' list cannot be empty."}},
      {"interface A extends B, {}", {"Trailing comma not allowed."}},
      {"interface A extends this {}",
       {"An interface can only extend an identifier/qualified-name with optional type arguments."}},
      {"interface A extends (B) {}",
       {"An interface can only extend an identifier/qualified-name with optional type arguments."}},
      {"interface A extends B() {}",
       {"An interface can only extend an identifier/qualified-name with optional type arguments."}},
      {"interface A implements B {}", {"Interface declaration cannot have 'implements' clause."}},
      {"interface A extends B implements C extends D {}",
       {"'extends' clause already seen", "Interface declaration cannot have 'implements' clause."}},
      {"interface A implements B extends C {}",
       {"'extends' clause must precede 'implements' clause",
        "Interface declaration cannot have 'implements' clause."}},
      {"interface A implements B implements C {}",
       {"'implements' clause already seen",
        "Interface declaration cannot have 'implements' clause."}},
      {"interface number {}", {"Interface name cannot be 'number'"}},
      {"interface I<const T> {}",
       {"'const' modifier can only appear on a type parameter of a function, method or class"}},
      {"declare abstract interface I {}",
       {"'abstract' modifier can only appear on a class, method, or property declaration."}},
  });
  // The placeholder of an invalid entry keeps the list going.
  const Parsed p = parse("interface A extends (B), C {}", typescript());
  const ast::TSInterfaceDeclaration* node = first(p).as_ts_interface_declaration();
  ASSERT_NE(node, nullptr);
  // Two entries are expected from `(B), C`: the placeholder at index 0, without type arguments,
  // and the real `C` at index 1. The length is asserted first so that the indexing below stays in
  // range.
  ASSERT_EQ(node->extends.len(), 2u);
  EXPECT_EQ(node->extends[0].type_arguments, nullptr);
  EXPECT_EQ(node->extends[1].expression.as_identifier_reference()->name.as_str(), "C");

  const std::string_view after = "interface A implements B extends C {}";
  const Parsed q = parse(after, typescript());
  ASSERT_EQ(q.result.errors.size(), 2u);
  // The order error carries two labels, the whole `implements B` clause and then only the
  // `extends` keyword, so the help text has both places to refer to. The second error points at
  // the `implements` clause again.
  const NuvDiagnostic& d = q.result.errors[0];
  EXPECT_EQ(d.help(), "Move the 'extends' clause before the 'implements' clause");
  ASSERT_EQ(d.labels().size(), 2u);
  EXPECT_EQ(d.labels()[0].span.source_text(after), "implements B");
  EXPECT_EQ(d.labels()[1].span.source_text(after), "extends");
  EXPECT_EQ(q.result.errors[1].labels()[0].span.source_text(after), "implements B");
}

TEST(DeclarationsTest, Enums) {
  // A member with an initializer prints as a pair such as `(A 1)`, one without as its bare name,
  // so `([] 'a')` is a computed name with no value. Inside brackets a string or a template without
  // substitutions is accepted, and reserved words such as `if` work as plain names.
  expect_shapes({
      {"enum E {}", "(enum E)"},
      {"enum E { A = 1, B, }", "(enum E (A 1) B)"},
      {"enum E { 'a', \"b\" = 2 }", "(enum E 'a' (\"b\" 2))"},
      {"enum E { ['a'] }", "(enum E ([] 'a'))"},
      {"enum E { [`a`] = 1 }", "(enum E (([] (template \"a\")) 1))"},
      {"enum E { if, default = 1 }", "(enum E if (default 1))"},
      {"const enum E { A }", "(const-enum E A)"},
      {"declare enum E { A }", "(declare-enum E A)"},
      {"declare const enum E { A }", "(declare-const-enum E A)"},
  });
  // The numeric check decides before the computed one: `[1]` is reported as a numeric name, `[a]`
  // as a computed name. A template needs its brackets: [`a`] is accepted above, while a bare `a`
  // in backticks is reported as a computed name.
  expect_errors({
      {"enum E { [1] }", {"An enum member cannot have a numeric name."}},
      {"enum E { 1 }", {"An enum member cannot have a numeric name."}},
      {"enum E { 1n }", {"An enum member cannot have a numeric name."}},
      {"enum E { [a] }", {"Computed property names are not allowed in enums."}},
      {"enum E { [`a${b}`] }", {"Computed property names are not allowed in enums."}},
      {"enum E { `a` }", {"Computed property names are not allowed in enums."}},
      {"enum E { A B }", {"Expected `,` or `}` but found `Identifier`"}},
      {"enum string {}", {"Enum name cannot be 'string'"}},
      {"declare abstract enum E {}", {"'abstract' modifier cannot be used here."}},
  });
  const std::string_view source = "enum E { A B }";
  const Parsed p = parse(source, typescript());
  // The first label is the token found in place of a comma, the second the brace that opened the
  // list.
  EXPECT_EQ(labelled(p, source), (std::vector<std::string>{"B", "{"}));
  // The parser does not resume at `B` as a new member; it gives up on the source.
  // EveryPrefixEndsCleanly checks what such a result must look like.
  EXPECT_TRUE(p.result.panicked);

  // The declaration span starts at `declare`, the body span at the brace, and a member span runs
  // through its initializer.
  const std::string_view spans = "declare enum E { A = 1 }";
  const Parsed s = parse(spans, typescript());
  const ast::TSEnumDeclaration* e = first(s).as_ts_enum_declaration();
  EXPECT_EQ(e->span.source_text(spans), spans);
  EXPECT_EQ(e->body.span.source_text(spans), "{ A = 1 }");
  EXPECT_EQ(e->body.members[0].span.source_text(spans), "A = 1");
}

TEST(DeclarationsTest, NamespacesAndModules) {
  // A dotted name and written-out nesting give different trees. In `namespace A.B {}` the body of
  // `A` is the namespace `B` itself, while `namespace A { namespace B {} }` puts a block between
  // them. `declare module 'm';` has no body, so no block is printed.
  expect_shapes({
      {"namespace A {}", "(namespace A (block))"},
      {"namespace A.B.C { x; }", "(namespace A (namespace B (namespace C (block x))))"},
      {"declare namespace A.B {}", "(declare-namespace A (namespace B (block)))"},
      {"module A { }", "(module A (block))"},
      {"declare module \"m\" { export const x: number; }",
       "(declare-module \"m\" (block (export (const (decl x :type)))))"},
      {"declare module 'm';", "(declare-module 'm')"},
      {"declare global { }", "(declare-global (block))"},
      {"declare global { interface Window {} }",
       "(declare-global (block (interface Window (body 0))))"},
      {"namespace A { namespace B { let x } }",
       "(namespace A (block (namespace B (block (let x)))))"},
      {"namespace A\n.B {}", "(namespace A (namespace B (block)))"},
  });
  // Each name of a dotted namespace spans from that name to the end; only
  // the outermost carries `declare`.
  const std::string_view source = "declare namespace A.B.C {}";
  const Parsed p = parse(source, typescript());
  const ast::TSNamespaceDeclaration* a = first(p).as_ts_namespace_declaration();
  const ast::TSNamespaceDeclaration* b = a->body.as_ts_namespace_declaration();
  const ast::TSNamespaceDeclaration* c = b->body.as_ts_namespace_declaration();
  EXPECT_EQ(a->span.source_text(source), source);
  EXPECT_EQ(b->span.source_text(source), "B.C {}");
  EXPECT_EQ(c->span.source_text(source), "C {}");
  EXPECT_TRUE(a->declare);
  EXPECT_FALSE(b->declare);
  EXPECT_FALSE(c->declare);
  EXPECT_EQ(c->body.as_ts_module_block()->span.source_text(source), "{}");

  const std::string_view global = "declare global { }";
  const Parsed g = parse(global, typescript());
  // `global_span` covers the keyword alone, without `declare` or the block.
  EXPECT_EQ(first(g).as_ts_global_declaration()->global_span.source_text(global), "global");

  // Being ambient is what makes a plain statement an error, and two of them in one namespace, `x =
  // 1; y = 2`, still give a single message. The body of a quoted module takes `x = 1` without a
  // message.
  expect_errors({
      {"module \"m\" {}", {"Only ambient modules can use quoted names."}},
      {"declare namespace A { let x: number; x = 1; y = 2 }",
       {"Statements are not allowed in ambient contexts."}},
      {"declare module \"m\" { x = 1 }", {}},
      {"declare namespace A { declare const x: T }",
       {"A 'declare' modifier cannot be used in an already ambient context."}},
      {"if (a) declare const x: T;", {"Declaration cannot appear in a single-statement context"}},
      {"while (a) namespace N {}", {"Declaration cannot appear in a single-statement context"}},
      {"abstract namespace N {}", {"'abstract' modifier cannot be used here."}},
      {"namespace A. {}", {"Unexpected token"}},
  });
  const std::string_view stray = "declare namespace A { let x: number; x = 1 }";
  // The label covers the stray statement, not the namespace around it. For a nested `declare`,
  // below, only the modifier is labelled.
  EXPECT_EQ(labelled(parse(stray, typescript()), stray), (std::vector<std::string>{"x = 1"}));
  const std::string_view nested = "declare namespace A { declare const x: T }";
  EXPECT_EQ(labelled(parse(nested, typescript()), nested), (std::vector<std::string>{"declare"}));
  // A top-level `declare` in a declaration file is not nested.
  EXPECT_TRUE(parse("declare const x: T;", declaration_file()).result.errors.empty());
  const std::string_view single = "if (a) declare const x: T;";
  const Parsed s = parse(single, typescript());
  EXPECT_EQ(s.only_error().help(), "Wrap this declaration in a block statement");
  // The label takes in the whole declaration, from `declare` through the semicolon, since that is
  // the text to be wrapped in a block.
  EXPECT_EQ(labelled(s, single), (std::vector<std::string>{"declare const x: T;"}));
}

TEST(DeclarationsTest, ImportAliases) {
  // The right side is either `require` with a string or a dotted name. `import type` goes with the
  // `require` form only; the error table below holds its dotted counterpart. A reserved word can
  // start the name, as in `if.b`.
  expect_shapes({
      {"import A = require(\"m\");", "(import= A (require \"m\"))"},
      {"import A = B.C.D", "(import= A (. (. B C) D))"},
      {"import A = B", "(import= A B)"},
      {"import type A = require('m')", "(import-type= A (require 'm'))"},
      {"export import A = B.C;", "(export (import= A (. B C)))"},
      {"namespace N { import A = B.C; }", "(namespace N (block (import= A (. B C))))"},
      {"import A = if.b", "(import= A (. if b))"},
  });
  const std::string_view source = "import A = require(\"m\");";
  const Parsed p = parse(source, typescript());
  const ast::TSImportEqualsDeclaration* alias = first(p).as_ts_import_equals_declaration();
  EXPECT_EQ(alias->span.source_text(source), source);
  // The reference runs from `require` through the closing parenthesis and leaves out the
  // semicolon. The value read below it has no quotes.
  EXPECT_EQ(alias->module_reference.as_external_module_reference()->span.source_text(source),
            "require(\"m\")");
  EXPECT_EQ(alias->module_reference.as_external_module_reference()->expression.value.as_str(), "m");

  // `require(m)` fails because the argument must be a string literal. Inside a namespace only the
  // `require` form is rejected; `import A = B.C` is accepted there, as the table above shows.
  expect_errors({
      {"import type A = B.C", {"An import alias cannot use 'import type'"}},
      {"import A = require(m)", {"Unexpected token"}},
      {"namespace N { import A = require('m'); }",
       {"Import declarations in a namespace cannot reference a module."}},
  });
  // `this` is reported and the alias still parses.
  const Parsed t = parse("import A = this; x", typescript());
  EXPECT_EQ(t.messages(),
            Messages{"Identifier expected. 'this' is a reserved word that cannot be used here."});
  EXPECT_EQ(t.tree(), "(import= A this); x");
  // In JavaScript the form is parsed and reported.
  const std::string_view js = "import A = require('m');";
  const Parsed j = parse(js, module());
  EXPECT_EQ(j.only_error().message(), "'import ... =' can only be used in TypeScript files.");
  EXPECT_EQ(j.only_error().help(), "TypeScript transforms 'import ... =' to 'const ... ='");
  // The label spans the whole declaration, semicolon included.
  EXPECT_EQ(labelled(j, js), (std::vector<std::string>{std::string(js)}));
}

TEST(DeclarationsTest, DeclareForms) {
  // Variables and classes print their `declare`, but functions do not: `declare function f():
  // void;` prints as `(function f (params))`. The flag is therefore checked on the node after this
  // table.
  expect_shapes({
      {"declare var a: number;", "(var declare (decl a :type))"},
      {"declare let a;", "(let declare a)"},
      {"declare const a: 1;", "(const declare (decl a :type))"},
      {"declare function f(): void;", "(function f (params))"},
      {"declare async function f(): Promise<void>;", "(async-function f (params))"},
      {"declare class A {}", "(class A declare (body))"},
      {"abstract class A {}", "(class A abstract (body))"},
      {"declare abstract class A { abstract m(): void }",
       "(class A abstract declare (body (method abstract m (params))))"},
  });
  const Parsed f = parse("declare function f(): void;", typescript());
  const ast::Function* function = first(f).as_function_declaration();
  EXPECT_TRUE(function->declare);
  // The signature ends at the semicolon, so there is no body node. Giving the same function a body
  // is the first error row below.
  EXPECT_EQ(function->body, nullptr);
  EXPECT_EQ(function->type, ast::FunctionType::TSDeclareFunction);
  // The place of a decorator changes the outcome. Before `export`, the interface or enum is
  // recognised and the decorator is reported; after `export`, the parser stops at the token that
  // isn't a class.
  expect_errors({
      {"declare function f() {}", {"An implementation cannot be declared in ambient contexts."}},
      {"declare readonly const x = 1", {"'readonly' modifier cannot be used here."}},
      {"export using x = f()", {"Using declarations cannot be exported directly."}},
      {"export await using x = f()", {"Using declarations cannot be exported directly."}},
      {"export declare using x", {"Using declarations cannot be exported directly."}},
      {"declare using x", {"Using declarations cannot be exported directly."}},
      {"declare await using x = f()", {"Using declarations cannot be exported directly."}},
      {"@dec export interface I {}", {"Decorators are not valid here."}},
      {"@dec export enum E {}", {"Decorators are not valid here."}},
      // After `export` the decorators must lead into a class.
      {"export @dec interface I {}", {"Unexpected token"}},
      {"export @dec enum E {}", {"Unexpected token"}},
      {"export @dec type T = 1;", {"Unexpected token"}},
  });
  const Parsed u = parse("export using x = f()", typescript());
  EXPECT_EQ(u.only_error().help(),
            "Remove the `export` here and add `export { x }` as a separate statement to export "
            "the declaration");
  EXPECT_TRUE(u.result.panicked);
}

TEST(DeclarationsTest, DeclarationLookahead) {
  // Words that only start a declaration when the right token follows.
  expect_shapes({
      {"type\nA = 1", "type; (= A 1)"},
      {"interface\nA;", "interface; A"},
      {"module\nA\n{}", "module; A; (block)"},
      {"namespace\nA\n{}", "namespace; A; (block)"},
      {"declare\nnamespace A {}", "declare; (namespace A (block))"},
      {"abstract\nclass A {}", "abstract; (class A (body))"},
      {"global(x)", "(call global x)"},
      {"global.x = 1", "(= (. global x) 1)"},
      {"type = 1", "(= type 1)"},
      {"declare = 1", "(= declare 1)"},
      {"static(1)", "(call static 1)"},
      {"public.x", "(. public x)"},
  });
  // Modifiers lead into the dispatcher, which reports those a form does
  // not take.
  expect_errors({
      {"private class A {}", {"'private' modifier cannot be used here."}},
      {"static function f() {}", {"'static' modifier cannot be used here."}},
      {"readonly enum E {}", {"'readonly' modifier cannot be used here."}},
      {"public interface I {}", {"'public' modifier cannot be used here."}},
      {"declare import A = B", {"A 'declare' modifier cannot be used with an import declaration."}},
      {"abstract import A = B",
       {"'abstract' modifier can only appear on a class, method, or property declaration."}},
      {"declare declare const x: T", {"'declare' modifier already seen."}},
  });
  const Parsed help = parse("readonly type T = 1", typescript());
  EXPECT_EQ(help.only_error().message(), "'readonly' modifier cannot be used here.");
  EXPECT_EQ(help.only_error().help(), "Only 'declare' modifier is allowed here.");
  // In JavaScript the TypeScript rows fall through to the unexpected token.
  EXPECT_EQ(
      parse("interface I {}", module()).messages(),
      Messages{"Expected a semicolon or an implicit semicolon after a statement, but found none"});
}

TEST(DeclarationsTest, EveryPrefixEndsCleanly) {
  const std::string_view source =
      "declare namespace A.B { interface I<T> extends C.D<T>, E { a: T } }\n"
      "export declare const enum F { G = 1, 'h', ['i'] }\n"
      "type J<in K> = intrinsic; declare module 'm' { export = L; }\n"
      "declare global { var M: N } import O = require('p'); export import Q = R.S;\n";
  // The full text has to parse without errors first; otherwise the shortened versions would be cut
  // from a source that was already wrong.
  ASSERT_TRUE(parse(source, typescript()).result.errors.empty())
      << ::testing::PrintToString(parse(source, typescript()).messages());
  // The length runs from 0, the empty source, to one short of the whole text, so cuts also fall
  // inside words and strings: at 3 the source is just `dec`.
  for (size_t n = 0; n < source.size(); ++n) {
    const Parsed p = parse(source.substr(0, n), typescript());
    // A prefix that parses or recovers only has to return. One that gives up must leave an empty
    // body, so no half-built tree gets out, and at least one diagnostic to explain it.
    if (p.result.panicked) {
      EXPECT_TRUE(p.result.program->body.empty()) << n;
      EXPECT_FALSE(p.result.errors.empty()) << n;
    }
  }
}

TEST(DeclarationsTest, DeepNestingEndsInTheDepthDiagnostic) {
  // One way to nest a block, with a name to print when a check fails.
  struct Shape {
    const char* name;
    std::string open, close;

    // Writes all the openers, then as many closers: two levels of `global {` give `global {global
    // {}}`. The braces balance, so an unclosed block can't be the cause of a failure.
    std::string text(int levels) const {
      std::string s;
      for (int i = 0; i < levels; ++i) s += open;
      for (int i = 0; i < levels; ++i) s += close;
      return s;
    }
  };
  const std::vector<Shape> shapes = {
      {"namespaces", "namespace A {", "}"},
      {"declared namespaces", "export declare namespace A {", "}"},
      {"global blocks", "global {", "}"},
  };
  // One mebibyte, set explicitly so that the result doesn't depend on the stack the test runner
  // happens to have.
  const size_t kWorkerStack = size_t(1) << 20;
  for (const Shape& shape : shapes) {
    const std::string deep = shape.text(100000);
    run_on_stack(kWorkerStack, [&] {
      const Parsed p = parse(deep, typescript());
      // Exactly one message is expected, so the levels already open must not add their own while
      // the parser backs out.
      EXPECT_EQ(p.messages(), Messages{"nesting too deep"}) << shape.name;
      EXPECT_TRUE(p.result.panicked) << shape.name;
    });
    // A thousand levels fit in a worker's stack.
    const std::string thousand = shape.text(1000);
    run_on_stack(kWorkerStack, [&] {
      // Only the depth message is counted, because these sources can earn others: a `declare`
      // inside a declared namespace, for instance, is an error of its own.
      const Messages messages = parse(thousand, typescript()).messages();
      EXPECT_EQ(std::count(messages.begin(), messages.end(), "nesting too deep"), 0) << shape.name;
    });
  }
  // A long dotted name is read in a loop.
  std::string dotted = "namespace a";
  // This makes 100001 names. Each name after the first becomes a namespace nested in the one
  // before, yet the source must parse with no errors, so the length of a dotted name must use up
  // neither the stack nor the nesting limit.
  for (int i = 0; i < 100000; ++i) dotted += ".a";
  dotted += " {}";
  run_on_stack(kWorkerStack,
               [&] { EXPECT_TRUE(parse(dotted, typescript()).result.errors.empty()); });
}

}  // namespace
}  // namespace nuv::parser::testing
