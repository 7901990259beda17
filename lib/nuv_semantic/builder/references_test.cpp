// References and labels through the whole builder: which symbol each
// identifier reference resolves to, with which flags, and which labels are
// never used.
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
using RF = ReferenceFlags;

using Lines = std::vector<std::string>;

// One program and the complete list of its references. A name is written with its occurrence
// number, counted from 0 over the whole source, declarations included: in `var b; function f(a =
// b) { var b; b; }` the outer variable is b#0, the default value b#1, the inner variable b#2 and
// the last use b#3.
struct ResolutionCase {
  const char* source;
  SourceType type;
  // An empty list states that the source creates no reference at all, as with `export { a } from
  // 'm'`, whose names belong to the other module.
  Lines references;  // in creation order
};

// A binding of the right name can still be passed over. In `type X = 1; function f(X) { let y: X =
// X; }` the type use X#2 meets the parameter X#1 first, `resolve_to` refuses it, and the search
// goes on outward to the alias X#0. The value use X#3 accepts the parameter at once.
TEST(References, EachReferenceResolvesToTheBindingThatAnswersIt) {
  // The cases on parameter defaults depend on when resolution happens. In `var b; function f(a =
  // b) { var b; b; }`, b#1 finds nothing in the function's scope when the parameters end, so its
  // search is moved to the parent scope; the final pass then starts there and reaches b#0 without
  // meeting b#2.
  const ResolutionCase cases[] = {
      // Parameter defaults never see the body's declarations.
      {"function f(a = b) { var b; }", kScript, {"b#0 -> unresolved"}},
      {"var b; function f(a = b) { var b; b; }", kScript, {"b#1 -> b#0", "b#3 -> b#2"}},
      {"function f(a = f) {}", kScript, {"f#1 -> f#0"}},
      {"const g = function f(a = f) {};", kScript, {"f#1 -> f#0"}},
      {"function f(a, b = a) {}", kScript, {"a#1 -> a#0"}},
      {"function f(a = () => a) {}", kScript, {"a#1 -> a#0"}},
      {"(a = b) => { let b; }", kScript, {"b#0 -> unresolved"}},
      {"function f(a = x) { function x() {} }", kScript, {"x#0 -> unresolved"}},
      // A catch parameter's default does not see the body's `let`, but a
      // `var` of the body is hoisted above the clause.
      {"try {} catch ({ a = x }) { let x; }", kScript, {"x#0 -> unresolved"}},
      {"try {} catch ({ a = x }) { var x; }", kScript, {"x#0 -> x#1"}},
      {"try {} catch (e) { e; }", kScript, {"e#1 -> e#0"}},
      // Shadowing and scopes.
      {"function f(x) { x; } x;", kScript, {"x#1 -> x#0", "x#2 -> unresolved"}},
      {"let x; { let x; x; } x;", kScript, {"x#2 -> x#1", "x#3 -> x#0"}},
      {"{ function f(){} } f();", kScript, {"f#1 -> f#0"}},
      {"'use strict'; { function f(){} } f();", kScript, {"f#1 -> unresolved"}},
      {"{ function f(){} f; } f; let f;", kScript, {"f#1 -> f#0", "f#2 -> f#3"}},
      {"for (let i = 0; i < 1; i++) {} i;",
       kScript,
       {"i#1 -> i#0", "i#2 -> i#0", "i#3 -> unresolved"}},
      {"class C { m() { C; } }", kScript, {"C#1 -> C#0"}},
      {"(class D { m() { D; } }); D;", kScript, {"D#1 -> D#0", "D#2 -> unresolved"}},
      {"(function f() { f; }); f;", kScript, {"f#1 -> f#0", "f#2 -> unresolved"}},
      // A name bound in many scopes: only the enclosing ones count, nearest
      // first.
      {"let x; function f0(x) {} function f1(x) {} function f2(x) {} function f3(x) {} "
       "function f4(x) {} function f5(x) {} function f6(x) {} function f7(x) {} "
       "function f8(x) {} function f9(x) {} "
       "function g() { x; function h(x) { { x; } } x; }",
       kScript,
       {"x#11 -> x#0", "x#13 -> x#12", "x#14 -> x#0"}},
      {"function f0(x) {} function f1(x) {} function f2(x) {} function f3(x) {} "
       "function f4(x) {} function f5(x) {} function f6(x) {} function f7(x) {} "
       "function f8(x) { function i() { x; } } function f9(x) {} x;",
       kScript,
       {"x#9 -> x#8", "x#11 -> unresolved"}},
      // Nothing is built in: these are ordinary names.
      {"function f() { arguments; eval; undefined; }",
       kScript,
       {"arguments#0 -> unresolved", "eval#0 -> unresolved", "undefined#0 -> unresolved"}},
      // Export lists name local bindings.
      {"let a; export { a };", kModule, {"a#1 -> a#0"}},
      {"let a; export { a as b };", kModule, {"a#1 -> a#0"}},
      {"export { a }; function a() {}", kModule, {"a#0 -> a#1"}},
      {"export { missing };", kModule, {"missing#0 -> unresolved"}},
      {"export { a } from 'm';", kModule, {}},
      {"let a; export default a;", kModule, {"a#1 -> a#0"}},
      // Type and value meanings.
      {"let T = 1; type A = T;", kTsScript, {"T#1 -> unresolved"}},
      {"type X = 1; function f(X) { let y: X = X; }", kTsScript, {"X#2 -> X#0", "X#3 -> X#1"}},
      {"type X = 1; function a(X) {} function b(X) {} function c(X) {} function d(X) {} "
       "function e(X) {} function f(X) {} function g(X) {} function h(X) {} "
       "function i(X) { function j(X) { let y: X = X; } }",
       kTsScript,
       {"X#11 -> X#0", "X#12 -> X#10"}},
      {"interface I {} let i: I; I;", kTsScript, {"I#1 -> I#0", "I#2 -> unresolved"}},
      {"class C {} let c: C; let v = C;", kTsScript, {"C#1 -> C#0", "C#2 -> C#0"}},
      {"import { X } from 'm'; type T = typeof X;", kTsModule, {"X#1 -> X#0"}},
      {"import type { X } from 'm'; X; let y: X;", kTsModule, {"X#1 -> unresolved", "X#2 -> X#0"}},
      {"let v = 1; type T = typeof v;", kTsScript, {"v#1 -> v#0"}},
      {"namespace N { export const a = 1; } type T = N.a;", kTsScript, {"N#1 -> N#0"}},
      {"let N = 1; type T = N.b;", kTsScript, {"N#1 -> unresolved"}},
      {"enum E { A } type T = E.A;", kTsScript, {"E#1 -> E#0"}},
      {"namespace N { export namespace M {} } import x = N.M;", kTsScript, {"N#1 -> N#0"}},
      {"interface I {} export { I };", kTsModule, {"I#1 -> I#0"}},
      {"type F<T> = (x: T) => T;", kTsScript, {"T#1 -> T#0", "T#2 -> T#0"}},
      {"type T<X> = X extends infer U ? U : never;", kTsScript, {"X#1 -> X#0", "U#1 -> U#0"}},
      {"type T<X> = X extends infer U ? never : U;",
       kTsScript,
       {"X#1 -> X#0", "U#1 -> unresolved"}},
      {"type M = { [K in 'a']: K };", kTsScript, {"K#1 -> K#0"}},
      {"function f<T>(a: T = x as T): T { return a; }",
       kTsScript,
       {"T#1 -> T#0", "x#0 -> unresolved", "T#2 -> T#0", "T#3 -> T#0", "a#1 -> a#0"}},
  };
  for (const ResolutionCase& c : cases) {
    // The rows share one assertion, so the source is needed to tell which of them failed.
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source, c.type);
    // Whole lists are compared, so an extra, absent or reordered reference fails as well as a
    // wrong target. A failing row does not stop the ones after it.
    EXPECT_EQ(program->references(), c.references);
  }
}

// Checks the two sides of the bookkeeping directly: a symbol lists the references it answers, and
// names without a binding are grouped at the root.
TEST(References, ResolvedAndUnresolvedReferencesAreListed) {
  auto program = build_source("let a; a; b; a = 1; b = 2;");
  const Scoping& scoping = program->scoping();
  const SymbolId a = program->symbol("a#0");
  // The read and the assignment count; the declaration `let a` is not a reference.
  EXPECT_EQ(scoping.get_resolved_reference_ids(a).size(), 2u);
  // This has to stop the test on failure, because the lines below dereference `begin()`.
  ASSERT_EQ(scoping.root_unresolved_references().size(), 1u);
  const auto& unresolved = scoping.root_unresolved_references().begin()->second;
  EXPECT_EQ(scoping.root_unresolved_references().begin()->first.as_str(), "b");
  // Both uses of b share one entry, keyed by name. The length is asserted before the two elements
  // are indexed.
  ASSERT_EQ(unresolved.len(), 2u);
  // The final pass goes through the waiting references in creation order, so the read of b comes
  // before the assignment to it.
  EXPECT_LT(unresolved[0].index(), unresolved[1].index());
  // Every reference's id is in its identifier's cell.
  for (uint32_t i = 0; i < scoping.references_len(); ++i) {
    const ReferenceId id = ReferenceId::from_usize(i);
    // This is a round trip: the node found through an id must itself carry that id. The loop
    // covers resolved and unresolved references alike.
    EXPECT_EQ(program->reference_node(id).reference_id, id);
  }
}

// Checks a single reference of a source, so a source with several interesting names, such as `[x,
// ...y] = z;`, takes a row for each.
struct FlagsCase {
  const char* source;
  SourceType type;
  // Uses the same name and occurrence number as the resolution cases, so `a#1` in `let a; export {
  // a };` is the one in the export list.
  const char* reference;
  // The complete set expected after the build, when resolving may already have removed flags.
  ReferenceFlags flags;
};

// Resolving narrows the flags. An exported name starts as read and type, which is what the
// unresolved `export { I }` keeps. When a variable answers, `match` drops the type bit and leaves
// a read; when an interface answers, only the type bit remains. Rows that differ only in whether
// the name is declared show this effect.
TEST(References, FlagsSayHowTheNameIsUsed) {
  // The backslash in `?\?=` keeps the characters from forming a trigraph; the string still holds
  // the plain operator.
  const FlagsCase cases[] = {
      {"x;", kScript, "x#0", RF::Read},
      {"x = 1;", kScript, "x#0", RF::Write},
      {"x += 1;", kScript, "x#0", RF::Read | RF::Write},
      {"x ?\?= 1;", kScript, "x#0", RF::Read | RF::Write},
      {"x++;", kScript, "x#0", RF::Read | RF::Write},
      {"--x;", kScript, "x#0", RF::Read | RF::Write},
      {"[x, ...y] = z;", kScript, "x#0", RF::Write},
      {"[x, ...y] = z;", kScript, "y#0", RF::Write},
      {"[x, ...y] = z;", kScript, "z#0", RF::Read},
      {"({ x } = o);", kScript, "x#0", RF::Write},
      {"({ x = d } = o);", kScript, "d#0", RF::Read},
      {"({ k: x } = o);", kScript, "x#0", RF::Write},
      {"a.b.c = 1;", kScript, "a#0", RF::Read | RF::MemberWrite},
      {"a[b] = 1;", kScript, "a#0", RF::Read | RF::MemberWrite},
      {"a[b] = 1;", kScript, "b#0", RF::Read},
      {"a.b = c;", kScript, "c#0", RF::Read},
      {"a.b++;", kScript, "a#0", RF::Read | RF::MemberWrite},
      {"delete a.b;", kScript, "a#0", RF::Read | RF::MemberWrite},
      {"(a ? b : c).x = 1;", kScript, "a#0", RF::Read},
      {"(a ? b : c).x = 1;", kScript, "b#0", RF::Read | RF::MemberWrite},
      {"(a ? b : c).x = 1;", kScript, "c#0", RF::Read},
      {"a.b = 1; c;", kScript, "c#0", RF::Read},
      {"for (x in o);", kScript, "x#0", RF::Write},
      {"for (x of o);", kScript, "x#0", RF::Write},
      {"(x as any) = 1;", kTsScript, "x#0", RF::Write},
      {"x! = 1;", kTsScript, "x#0", RF::Write},
      {"(<any>x) = 1;", kTsScript, "x#0", RF::Write},
      {"(x satisfies any) += 1;", kTsScript, "x#0", RF::Read | RF::Write},
      // Once resolved, the type bit of a value use is gone.
      {"let a; export { a };", kModule, "a#1", RF::Read},
      {"interface I {} export { I };", kTsModule, "I#1", RF::Type},
      {"export { I };", kTsModule, "I#0", RF::Read | RF::Type},
      {"class C {} let c: C;", kTsScript, "C#1", RF::Type},
      {"let T = 1; type A = T;", kTsScript, "T#1", RF::Type},
      {"import { X } from 'm'; type T = typeof X;", kTsModule, "X#1", RF::Type},
      {"type T = typeof x;", kTsScript, "x#0", RF::ValueInType},
      {"namespace N { export namespace M {} } import x = N.M;", kTsScript, "N#1",
       RF::Read | RF::Qualifier},
      {"import x = N.M;", kTsScript, "N#0", RF::Read | RF::Type | RF::Qualifier},
      {"namespace N { export const a = 1; } type T = N.a;", kTsScript, "N#1", RF::Type},
      {"type T = N.a.b;", kTsScript, "N#0", RF::Type | RF::Qualifier},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source, c.type);
    // The match is exact, so a superfluous flag fails too. The reference is printed because
    // several rows share the same source.
    EXPECT_EQ(bits(program->reference_flags(c.reference)), bits(c.flags)) << c.reference;
  }
}

// Turns the recorded label statements into names with occurrence numbers, keeping the builder's
// order so that callers can check it.
std::vector<std::string> unused_labels(const testing::ParsedProgram& program) {
  std::vector<std::string> out;
  for (const NodeId id : program.semantic().unused_labels) {
    const ast::LabeledStatement* statement =
        program.semantic().nodes.get_node(id).as<ast::LabeledStatement>();
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and the null pointer is skipped below.
    EXPECT_NE(statement, nullptr);
    // The label's own span is looked up, not the statement's, so the result points at the
    // declaring occurrence and not at a jump.
    if (statement) out.push_back(program.occurrence_at(statement->label.span));
  }
  return out;
}

// A label is reported when it is popped, which gives the order: `L: { M: { } }` pushes L then M
// and pops M first, so M#0 precedes L#0. In `L: { } L: { break L; }` the first label is already
// popped when the second is pushed, so the jump can only mark the second.
TEST(Labels, LabelsNoJumpNamesAreListedInnerFirst) {
  struct Case {
    const char* source;
    // Occurrence numbers include jumps: in `L: for (;;) { break L; }` the label is L#0 and the
    // jump's name L#1. Empty means every label was used.
    std::vector<std::string> unused;
  } cases[] = {
      {"L: for (;;) { break L; }", {}},
      {"L: for (;;) { continue L; }", {}},
      {"L: { }", {"L#0"}},
      {"L: { M: { break L; } }", {"M#0"}},
      {"L: { M: { } }", {"M#0", "L#0"}},
      {"L: for (;;) { break; }", {"L#0"}},
      {"L: L: for (;;) { break L; }", {"L#0"}},  // the inner one is named
      {"L: { } L: { break L; }", {"L#0"}},
      {"L: for (;;) { M: for (;;) { continue L; } }", {"M#0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source);
    // The comparison is sensitive to order, which is what verifies that inner labels come first.
    EXPECT_EQ(unused_labels(*program), c.unused);
  }
}

// Builds `L: { (function () { break L; }); }` from the inside out. The nodes are locals that point
// at each other, so they all have to stay alive until the build has finished.
TEST(Labels, AJumpInANestedFunctionStillMarksTheOuterLabel) {
  // The checks report the jump; the label counts as used either way. The
  // tree is built by hand: the parser refuses such a jump.
  Allocator arena;
  // The same identifier serves the jump and the labelled statement, which is enough because
  // `use_label` compares names only.
  ast::LabelIdentifier label;
  label.name = Ident("L");
  ast::BreakStatement jump;
  jump.label = label;
  ast::FunctionBody body;
  body.statements = ArenaVec<ast::Statement>::from_iter_in(
      std::initializer_list<ast::Statement>{ast::Statement::from_break_statement(&jump)}, arena);
  ast::FormalParameters params;
  ast::Function function;
  // As a function expression it can stand inside the expression statement below, and it is left
  // without a name.
  function.type = ast::FunctionType::FunctionExpression;
  function.params = &params;
  function.body = &body;
  ast::ExpressionStatement call;
  call.expression = ast::Expression::from_function_expression(&function);
  ast::BlockStatement block;
  block.body = ArenaVec<ast::Statement>::from_iter_in(
      std::initializer_list<ast::Statement>{ast::Statement::from_expression_statement(&call)},
      arena);
  ast::LabeledStatement labeled;
  labeled.label = label;
  labeled.body = ast::Statement::from_block_statement(&block);
  ast::Program program;
  program.source_type = testing::kScript;
  program.body = ArenaVec<ast::Statement>::from_iter_in(
      std::initializer_list<ast::Statement>{ast::Statement::from_labeled_statement(&labeled)},
      arena);
  SemanticBuilderReturn result = SemanticBuilder::new_().build(program);
  // L is the only label in the tree. If the search stopped at the function boundary, the jump
  // would not mark it and it would be listed here when popped.
  EXPECT_TRUE(result.semantic.unused_labels.empty());
}

}  // namespace
}  // namespace nuv::semantic
