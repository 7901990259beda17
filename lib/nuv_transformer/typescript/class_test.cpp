// Class members: parameter properties, `declare` and uninitialized
// fields, method modifiers and assignment semantics.

#include "nuv_transformer/typescript/class.h"

#include <gtest/gtest.h>

#include "nuv_transformer/testing/typescript_lowering.h"

namespace nuv::transformer {
namespace {

using testing::lower_line;

struct Case {
  const char* source;
  const char* expected;
};

TransformerOptions with_drop(bool drop) {
  TransformerOptions options;
  options.typescript.drop_uninitialized_fields = drop;
  return options;
}

TEST(TypeScriptClass, ParameterProperties) {
  const Case cases[] = {
      {"class A { constructor(public x: number, y: string) {} }",
       "class A { x; constructor(x, y) { this.x = x; } }"},
      {"class B extends A { constructor(private z = 1) { foo(); super(); bar(); } }",
       "class B extends A { z; constructor(z = 1) { foo(); super(); this.z = z; bar(); } }"},
      // Only the top level of the body is searched for `super(...)`.
      {"class B extends A { constructor(readonly z) { if (a) { super(); } } }",
       "class B extends A { z; constructor(z) { this.z = z; if (a) { super(); } } }"},
      // A field of the name exists already; the assignment is still made.
      {"class C { x: number; constructor(public x: number) {} }",
       "class C { x; constructor(x) { this.x = x; } }"},
      // In parameter order, before the existing members.
      {"class D extends B { m() {} constructor(protected a, override b, { c }, d) { super(); } }",
       "class D extends B { a; b; m() {} constructor(a, b, { c }, d) { super(); this.a = a; "
       "this.b = b; } }"},
      // Without a modifier nothing changes; overloads are no constructor.
      {"class E { constructor(a) {} }", "class E { constructor(a) {} }"},
      {"class F { constructor(public a); constructor(public a) {} }",
       "class F { a; constructor(a) { this.a = a; } }"},
      {"let G = class { constructor(public a) {} };",
       "let G = class { a; constructor(a) { this.a = a; } };"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lower_line(c.source, with_drop(false)), c.expected) << c.source;
  }
}

TEST(TypeScriptClass, DeclareAndUninitializedFields) {
  const Case kept[] = {
      {"class D { declare y: string; z!: number; }", "class D { z; }"},
      {"class M { private m() {} public static s() {} protected get g() { return 1; } }",
       "class M { m() {} static s() {} get g() { return 1; } }"},
  };
  for (const Case& c : kept) {
    EXPECT_EQ(lower_line(c.source, with_drop(false)), c.expected) << c.source;
  }
  // Fields without a value go unless their key must run or is private.
  const Case dropped[] = {
      {"class D { declare y: string; z!: number; }", "class D {}"},
      {"class E { [sideEffect()]: number; }", "class E { [sideEffect()]; }"},
      {"class F { [\"k\"]: number; }", "class F {}"},
      {"class F { 1: number; 'a': string; [`t`]: number; [`t${x}`]: number; }",
       "class F { [`t${x}`]; }"},
      {"const k = 'a'; let m = 'b'; m = 'c'; class K { [k]: number; [m]: number; [u]: number; "
       "#p; q = 1; }",
       "const k = \"a\"; let m = \"b\"; m = \"c\"; class K { [m]; [u]; #p; q = 1; }"},
      // The fields made for parameter properties go again.
      {"class A { constructor(public x: number) {} }",
       "class A { constructor(x) { this.x = x; } }"},
  };
  for (const Case& c : dropped) {
    EXPECT_EQ(lower_line(c.source, with_drop(true)), c.expected) << c.source;
  }
  // Absent counts as true.
  EXPECT_EQ(lower_line("class F { a: number; }"), "class F {}");
}

TEST(TypeScriptClass, AssignmentSemantics) {
  TransformerOptions options = with_drop(false);
  options.assumptions.set_public_class_fields = true;
  const Case cases[] = {
      {"class G extends H { a = 1; static b = 2; }",
       "class G extends H { constructor(..._args) { super(..._args); this.a = 1; } a; static { "
       "this.b = 2; } }"},
      {"class G { a = 1; }", "class G { constructor() { this.a = 1; } a; }"},
      // Into an existing constructor, after the parameter properties.
      {"class P extends Q { a = f(); constructor(public x) { super(); g(); } }",
       "class P extends Q { a; constructor(x) { super(); this.x = x; this.a = f(); g(); } }"},
      // Keys that may be read again stay; others run once through a
      // temporary, set before the next computed key is read.
      {"class K { [\"s\"] = 1; [f()] = 2; [g()]() {} }",
       "let _f; class K { constructor() { this[\"s\"] = 1; this[_f] = 2; } [\"s\"]; [(_f = f(), "
       "g())]() {} }"},
      {"class K { static [f()] = 1; }",
       "let _f; class K { static { _f = f(); } static { this[_f] = 1; } }"},
      // Private fields: kept as written while every field is simple.
      {"class R { #p = 1; static #q = 2; }", "class R { #p = 1; static #q = 2; }"},
      {"class R { #p = 1; a = 2; }",
       "class R { constructor() { this.#p = 1; this.a = 2; } #p; a; }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lower_line(c.source, options), c.expected) << c.source;
  }
}

// With the class-properties lowering on, fields are left to it; the
// parameter properties still get their assignments.
TEST(TypeScriptClass, LeavesFieldsToTheClassLowering) {
  TransformerOptions options = with_drop(true);
  options.assumptions.set_public_class_fields = true;
  options.env.class_properties = false;
  testing::TransformFixture f("class G { a = 1; b: number; constructor(public x) {} }",
                              testing::kTsModule, options);
  f.ctx.scoping.set_current_scope_id(f.program().scope_id);
  ast::Class& cls = *f.program().body[0].as_class_declaration();
  TypeScriptClass classes(options.typescript, f.state);
  classes.transform_class(cls, f.ctx);
  classes.enter_class_element(*cls.body->body[2].as_method_definition(), f.ctx);
  classes.exit_class(cls, f.ctx);
  cls.body->body[2].as_method_definition()->value->params->items[0].accessibility = {};
  cls.body->body[1].as_property_definition()->type_annotation = nullptr;
  EXPECT_EQ(testing::one_line(f.printed()), "class G { a = 1; b; constructor(x) { this.x = x; } }");
}

}  // namespace
}  // namespace nuv::transformer
