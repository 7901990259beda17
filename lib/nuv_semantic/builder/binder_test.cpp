// The binder through the whole builder: source text in, symbols, scopes and
// redeclaration errors out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_semantic/testing/parsed_program.h"

namespace nuv::semantic {
namespace {

using testing::build_source;
using testing::kModule;
using testing::kScript;
using testing::kTsModule;
using testing::kTsScript;
using SF = SymbolFlags;

using Lines = std::vector<std::string>;

// Builds the exact text expected for one clash. The numbers count occurrences of the name in the
// source from 0, not declarations: `first` is the span of the symbol already there, `second` that
// of the declaration running into it. So redeclared("a", 0, 1) gives "Identifier `a` has already
// been declared [a#0] [a#1]". With `{ function f(){} } var f; let f;` the pair is 0 and 2, because
// the `var` joined the function's symbol, whose span stays at f#0.
std::string redeclared(std::string_view name, int first, int second) {
  const std::string n(name);
  return "Identifier `" + n + "` has already been declared [" + n + "#" + std::to_string(first) +
         "] [" + n + "#" + std::to_string(second) + "]";
}

// An empty `errors` means that the source must be accepted. The source type is part of the case
// because the same text can pass in a sloppy script and fail in a module, as `function g(a, a) {}`
// does.
struct RedeclarationCase {
  const char* source;
  SourceType type;
  Lines errors;
};

// A clash depends on the flags the existing symbol has and on what the new declaration excludes,
// so the order of two declarations can matter and many pairs are listed both ways round. It also
// depends on which scopes a name passes through, which is why a `var` inside a block meets a `let`
// outside it.
TEST(Binder, RedeclarationsConflictOnlyWhenTheirFlagsExcludeEachOther) {
  // In `{ var x; let x; }` the block itself never binds `x`: the `var` lands in the program scope,
  // and the clash is found through the names hoisted through the block. Duplicate parameters pass
  // only for a sloppy plain function with a simple list; a strict body, a pattern, a default, a
  // rest element, an arrow or a method turns them into an error. A namespace clashes with `let N`
  // only once it holds a value: with just an interface inside, both can stand.
  const RedeclarationCase cases[] = {
      {"var a; var a;", kScript, {}},
      {"let a; var a;", kScript, {redeclared("a", 0, 1)}},
      {"var a; let a;", kScript, {redeclared("a", 0, 1)}},
      {"let a; let a;", kScript, {redeclared("a", 0, 1)}},
      {"const a = 1; let a;", kScript, {redeclared("a", 0, 1)}},
      {"var a; const a = 1;", kModule, {redeclared("a", 0, 1)}},
      {"function f(){} var f;", kScript, {}},
      {"function g() { function f(){} var f; }", kScript, {}},
      {"function f(){} function f(){}", kScript, {}},
      {"var f; function f(){}", kTsScript, {redeclared("f", 0, 1)}},
      {"let f; function f(){}", kScript, {redeclared("f", 0, 1)}},
      {"{ var x; } let x;", kScript, {redeclared("x", 0, 1)}},
      {"{ var x; let x; }", kScript, {redeclared("x", 0, 1)}},
      {"{ let x; var x; }", kScript, {redeclared("x", 0, 1)}},
      {"{ let x; { var x; } }", kScript, {redeclared("x", 0, 1)}},
      {"let f; { function f(){} }", kScript, {}},
      // A later lexical declaration keeps a block function in its block.
      {"{ function f(){} } let f;", kScript, {}},
      {"{ function f(){} } const f = 1;", kScript, {}},
      {"function g() { { function f(){} } let f; }", kScript, {}},
      {"{ function f(){} function f(){} } let f;", kScript, {}},
      {"{ function f(){} } var f; let f;", kScript, {redeclared("f", 0, 2)}},
      {"{ function f(){} } function f(){} let f;", kScript, {redeclared("f", 0, 2)}},
      {"let f; if (a) function f(){}", kScript, {}},
      {"if (a) function f(){} let f;", kScript, {redeclared("f", 0, 1)}},
      {"function g(a, a) {}", kScript, {}},
      {"function g(a, a) { 'use strict' }", kScript, {redeclared("a", 0, 1)}},
      {"function g(a, a) {}", kModule, {redeclared("a", 0, 1)}},
      {"(a, a) => 0", kScript, {redeclared("a", 0, 1)}},
      {"function g(a, [a]) {}", kScript, {redeclared("a", 0, 1)}},
      {"function g(a, ...a) {}", kScript, {redeclared("a", 0, 1)}},
      {"function g(a, b = 1, a) {}", kScript, {redeclared("a", 0, 1)}},
      {"class C { m(a, a) {} }", kScript, {redeclared("a", 0, 1)}},
      {"({ m(a, a) {} })", kScript, {redeclared("a", 0, 1)}},
      {"function f(a) { var a; }", kScript, {}},
      {"function f(a) { let a; }", kScript, {redeclared("a", 0, 1)}},  // one scope
      {"try {} catch (e) { var e; }", kScript, {}},
      {"try {} catch ([e]) { var e; }", kScript, {redeclared("e", 0, 1)}},
      {"try {} catch (e) { let e; }", kScript, {redeclared("e", 0, 1)}},
      {"try {} catch (e) { { let e; } }", kScript, {}},
      // A plain parameter may share its name with a loop's `var`, for-of too.
      {"try {} catch (e) { for (var e of []); }", kScript, {}},
      {"try {} catch (e) { for (var e in []); }", kScript, {}},
      {"try {} catch ([e]) { for (var e of []); }", kScript, {redeclared("e", 0, 1)}},
      {"const f = function f() { var f; };", kScript, {}},
      {"class C {} class C {}", kScript, {redeclared("C", 0, 1)}},
      {"class C {} var C;", kScript, {redeclared("C", 0, 1)}},
      {"import { a } from 'x'; import { a } from 'y';", kModule, {redeclared("a", 0, 1)}},
      {"import a from 'x'; import * as a from 'y';", kModule, {redeclared("a", 0, 1)}},
      {"import type { T } from 'x'; interface T {}", kTsModule, {}},
      // TypeScript declaration merging.
      {"interface A {} interface A {}", kTsScript, {}},
      {"class A {} interface A {}", kTsScript, {}},
      {"enum E { X } enum E { Y }", kTsScript, {}},
      {"const enum E { X } enum E { Y }", kTsScript, {redeclared("E", 0, 1)}},
      {"enum E { X } namespace E { export const y = 1; }", kTsScript, {}},
      {"function N() {} namespace N { export const a = 1; }", kTsScript, {}},
      {"class N {} namespace N { export const a = 1; }", kTsScript, {}},
      {"function f(): void; function f(a?: number) {}", kTsScript, {}},
      {"type T = 1; type T = 2;", kTsScript, {redeclared("T", 0, 1)}},
      {"type T = 1; interface T {}", kTsScript, {redeclared("T", 0, 1)}},
      {"class T {} type T = 1;", kTsScript, {redeclared("T", 0, 1)}},
      {"namespace N { interface I {} } let N;", kTsScript, {}},
      {"namespace N { const x = 1; } let N;", kTsScript, {redeclared("N", 0, 1)}},
      {"enum E { A, A }", kTsScript, {redeclared("A", 0, 1)}},
      {"let x: number; interface x {}", kTsScript, {}},
      {"import x = require('m'); import x = require('n');", kTsModule, {redeclared("x", 0, 1)}},
  };
  // Each case gets a program of its own, so a name declared by one row can't clash with the next.
  for (const RedeclarationCase& c : cases) {
    // Failures in this loop all come from the same line, so the trace is what tells which source
    // failed.
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source, c.type);
    // The whole list is compared, in order: a second report for the same clash fails just as a
    // missing one or a wrong pair of spans does.
    EXPECT_EQ(program->errors(), c.errors);
  }
}

// A clash doesn't stop the binding. `let a; var a;` is an error, yet both `var`s still join the
// symbol of the `let`, so later lookups of `a` find a single symbol that knows each place it was
// declared.
TEST(Binder, ARedeclarationKeepsOneSymbolWithEveryDeclaration) {
  auto program = build_source("let a; var a; var a;");
  const Scoping& scoping = program->scoping();
  // This has to hold before the records mean anything: a second symbol would split the
  // declarations between two lists.
  ASSERT_EQ(scoping.symbols_len(), 1u);
  const SymbolId a = program->symbol("a#0");
  auto records = scoping.symbol_redeclarations(a);
  // Two redeclarations give three records, since the list starts with the first declaration. The
  // check is an ASSERT because the lines below index up to records[2].
  ASSERT_EQ(records.size(), 3u);
  // The first record holds the flags of the `let` alone, although the symbol ends up with both
  // kinds. That works only because `declare_symbol` adds the record before it widens the symbol's
  // flags.
  EXPECT_EQ(records[0].flags, SF::BlockScopedVariable);
  EXPECT_EQ(records[1].flags, SF::FunctionScopedVariable);
  // Records follow source order, so the last one carries the span of the third `a`.
  EXPECT_EQ(program->occurrence_at(records[2].span), "a#2");
  // The `var`s hoist through no block, so they go through the full protocol.
  EXPECT_EQ(scoping.symbol_flags(a), SF::BlockScopedVariable | SF::FunctionScopedVariable);
}

// The inner block has already bound `x` when the `var` passes through it on its way to the
// function scope. The `var` joins that symbol and takes it along to the function. The source is a
// redeclaration error, as the table above shows for `{ let x; var x; }`, but the symbol must still
// end up in one definite place.
TEST(Binder, AVarThroughABlockJoinsTheBlocksSymbolWithoutItsFlags) {
  auto program = build_source("function f() { { let x; var x; } }");
  const Scoping& scoping = program->scoping();
  ASSERT_EQ(scoping.symbols_len(), 2u);  // f and x
  const SymbolId x = program->symbol("x#0");
  // Moved up to the var scope, which did not bind `x` yet.
  EXPECT_EQ(program->symbol_scope_kind(x), "Function");
  // The symbol keeps the flags of the `let` only. This differs from two declarations made directly
  // in one scope, where `declare_symbol` merges the flags, as the previous test expects.
  EXPECT_EQ(scoping.symbol_flags(x), SF::BlockScopedVariable);
  // The `var` is still recorded, after the first declaration, even though its flags were not
  // added.
  EXPECT_EQ(scoping.symbol_redeclarations(x).size(), 2u);
}

// The occurrence index picks one declaration when a source has several of the same name: in `{
// function f(){} } let f;`, f#0 is the block function and f#1 the `let`.
struct PlacementCase {
  const char* source;
  SourceType type;
  const char* symbol;  // name#k of the declaration
  const char* scope;   // kind of the node owning its scope
};

// Checks where a symbol finally lives, after any hoisting or moving back, and not where it was
// first bound. A sloppy block function, for instance, reaches the program scope on its own but is
// found in its block once a later `let f` claims the name.
TEST(Binder, EachDeclarationLandsInItsScope) {
  // Class and function declarations bind in the scope around them, while a named expression binds
  // its name in its own scope: `class C {}` gives Program but `(class D {})` gives Class. An
  // `infer` name belongs to the conditional type around it, and a `let` in a `case` to the whole
  // switch.
  const PlacementCase cases[] = {
      {"{ var x; }", kScript, "x#0", "Program"},
      {"function g() { { { var x; } } }", kScript, "x#0", "Function"},
      {"class C { static { { var x; } } }", kScript, "x#0", "StaticBlock"},
      {"{ let x; }", kScript, "x#0", "BlockStatement"},
      {"for (let i = 0;;) {}", kScript, "i#0", "ForStatement"},
      {"for (var i = 0;;) {}", kScript, "i#0", "Program"},
      {"switch (x) { case 1: let y; }", kScript, "y#0", "SwitchStatement"},
      // Sloppy block functions are hoisted; strict, TypeScript, async and
      // generator ones are not.
      {"{ function f(){} }", kScript, "f#0", "Program"},
      {"function g() { { { function f(){} } } }", kScript, "f#0", "Function"},
      {"'use strict'; { function f(){} }", kScript, "f#0", "BlockStatement"},
      {"{ function f(){} }", kModule, "f#0", "BlockStatement"},
      {"{ function f(){} }", kTsScript, "f#0", "BlockStatement"},
      {"{ async function f(){} }", kScript, "f#0", "BlockStatement"},
      {"{ function* f(){} }", kScript, "f#0", "BlockStatement"},
      {"let f; { function f(){} }", kScript, "f#1", "BlockStatement"},
      {"{ function f(){} } let f;", kScript, "f#0", "BlockStatement"},
      {"{ function f(){} } let f;", kScript, "f#1", "Program"},
      {"{ function f(){} } class f {}", kScript, "f#1", "Program"},
      {"if (a) function f(){}", kScript, "f#0", "Program"},
      // Only where a `var f` would be allowed: not past a lexical `f`, a
      // `for` head's or a destructured catch parameter's, nor onto a
      // parameter; a plain catch parameter lets it through.
      {"{ let f; { function f(){} } }", kScript, "f#1", "BlockStatement"},
      {"for (let f;;) { function f(){} }", kScript, "f#1", "BlockStatement"},
      {"try {} catch ({ f }) { { function f(){} } }", kScript, "f#1", "BlockStatement"},
      {"try {} catch (f) { { function f(){} } }", kScript, "f#1", "Program"},
      {"function g(f) { { function f(){} } }", kScript, "f#1", "BlockStatement"},
      // The catch body takes over the parameter; a `var` of its name moves
      // it to the var scope.
      {"try {} catch (e) {}", kScript, "e#0", "BlockStatement"},
      {"try {} catch (e) { var e; }", kScript, "e#0", "Program"},
      {"try {} catch ({ e }) {}", kScript, "e#0", "BlockStatement"},
      {"class C {}", kScript, "C#0", "Program"},
      {"(class D {})", kScript, "D#0", "Class"},
      {"(function f() {})", kScript, "f#0", "Function"},
      {"function f(a) {}", kScript, "a#0", "Function"},
      {"(a) => a", kScript, "a#0", "ArrowFunctionExpression"},
      {"type T<X> = X;", kTsScript, "X#0", "TSTypeAliasDeclaration"},
      {"type T = 1;", kTsScript, "T#0", "Program"},
      {"type T<X> = X extends infer U ? U : never;", kTsScript, "U#0", "TSConditionalType"},
      {"type M = { [K in 'a']: K };", kTsScript, "K#0", "TSMappedType"},
      {"namespace N { const x = 1; }", kTsScript, "x#0", "TSNamespaceDeclaration"},
      {"enum E { A }", kTsScript, "A#0", "TSEnumBody"},
      {"import x from 'm';", kModule, "x#0", "Program"},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source, c.type);
    // Each source here is valid. An unexpected error would mean that the placement below was
    // reached through the clash path.
    EXPECT_TRUE(program->errors().empty());
    const SymbolId symbol = program->symbol(c.symbol);
    // An ASSERT, since the lookups below need a real symbol id. It leaves the whole test, so the
    // rows after a missing symbol are not run.
    ASSERT_TRUE(symbol.is_some()) << c.symbol;
    // The symbol's own scope id is checked here and the scope's name map just after. They are
    // separate records, and moving a symbol has to update both.
    EXPECT_EQ(program->symbol_scope_kind(symbol), c.scope);
    // The binding follows the symbol.
    EXPECT_EQ(program->scoping().get_binding(program->scoping().symbol_scope_id(symbol),
                                             program->scoping().symbol_name(symbol)),
              symbol);
  }
}

// Hoisting moves the first `f` to the function scope but must leave a trace in the block, or the
// second declaration would create another symbol there.
TEST(Binder, AHoistedBlockFunctionIsRecordedForTheBlockOnly) {
  // The second declaration in the block finds the hoisted one and joins it.
  auto program = build_source("function g() { { function f(){} function f(){} } }");
  const Scoping& scoping = program->scoping();
  const SymbolId f = program->symbol("f#0");
  EXPECT_EQ(program->symbol_scope_kind(f), "Function");
  // The two symbols are `g` and the shared `f`.
  EXPECT_EQ(scoping.symbols_len(), 2u);
  // One record for each declaration in the block; binding `f` in the function scope as well adds
  // no third.
  EXPECT_EQ(scoping.symbol_redeclarations(f).size(), 2u);
  EXPECT_TRUE(program->errors().empty());
}

// `flags` is the complete set expected once the whole source is bound, so for merged declarations
// it is the union over all of them.
struct FlagsCase {
  const char* source;
  SourceType type;
  const char* symbol;
  SymbolFlags flags;
};

// These flags are what later declarations are tested against, so a wrong one here would show up
// elsewhere as a false or missing redeclaration error. The namespace rows also fix when a
// namespace counts as a value.
TEST(Binder, SymbolFlagsByDeclarationKind) {
  // A namespace is a ValueModule as soon as something in its body is a value, at any depth:
  // `namespace N { namespace M { let x; } }` makes N one through M. Interfaces, type aliases and a
  // plain `import x = M.y` don't count, but exporting that import does. An exported name that is
  // found nowhere counts as a value, while a cycle of exports adds nothing and leaves a
  // NamespaceModule. A simple catch parameter is function-scoped and a destructured one
  // block-scoped, which is why `var e` is accepted only beside the former.
  const FlagsCase cases[] = {
      {"var a;", kScript, "a#0", SF::FunctionScopedVariable},
      {"let a;", kScript, "a#0", SF::BlockScopedVariable},
      {"const a = 1;", kScript, "a#0", SF::BlockScopedVariable | SF::ConstVariable},
      {"function f() {}", kScript, "f#0", SF::Function},
      {"async function f() {}", kScript, "f#0", SF::Function | SF::AsyncOrGenerator},
      {"function* f() {}", kScript, "f#0", SF::Function | SF::AsyncOrGenerator},
      {"(function f() {})", kScript, "f#0", SF::Function | SF::FunctionExpressionName},
      {"class C {}", kScript, "C#0", SF::Class},
      {"function f(a, [b], ...c) {}", kScript, "b#0", SF::FunctionScopedVariable},
      {"function f(a, [b], ...c) {}", kScript, "c#0", SF::FunctionScopedVariable},
      {"try {} catch (e) {}", kScript, "e#0", SF::FunctionScopedVariable | SF::CatchVariable},
      {"try {} catch ([e]) {}", kScript, "e#0", SF::BlockScopedVariable | SF::CatchVariable},
      {"import a from 'm';", kModule, "a#0", SF::Import},
      {"import * as a from 'm';", kModule, "a#0", SF::Import},
      {"import { type a } from 'm';", kTsModule, "a#0", SF::TypeImport},
      {"import type { a } from 'm';", kTsModule, "a#0", SF::TypeImport},
      {"import a = require('m');", kTsModule, "a#0", SF::Import},
      {"import type a = require('m');", kTsModule, "a#0", SF::Import},
      {"declare const a: number;", kTsScript, "a#0",
       SF::BlockScopedVariable | SF::ConstVariable | SF::Ambient},
      {"declare function f(): void;", kTsScript, "f#0", SF::Function | SF::Ambient},
      {"declare class C {}", kTsScript, "C#0", SF::Class | SF::Ambient},
      {"type T = 1;", kTsScript, "T#0", SF::TypeAlias},
      {"interface I {}", kTsScript, "I#0", SF::Interface},
      {"enum E {}", kTsScript, "E#0", SF::RegularEnum},
      {"const enum E {}", kTsScript, "E#0", SF::ConstEnum},
      {"declare enum E {}", kTsScript, "E#0", SF::RegularEnum | SF::Ambient},
      {"function f<T>() {}", kTsScript, "T#0", SF::TypeParameter},
      {"class C {} interface C {}", kTsScript, "C#0", SF::Class | SF::Interface},
      // Module instance state.
      {"namespace N {}", kTsScript, "N#0", SF::NamespaceModule},
      {"namespace N { interface I {} type T = 1; import x = M.y; }", kTsScript, "N#0",
       SF::NamespaceModule},
      {"namespace N { const x = 1; }", kTsScript, "N#0", SF::ValueModule},
      {"namespace N { const enum E {} }", kTsScript, "N#0", SF::ValueModule},
      {"namespace N { enum E {} }", kTsScript, "N#0", SF::ValueModule},
      {"namespace N { export interface I {} }", kTsScript, "N#0", SF::NamespaceModule},
      {"namespace N { export import x = M.y; }", kTsScript, "N#0", SF::ValueModule},
      {"namespace N { export namespace M { export type T = 1; } }", kTsScript, "N#0",
       SF::NamespaceModule},
      {"namespace N { namespace M { let x; } }", kTsScript, "N#0", SF::ValueModule},
      {"namespace A.B { interface I {} }", kTsScript, "A#0", SF::NamespaceModule},
      {"namespace A.B { let x; }", kTsScript, "A#0", SF::ValueModule},
      {"namespace A.B { let x; }", kTsScript, "B#0", SF::ValueModule},
      // `export { … }` lists (allowed in ambient modules) take the state of
      // what they export, found in any enclosing statement list.
      {"namespace N { declare module 'm' { type T = 1; export { T }; } }", kTsScript, "N#0",
       SF::NamespaceModule},
      {"namespace N { declare module 'm' { export { T }; let T; } }", kTsScript, "N#0",
       SF::ValueModule},
      {"interface X {} namespace N { declare module 'm' { export { X }; } }", kTsScript, "N#0",
       SF::NamespaceModule},
      {"namespace N { declare module 'm' { export { X }; } } const X = 1;", kTsScript, "N#0",
       SF::ValueModule},
      {"namespace N { declare module 'm' { export { Missing }; } }", kTsScript, "N#0",
       SF::ValueModule},
      {"namespace N { declare module 'm' { import X = M.y; export { X }; } }", kTsScript, "N#0",
       SF::ValueModule},
      {"namespace N { declare module 'm' { export { N }; } }", kTsScript, "N#0",
       SF::NamespaceModule},  // a cycle
      {"namespace N { declare module 'm' { export { M }; } } "
       "namespace M { declare module 'n' { export { N }; } }",
       kTsScript, "N#0", SF::NamespaceModule},
      {"namespace N { declare module 'm' { export { E }; } const enum E {} }", kTsScript, "N#0",
       SF::ValueModule},
      {"namespace N { declare module 'm'; }", kTsScript, "N#0", SF::ValueModule},
      {"declare namespace N { const x: number; }", kTsScript, "N#0", SF::ValueModule | SF::Ambient},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source, c.type);
    const SymbolId symbol = program->symbol(c.symbol);
    ASSERT_TRUE(symbol.is_some()) << c.symbol;
    // Equality rather than an overlap test, so a flag too many fails as well as one too few.
    EXPECT_EQ(bits(program->scoping().symbol_flags(symbol)), bits(c.flags));
  }
}

// Goes through the node table instead of looking up names, so a binding identifier that the binder
// skipped in some nested pattern is caught even if nobody thought to name it.
TEST(Binder, EveryBindingIdentifierGetsItsSymbol) {
  auto program = build_source(
      "var [a, { b, c: [d = 1] }, ...e] = x; var a; function f(g, { h }, ...[i]) {} "
      "try {} catch ({ j }) {} (function k() {}); class L {}");
  const Scoping& scoping = program->scoping();
  const AstNodes& nodes = program->semantic().nodes;
  int idents = 0;
  // Node ids run from 0 without gaps, so counting up to the table's length visits each node once.
  for (uint32_t i = 0; i < nodes.len(); ++i) {
    const ast::BindingIdentifier* ident =
        nodes.get_node(NodeId::from_usize(i)).as<ast::BindingIdentifier>();
    // The cast yields null for nodes of another kind, which are passed over.
    if (ident == nullptr) continue;
    ++idents;
    SCOPED_TRACE(program->occurrence_at(ident->span));
    // Checked before the id is used to look up the symbol's name on the next line.
    ASSERT_TRUE(ident->symbol_id.is_some());
    EXPECT_EQ(scoping.symbol_name(ident->symbol_id), ident->name);
  }
  // Keeps the loop from passing because it found nothing. The twelve are a, b, d, e and the second
  // a, then f, g, h, i, then j, k and L.
  EXPECT_EQ(idents, 12);
  EXPECT_EQ(scoping.symbols_len(), 11u);                // the second `var a` joins the first
  EXPECT_EQ(program->symbol("c#0"), SymbolId::none());  // a key, not a binding
}

// The accessor flag has to be on the scope of the getter or setter alone; a method and a
// function-valued property in the same literal stay plain functions.
TEST(Binder, ObjectLiteralAccessorsMarkTheirFunctionScopes) {
  auto program = build_source("({ get a() {}, set a(v) {}, b() {}, c: function () {} });");
  const Scoping& scoping = program->scoping();
  // Filled in order of scope id, which is the order in which the walk opens the scopes, so the
  // entries line up with the properties as written.
  std::vector<ScopeFlags> functions;
  for (uint32_t i = 0; i < scoping.scopes_len(); ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    // Leaves out the program's root scope, which is not a function scope.
    if (intersects(scoping.scope_flags(scope), ScopeFlags::Function)) {
      functions.push_back(scoping.scope_flags(scope));
    }
  }
  // Whole flag sets are compared. Strict mode would be inherited by each of these scopes and break
  // the match, so the source has to be built as sloppy code.
  EXPECT_EQ(functions, (std::vector<ScopeFlags>{ScopeFlags::Function | ScopeFlags::GetAccessor,
                                                ScopeFlags::Function | ScopeFlags::SetAccessor,
                                                ScopeFlags::Function, ScopeFlags::Function}));
}

// The comment sits on a function, but the mark is kept by symbol. A declaration passes it to its
// own name and an initializer to the variable it is assigned to.
TEST(Binder, NoSideEffectsMarksReachTheSymbol) {
  // Rows with `marked` false matter as much as the others: they show that an unannotated function
  // gets no mark, and that `const [f] = ...` gets none because `f` is bound to an element of the
  // value and not to the function.
  struct Case {
    const char* source;
    const char* symbol;
    bool marked;
  } cases[] = {
      {"/* #__NO_SIDE_EFFECTS__ */ function f() {}", "f#0", true},
      {"function f() {}", "f#0", false},
      {"const f = /* #__NO_SIDE_EFFECTS__ */ () => {};", "f#0", true},
      {"const f = /* @__NO_SIDE_EFFECTS__ */ function () {};", "f#0", true},
      {"const f = () => {};", "f#0", false},
      {"const [f] = /* #__NO_SIDE_EFFECTS__ */ () => {};", "f#0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source, kModule);
    const SymbolId symbol = program->symbol(c.symbol);
    ASSERT_TRUE(symbol.is_some());
    // Compared with the expected value instead of just required, so one check covers both marked
    // and unmarked rows.
    EXPECT_EQ(id_set_contains(program->scoping().no_side_effects_symbols, symbol), c.marked);
  }
}

// Four occurrences of `f` are in play: f#0 is the `const`, f#1 the expression's own name, f#2 the
// `var` and f#3 the use. The name and the `var` meet in one scope, where `check_redeclaration`
// answers none for a function expression's name, so the `var` gets a new symbol instead of joining
// the old one.
TEST(Binder, AFunctionExpressionNameGivesWayToItsBodysVar) {
  auto program = build_source("const f = function f() { var f; f; };");
  const Scoping& scoping = program->scoping();
  const SymbolId name = program->symbol("f#1");
  const SymbolId var = program->symbol("f#2");
  ASSERT_TRUE(name.is_some());
  ASSERT_TRUE(var.is_some());
  EXPECT_NE(name, var);
  // Both symbols claim the same scope, but the scope's map holds one entry per name, so only the
  // later one can be found by name.
  EXPECT_EQ(scoping.symbol_scope_id(name), scoping.symbol_scope_id(var));
  // The use resolves to the `var`, which shows that the binding was replaced and not merely added
  // beside the old one.
  EXPECT_EQ(program->references(), (Lines{"f#3 -> f#2"}));
}

}  // namespace
}  // namespace nuv::semantic
