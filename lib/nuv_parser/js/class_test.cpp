// Classes through `parse_source`: the head, every member kind, the early
// errors of classes and their members with their texts, labels and help,
// and the modifier reporters members share with TypeScript declarations.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/error_handler/diagnostics.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// One accepted program and the tree text it must print. Both views point into string literals in
// the tables, which outlive the test, so nothing here owns memory.
struct Shape {
  std::string_view source;
  std::string_view tree;
};

// A case passes only if the printed tree matches exactly and the parser reported nothing, so error
// recovery that happens to build the right tree still fails. The checks are EXPECT rather than
// ASSERT, so one bad case does not hide those after it. The source is appended to each failure
// because every case of a table fails on the same line.
void expect_shapes(std::initializer_list<Shape> cases, SourceType type) {
  for (const Shape& c : cases) {
    const Parsed p = parse(c.source, type);
    EXPECT_EQ(p.tree(), c.tree) << c.source;
    EXPECT_TRUE(p.result.errors.empty())
        << c.source << ": " << ::testing::PrintToString(p.messages());
  }
}

// One program and the complete list of messages it must give. An empty list is a real expectation:
// the source must parse without any message, which the tables use for near misses of an error.
struct Case {
  std::string_view source;
  Messages messages;
};

// Compares whole message lists, so an extra follow-up error fails a case just as a missing one
// does. Trees, labels and help texts are not looked at here; tests that care about those parse the
// source again themselves.
void expect_messages(std::initializer_list<Case> cases, SourceType type) {
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.source, type).messages(), c.messages) << c.source;
  }
}

// The class of `x = class ...`.
const ast::Class& class_of(const Parsed& p) {
  // The path fits only a program whose first statement is an assignment with a class expression on
  // the right, and each step is dereferenced without a check. Declarations such as `class A {}`
  // cannot go through it. The reference returned points into the tree that `p` holds, so callers
  // keep the Parsed in a local for as long as they use the class.
  return *p.result.program->body[0]
              .as_expression_statement()
              ->expression.as_assignment_expression()
              ->right.as_class_expression();
}

// The printed tree keeps the quotes of string keys, wraps computed keys in `([] ...)` and puts
// `static` after the member kind. The line break cases show which words a newline cuts off:
// `async\n m() {}` is a field `async` and then a plain method `m`, while `static\n n() {}` stays
// one static method and `get\n a() {}` one getter.
TEST(ClassTest, JavaScriptShapes) {
  // Constructor detection goes by key and position, not by spelling alone. `'constructor'\n() {}`
  // is a constructor because the `(` may follow on the next line, but with `static` in front the
  // same key makes an ordinary method.
  expect_shapes(
      {
          {"x = class {}", "(= x (class (body)))"},
          {"x = class A extends B {}", "(= x (class A (extends B) (body)))"},
          {"x = class extends f(a).b {}", "(= x (class (extends (. (call f a) b)) (body)))"},
          {"x = class extends /* @__PURE__ */ f() {}", "(= x (class (extends (pure-call f)) (body)))"},
          {"x = class { constructor(a) { super(a) } }",
           "(= x (class (body (constructor constructor (params a) (body (call super a))))))"},
          {"x = class { 'constructor'() {} }",
           "(= x (class (body (constructor 'constructor' (params) (body)))))"},
          // A static method or a string key without `(` is no constructor.
          {"x = class { static constructor() {} }",
           "(= x (class (body (method static constructor (params) (body)))))"},
          {"x = class { static 'constructor'() {} 'constructor'\n() {} }",
           "(= x (class (body (method static 'constructor' (params) (body)) (constructor "
           "'constructor' (params) (body)))))"},
          {"x = class { m() {} static s(a, ...b) {} get g() { return 1 } set g(v) {} }",
           "(= x (class (body (method m (params) (body)) (method static s (params a (rest b)) "
           "(body)) (get g (params) (body (return 1))) (set g (params v) (body)))))"},
          {"x = class { *g() { yield 1 } async a() { await b } async *ag() {} }",
           "(= x (class (body (method* g (params) (body (yield 1))) (async-method a (params) "
           "(body (await b))) (async-method* ag (params) (body)))))"},
          {"x = class { static async *[Symbol.iterator]() {} }",
           "(= x (class (body (async-method* static ([] (. Symbol iterator)) (params) (body)))))"},
          {"x = class { #p = 1; static #q; #m() { this.#p } get #g() {} }",
           "(= x (class (body (field #p 1) (field static #q) (method #m (params) (body (.# this "
           "p))) (get #g (params) (body)))))"},
          {"x = class { [k] = 1; 'a' = 2; 3 = 3; b }",
           "(= x (class (body (field ([] k) 1) (field 'a' 2) (field 3 3) (field b))))"},
          // Modifier words that modify nothing are names.
          {"x = class { static; get; set = 1; async\n m() {} static\n n() {} }",
           "(= x (class (body (field static) (field get) (field set 1) (field async) (method m "
           "(params) (body)) (method static n (params) (body)))))"},
          {"x = class { get\n a() {} static async() {} get static() {} }",
           "(= x (class (body (get a (params) (body)) (method static async (params) (body)) (get "
           "static (params) (body)))))"},
          {"x = class { static { a; b } static x = 1; ; ; }",
           "(= x (class (body (static-block a b) (field static x 1))))"},
          {"x = class { accessor a = 1; static accessor #b; accessor }",
           "(= x (class (body (accessor a 1) (accessor static #b) (field accessor))))"},
          // Fields end at a line break or `}`.
          {"x = class { a = 1\n b\n c = 2 }", "(= x (class (body (field a 1) (field b) (field c 2))))"},
          {"x = class { a = function () { return new.target } }",
           "(= x (class (body (field a (function (params) (body (return new.target)))))))"},
          {"x = @a @b.c class { @d m() {} @e() f = 1; @g accessor h }",
           "(= x (class (@ a) (@ (. b c)) (body (method (@ d) m (params) (body)) (field (@ (call "
           "e)) f 1) (accessor (@ g) h))))"},
          {"x = class A extends class B {} { m() { return class {} } }",
           "(= x (class A (extends (class B (body))) (body (method m (params) (body (return "
           "(class (body))))))))"},
          // `implements` is a name unless a heritage name follows it.
          {"x = class implements {}", "(= x (class implements (body)))"},
          // A computed key may hold an async arrow; only TypeScript has index signatures.
          {"x = class { [async p => b] = 1; [async p => b]() {} }",
           "(= x (class (body (field ([] (async=> (params p) b)) 1) (method ([] (async=> (params p) "
           "b)) (params) (body)))))"},
      },
      module());
}

// Types are printed as bare marks such as `:type` and `<type-arguments>`, so these cases prove
// that a type was attached, not which one. Parameter modifiers, parameter types and return types
// are not printed at all: `constructor(private readonly a: number, public b?)` shows as `(params a
// b)`. A method without a body, abstract or an overload, is told by its missing `(body)`.
TEST(ClassTest, TypeScriptShapes) {
  // `abstract` members are accepted here although none of the classes is itself marked `abstract`.
  // The parser gives no message for that combination, and the cases would fail if it began to.
  expect_shapes(
      {
          {"x = class<T> extends B<T> implements I<T>, N.J {}",
           "(= x (class <type-parameters> (extends B <type-arguments>) (implements I "
           "<type-arguments> (. N J)) (body)))"},
          {"x = class implements I {}", "(= x (class (implements I) (body)))"},
          {"x = class { private readonly a: number = 1; declare b: string; c?: number; d!: "
           "number; protected static e }",
           "(= x (class (body (field private readonly a :type 1) (field declare b :type) (field "
           "c ? :type) (field d ! :type) (field protected static e))))"},
          {"x = class { constructor(private readonly a: number, public b?) {} }",
           "(= x (class (body (constructor constructor (params a b) (body)))))"},
          {"x = class { m?(): void {} public override n() {} abstract o(): void; p(): void; p() "
           "{} }",
           "(= x (class (body (method m ? (params) (body)) (method public override n (params) "
           "(body)) (method abstract o (params)) (method p (params)) (method p (params) "
           "(body)))))"},
          {"x = class { [key: string]: any; static readonly [k: number]: string }",
           "(= x (class (body (index-signature) (index-signature static readonly))))"},
          {"x = class { abstract accessor a: number; accessor b!: string }",
           "(= x (class (body (accessor abstract a :type) (accessor b ! :type))))"},
          {"x = class { declare readonly a = 1; declare b: number }",
           "(= x (class (body (field declare readonly a 1) (field declare b :type))))"},
          {"x = class { x!: number; m<T>(a: T): T { return a } }",
           "(= x (class (body (field x ! :type) (method m (params a) (body (return a))))))"},
      },
      typescript());
  // Without parenthesized nodes `extends (B<T>)` still extends the
  // instantiation, not `B` with type arguments.
  EXPECT_EQ(parse("x = class extends (B<T>) {}", typescript(), without_parens()).tree(),
            "(= x (class (extends (instantiate B (<> T))) (body)))");
  // The counterpart of the case above: here `<T>` stands outside the parentheses, so it belongs to
  // the `extends` clause and the base is plain `B`. With parenthesized nodes left out of the tree,
  // the two sources differ only in where the type arguments end up, which is why both are pinned.
  EXPECT_EQ(parse("x = class extends (B)<T> {}", typescript(), without_parens()).tree(),
            "(= x (class (extends B <type-arguments>) (body)))");
}

// Checks what the printed tree leaves out: spans, node types, kinds and flags. Spans are offsets
// into the source, so source_text must be given the very string that was parsed.
TEST(ClassTest, Nodes) {
  {
    const std::string_view source = "x = @d class A { static m() {} }";
    const Parsed p = parse(source);
    const ast::Class& c = class_of(p);
    EXPECT_EQ(c.type, ast::ClassType::ClassExpression);
    // A decorated class expression starts at its first decorator.
    EXPECT_EQ(c.span.source_text(source), "@d class A { static m() {} }");
    // The body's span takes in both braces, and the member's span below starts at its `static`
    // modifier rather than at the name.
    EXPECT_EQ(c.body->span.source_text(source), "{ static m() {} }");
    const ast::MethodDefinition& m = *c.body->body[0].as_method_definition();
    EXPECT_EQ(m.span.source_text(source), "static m() {}");
    EXPECT_TRUE(m.static_);
    EXPECT_EQ(m.kind, ast::MethodDefinitionKind::Method);
    // A method's function counts as a function expression although no `function` is written, and
    // its parameters get the kind for lists that may not repeat a name. Code that walks functions
    // can therefore meet this type without finding the keyword in the source.
    EXPECT_EQ(m.value->type, ast::FunctionType::FunctionExpression);
    EXPECT_EQ(m.value->params->kind, ast::FormalParameterKind::UniqueFormalParameters);
    // Parsing alone leaves the scope id empty, so nothing that runs straight after the parser may
    // rely on it.
    EXPECT_TRUE(c.scope_id.is_none());
  }
  {
    // Member spans start at the first decorator.
    const std::string_view source = "x = class { @a @b accessor c = 1; @d static {} }";
    const Parsed p = parse(source);
    const ast::Class& c = class_of(p);
    // The field's span runs through its closing `;`. The static block after it keeps its node, and
    // a span that starts at the decorator, even though a decorator there is reported as an error
    // in MemberErrors; this block looks at spans only.
    EXPECT_EQ(c.body->body[0].span().source_text(source), "@a @b accessor c = 1;");
    EXPECT_EQ(c.body->body[1].span().source_text(source), "@d static {}");
  }
  {
    const Parsed p = parse(
        "x = class { private protected a; public protected private b; abstract c(); declare d; "
        "override e }",
        typescript());
    const ast::Class& c = class_of(p);
    // Returns a copy of the member, so reading a flag from the result within one statement is
    // fine. Member 2 is the method `c`, not a property, so the lambda may be called only with 0,
    // 1, 3 and 4.
    const auto field = [&](int i) { return *c.body->body[i].as_property_definition(); };
    // With several accessibilities written the strongest one is kept.
    EXPECT_EQ(field(0).accessibility, ast::TSAccessibility::Protected);
    // Position does not decide which accessibility wins. In `private protected` the second word is
    // kept, in `public protected private` the first, so neither "first wins" nor "last wins" would
    // pass both checks.
    EXPECT_EQ(field(1).accessibility, ast::TSAccessibility::Public);
    EXPECT_EQ(c.body->body[2].as_method_definition()->type,
              ast::MethodDefinitionType::TSAbstractMethodDefinition);
    // The abstract mark sits on the method, while the missing body shows in the type of its
    // function. The two are separate facts, since an overload also has no body without being
    // abstract.
    EXPECT_EQ(c.body->body[2].as_method_definition()->value->type,
              ast::FunctionType::TSEmptyBodyFunctionExpression);
    EXPECT_TRUE(field(3).declare);
    EXPECT_TRUE(field(4).override);
    // `override` is a flag of its own and must not fill in an accessibility; a member with none
    // written stays empty instead of becoming public.
    EXPECT_FALSE(field(4).accessibility.has_value());
  }
  {
    // In expression position `abstract` is read as a modifier here because a decorator comes
    // before it. The flag must land on the class and must not set `declare` as well.
    const Parsed p = parse("x = @d abstract class {}", typescript());
    EXPECT_TRUE(class_of(p).abstract);
    EXPECT_FALSE(class_of(p).declare);
  }
}

// Runs the clause errors first as message lists, then again one at a time for what survives in the
// tree and where the labels point.
TEST(ClassTest, HeritageErrors) {
  // Each surplus base class gets its own message: in `extends B, C, D` both C and D are reported,
  // which makes two. The last two cases hold TypeScript syntax in a module file, and each gives
  // just one message for it, with no syntax errors trailing behind.
  expect_messages(
      {
          {"x = class A extends B extends C {}", {"'extends' clause already seen"}},
          {"x = class A extends B, C, D {}",
           {"Classes can only extend a single class.", "Classes can only extend a single class."}},
          {"x = class A implements I {}",
           {"'implements' clauses can only be used in TypeScript files."}},
          {"x = class A extends B<T> {}", {"Type arguments can only be used in TypeScript files."}},
      },
      module());
  expect_messages(
      {
          {"x = class A implements I extends B {}",
           {"'extends' clause must precede 'implements' clause"}},
          {"x = class A implements I implements J {}", {"'implements' clause already seen"}},
          {"x = class number {}", {"Class name cannot be 'number'"}},
      },
      typescript());

  // The first base class stays; the later clause and entries only report.
  const Parsed twice = parse("x = class A extends B extends C {}");
  EXPECT_EQ(dump(class_of(twice).super_class->expression), "B");
  const std::string_view many_source = "x = class A extends B, C<T> {}";
  // Parsed as TypeScript because type arguments such as `<T>` are an error of their own in a
  // module file, and only_error is meant for a source with a single error.
  const Parsed many = parse(many_source, typescript());
  EXPECT_EQ(dump(class_of(many).super_class->expression), "B");
  // The label covers the whole surplus entry, type arguments included, and not just the name.
  EXPECT_EQ(many.only_error().labels()[0].span.source_text(many_source), "C<T>");
  EXPECT_EQ(many.only_error().help(), "Remove the extra base class or use interfaces for multiple inheritance");

  const std::string_view late_source = "x = class A implements I extends B {}";
  const Parsed late = parse(late_source, typescript());
  // A clause in the wrong place is still used: B becomes the super class even though `extends`
  // came after `implements`. Later passes thus see the same class as if the order had been right.
  EXPECT_EQ(dump(class_of(late).super_class->expression), "B");
  const NuvDiagnostic& order = late.only_error();
  EXPECT_EQ(order.help(), "Move the 'extends' clause before the 'implements' clause");
  // The count is an ASSERT because the lines below index both labels, and carrying on with fewer
  // would read past the end. The labels follow the source: the clause that came first, then the
  // late one.
  ASSERT_EQ(order.labels().size(), 2u);
  EXPECT_EQ(order.labels()[0].span.source_text(late_source), "implements");
  EXPECT_EQ(order.labels()[1].span.source_text(late_source), "extends");

  const std::string_view again_source = "x = class A implements I implements J {}";
  const Parsed again = parse(again_source, typescript());
  EXPECT_EQ(class_of(again).implements.len(), 2u);
  const NuvDiagnostic& seen = again.only_error();
  EXPECT_EQ(seen.help(), "Merge the two 'implements' clauses into one by a ','");
  ASSERT_EQ(seen.labels().size(), 2u);
  EXPECT_EQ(seen.labels()[0].span.start, 12u);
  EXPECT_EQ(seen.labels()[1].span.start, 25u);
  // The code is optional text. Falling back to an empty string turns a missing code into a normal
  // failed comparison instead of reading an empty optional.
  EXPECT_EQ(seen.inner().code.number.value_or(""), "1175");
  // The Parsed gets its own local because the diagnostic is bound by reference and read in a later
  // statement. Calling only_error on a temporary would leave nothing to keep that storage alive.
  const Parsed reserved_parsed = parse("x = class number {}", typescript());
  const NuvDiagnostic& reserved = reserved_parsed.only_error();
  EXPECT_EQ(reserved.inner().code.number.value_or(""), "2414");
}

// Covers names that a class member may not have. Which message appears depends on the member kind
// first: `constructor` is wrong as a getter, generator or field for different reasons, and each
// has its own text.
TEST(ClassTest, ConstructorAndNameErrors) {
  // The async and generator checks are independent, so `async *constructor` gives two messages,
  // async first. Fields and accessors differ in wording, "can't have" against "may not have", and
  // the tables hold both texts. A static field named `constructor` is an error although a static
  // method of that name is not.
  expect_messages(
      {
          {"x = class { get constructor() {} }", {"Constructor can't have get/set modifier"}},
          {"x = class { set constructor(v) {} }", {"Constructor can't have get/set modifier"}},
          {"x = class { async constructor() {} }", {"Constructor can't be an async method"}},
          {"x = class { *constructor() {} }", {"Constructor can't be a generator"}},
          {"x = class { async *constructor() {} }",
           {"Constructor can't be an async method", "Constructor can't be a generator"}},
          {"x = class { #constructor() {} }",
           {"Classes can't have an element named '#constructor'"}},
          {"x = class { 'constructor' = 1 }", {"Classes can't have a field named 'constructor'"}},
          {"x = class { static constructor = 1 }",
           {"Classes can't have a field named 'constructor'"}},
          // A plain `constructor` name followed by what ends a field is that
          // field, not a constructor missing its `(`.
          {"x = class { constructor = 1 }", {"Classes can't have a field named 'constructor'"}},
          {"x = class { constructor\n x }", {"Classes can't have a field named 'constructor'"}},
          {"x = class { accessor constructor }",
           {"Classes may not have a field named 'constructor'"}},
          {"x = class { accessor 'constructor' = 1 }",
           {"Classes may not have a field named 'constructor'"}},
          {"x = class { static prototype() {} }",
           {"Classes may not have a static property named 'prototype'"}},
          {"x = class { static 'prototype' = 1 }",
           {"Classes may not have a static property named 'prototype'"}},
          {"x = class { static get prototype() {} }",
           {"Classes may not have a static property named 'prototype'"}},
          // Computed and non-static keys are not compared.
          {"x = class { ['constructor']() {} prototype() {} static ['prototype'] = 1 }", {}},
          {"x = class { @d constructor() {} }", {"Decorators are not valid here."}},
          {"x = class { @d 'constructor'() {} @e static constructor() {} }",
           {"Decorators are not valid here."}},
      },
      module());
  // These need a TypeScript source, since in a module file the modifiers and types would add
  // messages of their own. Each case carries one mistake and so one message; in particular,
  // `accessor constructor() {}` is judged as a constructor with a wrong modifier, not as an
  // accessor property.
  expect_messages(
      {
          {"x = class { abstract constructor() {} }",
           {"'abstract' modifier can only appear on a class, method, or property declaration."}},
          {"x = class { constructor<T>() {} }",
           {"Type parameters cannot appear on a constructor declaration"}},
          {"x = class { constructor(this: X) {} }",
           {"A constructor cannot have a `this` parameter."}},
          {"x = class { constructor(): void {} }",
           {"Type annotation cannot appear on a constructor declaration."}},
          {"x = class { declare constructor() {} }",
           {"'declare' modifier cannot appear on a constructor declaration."}},
          {"x = class { readonly constructor() {} }",
           {"'readonly' modifier can only appear on a property declaration or index signature."}},
          {"x = class { accessor constructor() {} }",
           {"'accessor' modifier can only appear on a property declaration."}},
          {"x = class { constructor(private {a}) {} }",
           {"A parameter property may not be declared using a binding pattern."}},
      },
      typescript());

  const std::string_view source = "x = class { get constructor() {} }";
  const Parsed d_parsed = parse(source);
  const NuvDiagnostic& d = d_parsed.only_error();
  // The label sits on the name and not on the `get` that makes it wrong, so a tool that underlines
  // the error marks `constructor`.
  EXPECT_EQ(d.labels()[0].span.source_text(source), "constructor");
  // Type parameters are labelled themselves.
  const std::string_view generic = "x = class { constructor<T>() {} }";
  const Parsed g_parsed = parse(generic, typescript());
  const NuvDiagnostic& g = g_parsed.only_error();
  // The span includes the angle brackets, so removing the labelled text leaves a valid
  // constructor.
  EXPECT_EQ(g.labels()[0].span.source_text(generic), "<T>");
  EXPECT_EQ(g.help(), "Instead, add type parameters to the class itself");
}

// Mixes mistakes in single members with close neighbours that must stay silent. `default m() {}`
// is an error because `default` acts as a modifier there, but `default() {}` is just a method with
// that name.
TEST(ClassTest, MemberErrors) {
  // Parsed as a script, where `await` can still be a name. `async function f() { x = class { a =
  // await } }` must pass: the initializer is not part of the async function around it, so `await`
  // needs no operand there. `new.target` is accepted in initializers and static blocks without an
  // enclosing function, while `return` in a static block is not.
  expect_messages(
      {
          {"x = class { @a @b static {} }",
           {"Decorators are not valid here.", "Decorators are not valid here."}},
          {"x = class { static { return } }",
           {"A 'return' statement cannot be used inside a class static block."}},
          {"x = class { async x = 1 }", {"'async' modifier cannot be used here."}},
          {"x = class { export m() {} }",
           {"'export' modifier cannot appear on class elements of this kind."}},
          {"x = class { default m() {} }",
           {"'default' modifier cannot appear on class elements of this kind."}},
          {"x = class { default() {} }", {}},
          {"x = class { get x(a) {} }", {"A 'get' accessor must not have any formal parameters."}},
          {"x = class { set x() {} }", {"A 'set' accessor must have exactly one parameter."}},
          {"x = class { set x(a, b) {} }", {"A 'set' accessor must have exactly one parameter."}},
          {"x = class { set x(...a) {} }", {"A 'set' accessor cannot have rest parameter."}},
          {"x = class { a = yield }", {}},
          {"x = class { a = new.target; static { new.target } }", {}},
          {"async function f() { x = class { a = await } }", {}},
          {"x = class { @a() m }", {}},
      },
      script());
  // Two members on one line need a `;` between them.
  const std::string_view same_line = "x = class { a b }";
  const Parsed d_parsed = parse(same_line);
  const NuvDiagnostic& d = d_parsed.only_error();
  EXPECT_EQ(d.message(), "Expected `;` but found `Identifier`");
  // The label marks the token found, `b`, rather than the gap after `a` where the `;` belongs.
  EXPECT_EQ(d.labels()[0].span.source_text(same_line), "b");
  EXPECT_EQ(parse("x = class { a = 1 b = 2 }").messages(),
            Messages{"Expected `;` but found `Identifier`"});
  // An accessor property reports a missing separator with a different text from a plain field. Two
  // members on one line fail either way, but changing one message does not change the other.
  EXPECT_EQ(parse("x = class { accessor a = 1 b }").messages(),
            Messages{"Expected a semicolon or an implicit semicolon after a statement, but found "
                     "none"});
  // Only what can start a name starts a member.
  EXPECT_EQ(parse("x = class { ) }").messages(), Messages{"Unexpected token"});

  // The message for a setter is the same for no parameter and for too many, so only the help tells
  // the reader which way to go. That is why both sources are parsed again here.
  const Parsed set_parsed = parse("x = class { set x() {} }");
  const NuvDiagnostic& set = set_parsed.only_error();
  EXPECT_EQ(set.help(), "Add a parameter here");
  const Parsed set2_parsed = parse("x = class { set x(a, b) {} }");
  const NuvDiagnostic& set2 = set2_parsed.only_error();
  EXPECT_EQ(set2.help(), "Remove parameters except the first one here");
  const Parsed field_parsed = parse("x = class { async x = 1 }");
  const NuvDiagnostic& field = field_parsed.only_error();
  // These two errors carry no help at all. Checking the absence catches a reporter that starts to
  // attach a list of allowed modifiers to them.
  EXPECT_FALSE(field.help().has_value());
  const Parsed exported_parsed = parse("x = class { export m() {} }");
  const NuvDiagnostic& exported = exported_parsed.only_error();
  EXPECT_FALSE(exported.help().has_value());
}

// Covers a class that stops early or never opens its body. In the first source the method is
// closed, so the brace missing at the end of the input is the one of the class.
TEST(ClassTest, ClosingErrors) {
  const std::string_view open_body = "x = class { m() {}";
  const Parsed d_parsed = parse(open_body);
  const NuvDiagnostic& d = d_parsed.only_error();
  EXPECT_EQ(d.message(), "Expected `}` but found `EOF`");
  // Guards the access to the second label below. That label names the opening brace, so a reader
  // of a long file can find what was left open.
  ASSERT_EQ(d.labels().size(), 2u);
  EXPECT_EQ(d.labels()[1].label->as_str(), "Opened here");
  EXPECT_EQ(d.labels()[1].span.source_text(open_body), "{");
  // Without a body the complaint is about the missing `{`. After a name the parser wants a clause
  // or the body, so a second name, as in the next line, gives the same message with another token
  // found.
  EXPECT_EQ(parse("x = class A").messages(), Messages{"Expected `{` but found `EOF`"});
  EXPECT_EQ(parse("x = class A B {}").messages(), Messages{"Expected `{` but found `Identifier`"});
}

// Message lists for members in TypeScript files. Cases that hold several members have their
// messages in source order, and a member without fault adds nothing, so count messages against
// members when changing a case.
TEST(ClassTest, TypeScriptMemberErrors) {
  // Two groups need care. Of `declare x = 1`, `declare readonly y: number = 1` and `declare
  // readonly z = 1` only the first two are reported: a readonly field without a type may keep its
  // initializer. Names in abstract messages come from the key: `'x'` loses its own quotes, but the
  // computed key `'a' + b` is copied as written, which gives `''a' + b'` inside the message's
  // quotes.
  expect_messages(
      {
          {"x = class { static public x }", {"'public' modifier must precede 'static' modifier."}},
          {"x = class { public public x }", {"Accessibility modifier already seen."}},
          {"x = class { const x = 1 }", {"A class member cannot have the 'const' keyword."}},
          {"x = class { in x; out y }",
           {"'in' modifier can only appear on a type parameter of a class, interface or type "
            "alias.",
            "'out' modifier can only appear on a type parameter of a class, interface or type "
            "alias."}},
          {"x = class { public #x; private static #y() {} }",
           {"An accessibility modifier cannot be used with a private identifier.",
            "An accessibility modifier cannot be used with a private identifier."}},
          {"x = class { declare foo() {} }",
           {"'declare' modifier cannot appear on class elements of this kind.",
            "An implementation cannot be declared in ambient contexts."}},
          {"x = class { readonly m() {} }",
           {"'readonly' modifier can only appear on a property declaration or index signature."}},
          {"x = class { accessor m() {} }",
           {"'accessor' modifier can only appear on a property declaration."}},
          {"x = class { declare get x() {} }", {"'declare' modifier cannot be used here."}},
          {"x = class { async set x(v) {} }", {"'async' modifier cannot be used here."}},
          {"x = class { accessor get x() {} }",
           {"'accessor' modifier can only appear on a property declaration."}},
          {"x = class { accessor x? }", {"An 'accessor' property cannot be declared optional."}},
          {"x = class { accessor readonly x; accessor declare y }",
           {"'accessor' modifier cannot be used with 'readonly' modifier.",
            "'accessor' modifier cannot be used with 'declare' modifier."}},
          {"x = class { x?!: number }", {"A property cannot be both optional and definite."}},
          {"x = class { x!: number = 1 }",
           {"Declarations with initializers cannot also have definite assignment assertions."}},
          {"x = class { x!; accessor y! }",
           {"Declarations with definite assignment assertions must also have type annotations.",
            "Declarations with definite assignment assertions must also have type annotations."}},
          {"x = class { static x!: number; abstract y!: number; declare z!: number }",
           {"A definite assignment assertion '!' is not permitted in this context.",
            "A definite assignment assertion '!' is not permitted in this context.",
            "A definite assignment assertion '!' is not permitted in this context."}},
          {"x = class { declare x = 1; declare readonly y: number = 1; declare readonly z = 1 }",
           {"Initializers are not allowed in ambient contexts.",
            "Initializers are not allowed in ambient contexts."}},
          {"x = class { declare static prototype: number }", {}},
          {"x = class { abstract m() {} }",
           {"Method 'm' cannot have an implementation because it is marked abstract."}},
          {"x = class { abstract ['a' + b]() {} }",
           {"Method ''a' + b' cannot have an implementation because it is marked abstract."}},
          {"x = class { abstract get 'x'() {} }",
           {"Accessor 'x' cannot have an implementation because it is marked abstract."}},
          {"x = class { abstract x = 1 }",
           {"Property 'x' cannot have an initializer because it is marked abstract."}},
          {"x = class { abstract #x; abstract #m() }",
           {"'abstract' modifier cannot be used with a private identifier.",
            "'abstract' modifier cannot be used with a private identifier."}},
          {"x = class { @d m(); m() {} }",
           {"A decorator can only decorate a method implementation, not an overload."}},
          // A constructor takes no decorators at all, overload or not.
          {"x = class { @d @e constructor(); constructor() {} }",
           {"Decorators are not valid here.", "Decorators are not valid here."}},
          {"x = class { @d static [k: string]: any }", {"Decorators are not valid here."}},
          // Nothing at run time to decorate.
          {"x = class { @d declare a: number; @e abstract b: number; @f c: number }",
           {"Decorators are not valid here.", "Decorators are not valid here."}},
          {"x = class { @d abstract accessor a: number; @e declare readonly b }",
           {"Decorators are not valid here."}},
          {"x = class { public [k: string]: any }",
           {"'public' modifier cannot appear on an index signature."}},
          // A class member ends with `;` or a line break, never `,`.
          {"x = class { [k: string]: any, x = 1 }",
           {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
          {"x = class { [k: string]: any\n x = 1 }", {}},
          {"x = class { public static {} }", {"Modifiers cannot appear here."}},
          {"x = @d async class {}", {"'async' modifier cannot be used here."}},
          // Decorated parameters are fine in class methods.
          {"x = class { m(@d a) {} constructor(@d public b) {} }", {}},
      },
      typescript());
}

// Goes beyond the message to the one label and the help. The sources are cut down to give a single
// error: `declare foo()` has no body here, because a body would add the second error that is
// checked after the loop.
TEST(ClassTest, ModifierHelpAndLabels) {
  const struct {
    std::string_view source;
    // Picks the source type for the row, TypeScript or a module file. It matters for the count:
    // `static public x` gives one error in TypeScript but two in a module, as
    // ModifiersInJavaScriptFiles shows.
    bool ts;
    std::string_view message;
    std::string_view label;  // the text under the only label
    // An empty value is an expectation too: the diagnostic must then have no help, since the two
    // optionals are compared as they are.
    std::optional<std::string_view> help;
  } cases[] = {
      {"x = class { static public x }", true,
       "'public' modifier must precede 'static' modifier.", "public", std::nullopt},
      {"x = class { declare foo() }", true,
       "'declare' modifier cannot appear on class elements of this kind.", "declare",
       "Allowed modifiers are: private, protected, public, static, abstract, override, async"},
      {"x = class { readonly m() }", true,
       "'readonly' modifier can only appear on a property declaration or index signature.",
       "readonly",
       "Allowed modifiers are: private, protected, public, static, abstract, override, async"},
      {"x = class { accessor declare y }", true,
       "'accessor' modifier cannot be used with 'declare' modifier.", "declare",
       "Allowed modifiers are: private, protected, public, static, abstract, override"},
      {"x = class { public [k: string]: any }", true,
       "'public' modifier cannot appear on an index signature.", "public",
       "Allowed modifiers are: static, readonly"},
      {"x = class { const x = 1 }", true, "A class member cannot have the 'const' keyword.",
       "const", "Did you mean `readonly`?"},
      {"x = class { public #x }", true,
       "An accessibility modifier cannot be used with a private identifier.", "public",
       "Private identifiers are enforced at runtime, while accessibility modifiers only affect "
       "type checking, so using both is redundant."},
      {"x = class { declare constructor() {} }", true,
       "'declare' modifier cannot appear on a constructor declaration.", "declare", std::nullopt},
      {"x = class { accessor get x() {} }", true,
       "'accessor' modifier can only appear on a property declaration.", "accessor", std::nullopt},
      {"x = @d async class {}", true, "'async' modifier cannot be used here.", "async",
       "Allowed modifiers are: declare, abstract"},
      {"x = class { x?!: number }", true, "A property cannot be both optional and definite.",
       "?!", "Remove either the `?` or the `!`"},
      {"x = class { accessor x? }", true, "An 'accessor' property cannot be declared optional.",
       "?", "Remove this `?`"},
      {"x = class { x!; }", true,
       "Declarations with definite assignment assertions must also have type annotations.", "!",
       std::nullopt},
      {"x = class { abstract x = 1 }", true,
       "Property 'x' cannot have an initializer because it is marked abstract.", "x",
       std::nullopt},
      {"x = class { abstract #x }", true,
       "'abstract' modifier cannot be used with a private identifier.", "abstract", std::nullopt},
      {"x = class { declare x = 1 }", true, "Initializers are not allowed in ambient contexts.",
       "1", std::nullopt},
      {"x = class { @d m(); m() {} }", true,
       "A decorator can only decorate a method implementation, not an overload.", "@d",
       "Move this after all the overloads"},
      {"x = class { private x }", false,
       "The 'private' modifier can only be used in TypeScript files.", "private", std::nullopt},
      // Object literals allow `async` on methods and nothing else.
      {"({ static m() {} })", false, "'static' modifier cannot be used here.", "static",
       "Only 'async' modifier is allowed here."},
      {"({ async get x() {} })", false, "'async' modifier cannot be used here.", "async",
       "No modifiers are allowed here."},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.source, c.ts ? typescript() : module());
    // An ASSERT, since errors[0] is read next and must exist. It leaves the whole test, so the
    // rows after a failing one are not run; the source and the messages are printed to show which
    // row it was.
    ASSERT_EQ(p.result.errors.size(), 1u) << c.source << ::testing::PrintToString(p.messages());
    const NuvDiagnostic& d = p.result.errors[0];
    EXPECT_EQ(d.message(), c.message) << c.source;
    ASSERT_EQ(d.labels().size(), 1u) << c.source;
    EXPECT_EQ(d.labels()[0].span.source_text(c.source), c.label) << c.source;
    EXPECT_EQ(d.help(), c.help) << c.source;
  }
  // `declare` on a method with a body: the modifier, then the body's start.
  const std::string_view source = "x = class { declare foo() {} }";
  const Parsed p = parse(source, typescript());
  ASSERT_EQ(p.result.errors.size(), 2u);
  // The span is empty, so its text would be empty as well and only the position can be compared.
  // In `x = class { declare foo() {} }` offset 26 is the `{` that opens the method body.
  EXPECT_EQ(p.result.errors[1].labels()[0].span, Span::empty_at(26));
}

// TypeScript modifiers in a module file. `public #x` gives only the file type message here, while
// TypeScript files complain about the private name instead. Checks on order and on constructors
// still run, so `static public x` has two messages, with the order first; for `const x = 1` the
// file type message comes first. `static`, `async` and `accessor` pass without any.
TEST(ClassTest, ModifiersInJavaScriptFiles) {
  expect_messages(
      {
          // One record for the modifier, none of the TypeScript checks.
          {"x = class { private x = 1 }",
           {"The 'private' modifier can only be used in TypeScript files."}},
          {"x = class { static public x }",
           {"'public' modifier must precede 'static' modifier.",
            "The 'public' modifier can only be used in TypeScript files."}},
          {"x = class { const x = 1 }",
           {"The 'const' modifier can only be used in TypeScript files.",
            "A class member cannot have the 'const' keyword."}},
          {"x = class { declare constructor() {} }",
           {"The 'declare' modifier can only be used in TypeScript files.",
            "'declare' modifier cannot appear on a constructor declaration."}},
          {"x = class { public #x }",
           {"The 'public' modifier can only be used in TypeScript files."}},
          {"x = class { static async *m() {} accessor a; static accessor b }", {}},
      },
      module());
}

// Classes as statements, whose trees have no `(= x ...)` around them and which class_of cannot
// reach. In the last table the `declare` on the class carries over to its members: two bodies and
// one initializer make three messages, and the static `prototype` field without a value makes
// none.
TEST(ClassTest, Declarations) {
  expect_shapes(
      {
          {"class A extends B { m() {} }", "(class A (extends B) (body (method m (params) (body))))"},
          {"@d class A {}", "(class A (@ d) (body))"},
          {"{ class A {} }", "(block (class A (body)))"},
      },
      module());
  expect_shapes(
      {
          {"abstract class A { abstract m(): void }",
           "(class A abstract (body (method abstract m (params))))"},
          {"declare class A { m(): void; x: number }",
           "(class A declare (body (method m (params)) (field x :type)))"},
      },
      typescript());
  // Only statement lists may hold a class.
  const std::string_view branch = "if (x) class A {}";
  const Parsed p = parse(branch);
  const NuvDiagnostic& d = p.only_error();
  EXPECT_EQ(d.message(), "Invalid class declaration");
  EXPECT_EQ(d.help(), "Classes can only be declared at top level or inside a block");
  // The label starts at `class` and stops right before the `{`, so it takes in the space after the
  // name: offsets 7 up to 15 in this source.
  EXPECT_EQ(d.labels()[0].span.source_text(branch), "class A ");
  // The class is kept as the branch of the `if`, so the error does not cost the tree a node.
  EXPECT_EQ(p.tree(), "(if x (class A (body)))");
  // Inside a declared class, bodies and initializers are errors.
  expect_messages(
      {
          {"declare class A { m() {} x = 1; constructor() {} static prototype: number }",
           {"An implementation cannot be declared in ambient contexts.",
            "Initializers are not allowed in ambient contexts.",
            "An implementation cannot be declared in ambient contexts."}},
      },
      typescript());
}

// The reporters the TypeScript declarations share with class members.
TEST(ClassTest, SharedModifierReporters) {
  // Same checks as in ModifierHelpAndLabels, but the modifiers sit on type parameters, interfaces
  // and imports. The help lists what is allowed at that place, so the list for a type parameter
  // differs from the one for a class member.
  const struct {
    std::string_view source;
    std::string_view message;
    std::string_view label;
    std::optional<std::string_view> help;
  } cases[] = {
      {"class A<public T> {}", "'public' modifier cannot be used on a type parameter.", "public",
       "Allowed modifiers are: const, in, out"},
      {"function f<in T>() {}",
       "'in' modifier can only appear on a type parameter of a class, interface or type alias.",
       "in", std::nullopt},
      {"abstract interface I {}",
       "'abstract' modifier can only appear on a class, method, or property declaration.",
       "abstract", std::nullopt},
      {"public interface I {}", "'public' modifier cannot be used here.", "public",
       "Only 'declare' modifier is allowed here."},
      {"declare import x = y", "A 'declare' modifier cannot be used with an import declaration.",
       "declare", std::nullopt},
      {"abstract import x = y",
       "'abstract' modifier can only appear on a class, method, or property declaration.",
       "abstract", std::nullopt},
  };
  // Every row is parsed as TypeScript, so no row needs a flag for the source type, and none may
  // produce a second error.
  for (const auto& c : cases) {
    const Parsed p = parse(c.source, typescript());
    ASSERT_EQ(p.result.errors.size(), 1u) << c.source << ::testing::PrintToString(p.messages());
    const NuvDiagnostic& d = p.result.errors[0];
    EXPECT_EQ(d.message(), c.message) << c.source;
    EXPECT_EQ(d.help(), c.help) << c.source;
    ASSERT_EQ(d.labels().size(), 1u) << c.source;
    EXPECT_EQ(d.labels()[0].span.source_text(c.source), c.label) << c.source;
  }
  // Shows that the errors above come from the position and not from the words: `in`, `out` and
  // `const` are all fine on the type parameters of a class.
  EXPECT_TRUE(parse("class A<in out T, const U> {}", typescript()).result.errors.empty());
}

// ---- Nesting ----------------------------------------------------------------

struct Nesting {
  // Used only in failure output, where the generated program would be far too long to print.
  const char* name;
  std::string open;
  std::string middle;
  std::string close;

  // Wraps `middle` in `levels` copies of `open` and `close`. Two levels of the heritage row give
  // `x = class extends class extends A {} {}`. The closing parts need no reversing because every
  // level uses the same one, and zero levels leave just `x = ` and the middle.
  std::string text(int levels) const {
    std::string s = "x = ";
    for (int i = 0; i < levels; ++i) s += open;
    s += middle;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  }
};

// Each row nests a class through a different part of the grammar, since every such route can
// recurse by its own functions. Fields and accessors have separate rows for that reason. A new
// place in a class that can hold an expression or statement should get a row here, or its depth
// goes untested.
const Nesting kNestings[] = {
    {"heritage", "class extends ", "A", " {}"},
    {"field initializers", "class { a = ", "1", " }"},
    {"accessor initializers", "class { accessor a = ", "1", " }"},
    {"computed keys", "class { [", "a", "]() {} }"},
    {"method bodies", "class { m() { return ", "1", " } }"},
    {"static blocks", "class { static { x = ", "1", " } }"},
    {"member decorators", "class { @(", "a", ") m() {} }"},
};

// True if the depth message is anywhere in the list, whatever else was reported. The text must
// match exactly, so rewording the diagnostic without changing it here would make this return false
// for every input and the thousand level test pass for nothing.
bool refused(const std::string& text) {
  const Messages messages = parse(text).messages();
  return std::find(messages.begin(), messages.end(), "nesting too deep") != messages.end();
}

// Very deep input must end in a diagnostic and not in a stack overflow, which would kill the whole
// test program. The list must hold just that one message, so giving up at depth must not be
// followed by an error for each level left open.
TEST(ClassTest, DeepNestingEndsInTheDepthDiagnostic) {
  for (const Nesting& n : kNestings) {
    // Built before the switch to the worker stack. For the heritage row this is 17 characters a
    // level, 1,700,005 in all. The lambda takes the text and the row by reference, so it has to
    // finish within this pass of the loop.
    const std::string text = n.text(100000);
    run_on_stack(kWorkerStack, [&] {
      // The result lives inside the lambda, so tearing down whatever tree was built also happens
      // on the worker stack and has to fit there as well as the parse itself.
      const Parsed p = parse(text);
      EXPECT_EQ(p.messages(), Messages{"nesting too deep"}) << n.name;
    });
  }
}

// The other side of the limit: a thousand levels must be parsed without the depth message and
// without running out of the same stack. Together with the test above this leaves the limit room
// between 1,000 and 100,000 of these levels, so raising it or making parser frames larger should
// be checked against both.
TEST(ClassTest, AThousandLevelsFitInAWorkerStack) {
  for (const Nesting& n : kNestings) {
    const std::string text = n.text(1000);
    // The parse runs inside refused, and so on the worker stack too. Only the depth message counts
    // against a row.
    run_on_stack(kWorkerStack, [&] { EXPECT_FALSE(refused(text)) << n.name; });
  }
}

}  // namespace
}  // namespace nuv::parser::testing
