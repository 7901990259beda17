// Classes and binding patterns.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT

// `normal` is the full expected text, including the final newline; `minified` has no newline at
// the end.
struct Case {
  const char* name;
  std::function<Program(TreeBuilder&)> build;
  const char* normal;
  const char* minified;  // null: not checked
};

// Each case gets its own builder, which stays alive until both prints are done. The same tree is
// printed twice, so the minified check also relies on the first print leaving the tree usable. A
// mismatch is reported under the case name and the loop goes on to the next case.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TreeBuilder t;
    const Program program = c.build(t);
    EXPECT_EQ(TreeBuilder::print(program), c.normal) << c.name;
    if (c.minified != nullptr) {
      EXPECT_EQ(TreeBuilder::print(program, minified()), c.minified) << c.name;
    }
  }
}

// The class is the same empty `A` each time, so expected texts differ only in how the decorator is
// written.
Program with_decorator(TreeBuilder& t, Expression decorator) {
  Class* c = t.class_node("A", {});
  c->decorators = t.vec<Decorator>({t.decorator(decorator)});
  return t.program({t.class_decl(c)});
}

TEST(ClassTest, HeadersAndBodies) {
  run_cases({
      {"empty class",
       [](TreeBuilder& t) { return t.program({t.class_decl(t.class_node("A", {}))}); },
       "class A {}\n", "class A{}"},
      {"anonymous class expression",
       [](TreeBuilder& t) { return t.program({t.expr_stmt(t.assign(t.id("x"), t.class_expr()))}); },
       "x = class {};\n", "x=class{};"},
      {"anonymous class with extends",
       [](TreeBuilder& t) {
         return t.program({t.expr_stmt(
             t.assign(t.id("x"), Expression::from_class_expression(t.class_node(
                                     "", {}, ClassType::ClassExpression, t.id("B")))))});
       },
       "x = class extends B {};\n", "x=class extends B{};"},
      {"extends a call keeps it bare, a sequence gets parentheses",
       [](TreeBuilder& t) {
         // The pair sits on both sides of the precedence limit for `extends`: a call may follow
         // the keyword directly, whereas a bare `a, b` would not parse there.
         return t.program(
             {t.class_decl(t.class_node("A", {}, ClassType::ClassDeclaration, t.call(t.id("f")))),
              t.class_decl(t.class_node("B", {}, ClassType::ClassDeclaration,
                                        t.seq({t.id("a"), t.id("b")})))});
       },
       "class A extends f() {}\nclass B extends (a, b) {}\n", nullptr},
      {"fields only",
       [](TreeBuilder& t) {
         // The minified text shows the semicolon as a separator: one stands between `x=1` and `y`,
         // and none before the closing brace.
         return t.program({t.class_decl(
             t.class_node("A", {t.field(t.key("x"), t.num(1)), t.field(t.key("y"))}))});
       },
       "class A {\n\tx = 1;\n\ty;\n}\n", "class A{x=1;y}"},
      {"field then method",
       [](TreeBuilder& t) {
         // The method makes the field's pending semicolon come out, giving `x=1;m(){}`. The method
         // itself leaves nothing owed.
         return t.program({t.class_decl(
             t.class_node("A", {t.field(t.key("x"), t.num(1)), t.class_method(t.key("m"))}))});
       },
       "class A {\n\tx = 1;\n\tm() {}\n}\n", "class A{x=1;m(){}}"},
      {"modifiers and keys",
       [](TreeBuilder& t) {
         // These four elements cover the spacing after a keyword in minified output. A plain name
         // needs the space in `static x`, while `#` and `[` do not, giving `static#y`,
         // `accessor#z` and `get[k]`.
         ClassElement static_x = t.field(t.key("x"), Expression::none(), true);
         ClassElement static_y = t.field(t.private_key("y"), t.num(1), true);
         ClassElement z = t.accessor(t.private_key("z"));
         // The last argument marks the key as computed, hence the brackets in `get [k]() {}`.
         ClassElement getter =
             t.class_method(t.key_expr(t.id("k")), MethodDefinitionKind::Get, true);
         return t.program({t.class_decl(t.class_node("A", {static_x, static_y, z, getter}))});
       },
       "class A {\n\tstatic x;\n\tstatic #y = 1;\n\taccessor #z;\n\tget [k]() {}\n}\n",
       "class A{static x;static#y=1;accessor#z;get[k](){}}"},
      {"sequence field value",
       [](TreeBuilder& t) {
         // The parentheses must survive minifying, because a class field value cannot hold a bare
         // comma expression.
         return t.program({t.class_decl(
             t.class_node("A", {t.field(t.key("x"), t.seq({t.id("a"), t.id("b")}))}))});
       },
       "class A {\n\tx = (a, b);\n}\n", "class A{x=(a,b)}"},
      {"method without body keeps its semicolon",
       [](TreeBuilder& t) {
         // The final `false` asks for a method without a body. Its semicolon is expected in both
         // modes, since it ends the signature and does not merely separate two elements.
         return t.program({t.class_decl(t.class_node(
             "A", {t.class_method(t.key("m"), MethodDefinitionKind::Method, false, false),
                   t.class_method(t.key("m"))}))});
       },
       "class A {\n\tm();\n\tm() {}\n}\n", "class A{m();m(){}}"},
      {"static block",
       [](TreeBuilder& t) {
         // An empty block stays on one line and a filled one is indented. When minified, `f()`
         // loses its semicolon before the brace, and none may turn up after the block either.
         return t.program({t.class_decl(t.class_node(
             "A", {t.static_block({}), t.static_block({t.expr_stmt(t.call(t.id("f")))})}))});
       },
       "class A {\n\tstatic {}\n\tstatic {\n\t\tf();\n\t}\n}\n", "class A{static{}static{f()}}"},
      {"parameter modifiers in fixed order",
       [](TreeBuilder& t) {
         // The flags are set in roughly the reverse of the expected order, so `@dec private
         // override readonly x` can only come from the order fixed in the printer.
         FormalParameter x = t.param(t.bid("x"));
         x.readonly = true;
         x.override = true;
         x.accessibility = TSAccessibility::Private;
         x.decorators = t.vec<Decorator>({t.decorator(t.id("dec"))});
         ClassElement ctor = t.class_method(t.key("constructor"), MethodDefinitionKind::Constructor);
         // The parameter list is replaced on the finished method node, so the constructor has to
         // be built before this line.
         ctor.as_method_definition()->value->params = t.params({x});
         return t.program({t.class_decl(t.class_node("A", {ctor}))});
       },
       "class A {\n\tconstructor(@dec private override readonly x) {}\n}\n",
       "class A{constructor(@dec private override readonly x){}}"},
      {"generator and async methods",
       [](TreeBuilder& t) {
         ClassElement g = t.class_method(t.key("g"));
         // Generator and async are set on the function, static on the method definition. The
         // expected `static async *g` shows the printer merging both sources, with the star placed
         // against the name.
         g.as_method_definition()->value->generator = true;
         g.as_method_definition()->value->async = true;
         g.as_method_definition()->static_ = true;
         return t.program({t.class_decl(t.class_node("A", {g}))});
       },
       "class A {\n\tstatic async *g() {}\n}\n", "class A{static async*g(){}}"},
  });
}

// The first three cases stay bare and the rest are wrapped. Each wrapped case breaks the rule in
// its own way: a computed access, a second call, a call below a member, or a root that is not an
// identifier.
TEST(ClassTest, DecoratorsStayBareOnlyWhereTheGrammarAllows) {
  run_cases({
      {"identifier", [](TreeBuilder& t) { return with_decorator(t, t.id("dec")); },
       "@dec class A {}\n", "@dec class A{}"},
      {"member call",
       [](TreeBuilder& t) { return with_decorator(t, t.call(t.member(t.id("foo"), "bar"))); },
       "@foo.bar() class A {}\n", "@foo.bar()class A{}"},
      {"private member",
       [](TreeBuilder& t) { return with_decorator(t, t.private_member(t.id("foo"), "x")); },
       "@foo.#x class A {}\n", nullptr},
      {"computed member",
       [](TreeBuilder& t) { return with_decorator(t, t.index(t.id("foo"), t.num(0))); },
       "@(foo[0]) class A {}\n", nullptr},
      // The whole chain must qualify, not only its last link.
      {"member of a computed member",
       [](TreeBuilder& t) {
         // The outer link `.c` would pass by itself; the walk has to step down to `a[b]` to find
         // the reason for the parentheses.
         return with_decorator(t, t.member(t.index(t.id("a"), t.id("b")), "c"));
       },
       "@(a[b].c) class A {}\n", nullptr},
      {"call of a call",
       [](TreeBuilder& t) { return with_decorator(t, t.call(t.call(t.id("f")))); },
       "@(f()()) class A {}\n", nullptr},
      {"member of a call",
       [](TreeBuilder& t) { return with_decorator(t, t.member(t.call(t.id("f")), "x")); },
       "@(f().x) class A {}\n", nullptr},
      {"this member", [](TreeBuilder& t) { return with_decorator(t, t.member(t.this_(), "x")); },
       "@(this.x) class A {}\n", nullptr},
  });
}

TEST(BindingPatternTest, Declarations) {
  run_cases({
      {"object pattern forms",
       [](TreeBuilder& t) {
         // A key equal to the bound name collapses to shorthand, so `a` prints once while `b: c`
         // keeps both parts. The shorthand also applies through a default, giving `d = 1` and not
         // `d: d = 1`.
         const BindingPatternKind pattern =
             t.obj_pattern({t.bprop(t.key("a"), t.bid("a")), t.bprop(t.key("b"), t.bid("c")),
                            t.bprop(t.key("d"), t.with_default(t.bid("d"), t.num(1)))},
                           t.brest(t.bid("e")));
         return t.program(
             {t.var(VariableDeclarationKind::Const, {t.declarator(pattern, t.id("x"))})});
       },
       "const { a, b: c, d = 1, ...e } = x;\n", "const{a,b:c,d=1,...e}=x;"},
      {"string key kept",
       [](TreeBuilder& t) {
         // The key and the binding have the same text, yet no shorthand is allowed: `{ "a" }` is
         // not a valid pattern, so both parts must be printed.
         const BindingPatternKind pattern =
             t.obj_pattern({t.bprop(t.key_expr(t.str("a")), t.bid("a"))});
         return t.program(
             {t.var(VariableDeclarationKind::Const, {t.declarator(pattern, t.id("x"))})});
       },
       "const { \"a\": a } = x;\n", "const{\"a\":a}=x;"},
      {"empty patterns",
       [](TreeBuilder& t) {
         // Normal mode puts spaces inside a filled object pattern, as in `{ a }`, but expects none
         // inside an empty one.
         return t.program(
             {t.var(VariableDeclarationKind::Const, {t.declarator(t.obj_pattern({}), t.id("x"))}),
              t.var(VariableDeclarationKind::Const, {t.declarator(t.arr_pattern({}), t.id("x"))})});
       },
       "const {} = x;\nconst [] = x;\n", "const{}=x;const[]=x;"},
      {"array holes and rests",
       [](TreeBuilder& t) {
         // Every pattern is wrapped as `const ... = x`, so the four lines of output differ only in
         // the array pattern.
         auto decl = [&](BindingPatternKind pattern) {
           return t.var(VariableDeclarationKind::Const, {t.declarator(pattern, t.id("x"))});
         };
         // A trailing hole needs a comma of its own. `[a, ,]` has two elements, while `[a,]` has
         // only one, because a single comma after the last element adds nothing. A leading hole
         // needs just the comma that follows it.
         return t.program({decl(t.arr_pattern({BindingPatternKind::none(), t.bid("b")})),
                           decl(t.arr_pattern({t.bid("a"), BindingPatternKind::none()})),
                           decl(t.arr_pattern({t.bid("a")}, t.brest(t.bid("b")))),
                           decl(t.arr_pattern({}, t.brest(t.bid("b"))))});
       },
       "const [, b] = x;\nconst [a, ,] = x;\nconst [a, ...b] = x;\nconst [ ...b] = x;\n",
       "const[,b]=x;const[a,,]=x;const[a,...b]=x;const[...b]=x;"},
      {"parameter defaults",
       [](TreeBuilder& t) {
         // The defaults here are the second argument of each parameter, outside the pattern, and
         // not a default wrapped around a binding as in the object pattern case above.
         return t.program({t.function_decl(
             "f",
             t.params(
                 {t.param(t.obj_pattern({t.bprop(t.key("a"), t.bid("a"))}), t.boxed(t.object({}))),
                  t.param(t.arr_pattern({t.bid("b")}), t.boxed(t.array_of({})))}),
             {})});
       },
       "function f({ a } = {}, [b] = []) {}\n", "function f({a}={},[b]=[]){}"},
      {"sequence default",
       [](TreeBuilder& t) {
         // Without parentheses `[a = 1, 2]` would end the default at `1` and take `2` for another
         // element.
         const BindingPatternKind pattern =
             t.arr_pattern({t.with_default(t.bid("a"), t.seq({t.num(1), t.num(2)}))});
         return t.program(
             {t.var(VariableDeclarationKind::Const, {t.declarator(pattern, t.id("x"))})});
       },
       "const [a = (1, 2)] = x;\n", "const[a=(1,2)]=x;"},
      {"catch pattern",
       [](TreeBuilder& t) {
         // The last argument is the finalizer; passing null makes the statement end with the catch
         // block.
         return t.program(
             {t.try_(t.block_node({}), t.obj_pattern({t.bprop(t.key("m"), t.bid("m"))}),
                     t.block_node({}), nullptr)});
       },
       "try {} catch ({ m }) {}\n", "try{}catch({m}){}"},
  });
}

}  // namespace
}  // namespace nuv::codegen
