// The TypeScript type grammar through `parse_source`: every type form, type
// parameters and arguments, type members, predicates, the speculative type
// arguments after expressions, and the errors of each.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

using Messages = std::vector<std::string>;

// `type` is the bare type text, which `type_tree` puts after `x as `. `tree` must match the dump
// character for character, spaces included.
struct TypeCase {
  std::string_view type;
  std::string_view tree;
};

// An empty `messages` list states that the source must parse without a diagnostic, as in `{"a <
// b", {}}`.
struct ErrorCase {
  std::string_view source;
  Messages messages;
};

// `source` is a whole program here, not a bare type. Its dump joins statements with `; `, so `(as
// x T); (array 0)` stands for two statements.
struct TreeCase {
  std::string_view source;
  std::string_view tree;
};

// The type of `x as TYPE` as a dump, or the messages when the parse failed.
std::string type_tree(std::string_view type, ParseOptions options = {}) {
  // The prefix is five characters long, so a type written in a case begins at offset 5 of the
  // parsed source.
  const std::string source = "x as " + std::string(type);
  // `p` stays a named local until the dump is made, because `as` points into the tree reached
  // through it.
  const Parsed p = parse(source, typescript(), options);
  // Errors are turned into the returned string, so a failing row shows the parser's messages in
  // place of a tree. Returning here also keeps the lines below from reading a program that did not
  // parse.
  if (!p.result.errors.empty()) return "errors: " + ::testing::PrintToString(p.messages());
  // The first statement alone is looked at. A type that ends early at a line break would leave the
  // rest in a second statement unnoticed, so such sources belong in `expect_trees`.
  const ast::Statement& statement = p.result.program->body[0];
  const ast::TSAsExpression* as =
      statement.as_expression_statement()->expression.as_ts_as_expression();
  // The pointer is null when something other than `as` is outermost. `x as b <= c`, for example,
  // has the comparison on top, and its full tree is returned so that the mismatch can be read.
  if (!as) return "not an `as` expression: " + p.tree();
  return dump(as->type_annotation);
}

// `EXPECT_EQ` lets the remaining rows run after a mismatch, and the streamed type text tells which
// row failed.
void expect_types(std::initializer_list<TypeCase> cases, ParseOptions options = {}) {
  for (const TypeCase& c : cases) EXPECT_EQ(type_tree(c.type, options), c.tree) << c.type;
}

// The full message list is compared, in order, so an extra follow-on error fails a row just as a
// missing one does. Positions, labels and help texts are not part of this check; tests that care
// about them parse the source again.
void expect_messages(std::initializer_list<ErrorCase> cases, SourceType type = typescript()) {
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(parse(c.source, type).messages(), c.messages) << c.source;
  }
}

// Tree and errors are checked separately, because a parse can report an error and still build the
// expected tree.
void expect_trees(std::initializer_list<TreeCase> cases, SourceType type = typescript()) {
  for (const TreeCase& c : cases) {
    const Parsed p = parse(c.source, type);
    EXPECT_EQ(p.tree(), c.tree) << c.source;
    // This needs an error-free parse. A source that yields a tree along with a message, such as `x
    // as A<B>` in JavaScript, has to be tested by hand instead.
    EXPECT_TRUE(p.result.errors.empty())
        << c.source << ": " << ::testing::PrintToString(p.messages());
  }
}

// A dotted name dumps as one atom, while type arguments wrap it in parentheses. The rows
// `string.x`, `asserts` and `abstract` pin that a special word is an ordinary name when what
// follows does not give it its special role. In `A.B<C, D,>` the trailing comma adds no argument,
// and in the `Map` row the `>` of `=>` does not close the list.
TEST(TypesTest, KeywordsReferencesAndNames) {
  expect_types({
      {"any", "any"},
      {"bigint", "bigint"},
      {"boolean", "boolean"},
      {"never", "never"},
      {"null", "null"},
      {"number", "number"},
      {"object", "object"},
      {"string", "string"},
      {"symbol", "symbol"},
      {"undefined", "undefined"},
      {"unknown", "unknown"},
      {"void", "void"},
      {"this", "this"},
      {"intrinsic", "intrinsic"},  // only a type alias reads the keyword type
      {"string.x", "string.x"},
      {"A.B.C", "A.B.C"},
      {"A<B<C>>", "(A (B C))"},
      {"A.B<C, D,>", "(A.B C D)"},
      {"class", "class"},
      {"asserts", "asserts"},
      {"abstract", "abstract"},
      {"unique symbol", "(unique symbol)"},
      {"keyof typeof x", "(keyof (typeof x))"},
      {"Map<string, () => void>", "(Map string (fn (params) void))"},
  });
}

// Postfix forms bind tightest, then the prefix operators, then `&`, then `|`: `keyof T[K]` is the
// key type of an indexed type, and `A | B & C` keeps `B & C` together. A leading `|` or `&` still
// makes a node, so `| A` is a union of one member and not plain `A`.
TEST(TypesTest, UnionsIntersectionsAndPostfixForms) {
  expect_types({
      {"A | B & C", "(| A (& B C))"},
      {"| A", "(| A)"},
      {"& A", "(& A)"},
      {"| A | B", "(| A B)"},
      {"A & B | C & D", "(| (& A B) (& C D))"},
      {"T[]", "(array T)"},
      {"T[][]", "(array (array T))"},
      {"T[K]", "(index T K)"},
      {"T['a' | 'b'][]", "(array (index T (| 'a' 'b')))"},
      {"keyof T[K]", "(keyof (index T K))"},
      {"T[]?", "(postfix? (array T))"},
      {"T!", "(postfix! T)"},
      {"?string", "(prefix? string)"},
      {"!T", "(prefix! T)"},
      {"!!T", "(prefix! (prefix! T))"},
      {"(?)", "(paren ?)"},
      {"A<?, ?>", "(A ? ?)"},
      {"readonly string[]", "(readonly (array string))"},
      {"readonly [a]", "(readonly (tuple a))"},
      {"(A | B)[]", "(array (paren (| A B)))"},
      {"(A)", "(paren A)"},
  });
  // Without preserved parentheses the inner type stands for itself.
  expect_types({{"(string)", "string"}, {"((A | B))[]", "(array (| A B))"}}, without_parens());
}

// The return type reaches as far as it can, so `() => A | B` returns a union and `() => A extends
// B ? C : D` returns a conditional; the function is not the checked type. In the dumps `is` marks
// a plain predicate and `asserts` an asserting one, whose type is left out when the source has
// none.
TEST(TypesTest, FunctionAndConstructorTypes) {
  expect_types({
      {"(a) => void", "(fn (params a) void)"},
      {"(a: T) => U", "(fn (params (: a T)) U)"},
      {"(...a) => T", "(fn (params (rest a)) T)"},
      {"(...a: T[]) => T", "(fn (params (rest a (array T))) T)"},
      {"() => T", "(fn (params) T)"},
      {"([a, b]) => T", "(fn (params (array-pattern a b)) T)"},
      {"({a}) => T", "(fn (params (object-pattern a)) T)"},
      {"(a?: A, b = 1) => T", "(fn (params (?: a A) (default b 1)) T)"},
      {"(this: Window, e: Event) => void", "(fn (params (this Window) (: e Event)) void)"},
      {"<T>(x: T) => T", "(fn (<> T) (params (: x T)) T)"},
      {"<const T extends U = V>() => T", "(fn (<> (const T extends U = V)) (params) T)"},
      {"new () => T", "(new (params) T)"},
      {"new <T>(x: T) => T", "(new (<> T) (params (: x T)) T)"},
      {"abstract new () => T", "(abstract-new (params) T)"},
      {"() => () => T", "(fn (params) (fn (params) T))"},
      {"() => A | B", "(fn (params) (| A B))"},
      {"(a) => a is string", "(fn (params a) (is a string))"},
      {"() => this is T", "(fn (params) (is this T))"},
      {"(x) => asserts x", "(fn (params x) (asserts x))"},
      {"(x) => asserts x is T", "(fn (params x) (asserts x T))"},
      {"(x) => asserts this", "(fn (params x) (asserts this))"},
      {"() => A extends B ? C : D", "(fn (params) (conditional A B C D))"},
  });
}

// `infer U extends string` has two readings, chosen by what the `?` belongs to. In `T extends
// infer U extends string ? X : Y` the `?` belongs to the outer conditional, so `string` constrains
// `U`. Inside parentheses `(infer U extends string ? 1 : 2)` has no outer conditional to take the
// `?`, so `extends` starts a conditional that checks `infer U`.
TEST(TypesTest, ConditionalAndInferTypes) {
  expect_types({
      {"A extends B ? C : D", "(conditional A B C D)"},
      {"A extends B ? C : D extends E ? F : G", "(conditional A B C (conditional D E F G))"},
      {"A extends (B extends C ? D : E) ? F : G",
       "(conditional A (paren (conditional B C D E)) F G)"},
      {"T extends [infer U extends string] ? U : never",
       "(conditional T (tuple (infer (U extends string))) U never)"},
      {"T extends infer U extends string ? X : Y", "(conditional T (infer (U extends string)) X Y)"},
      {"(infer U extends string ? 1 : 2)", "(paren (conditional (infer U) string 1 2))"},
      {"T extends (infer U)[] ? U : T", "(conditional T (array (paren (infer U))) U T)"},
      {"T extends { a: infer U } ? U : never",
       "(conditional T (type-literal (prop a (infer U))) U never)"},
      {"T extends () => infer R ? R : T", "(conditional T (fn (params) (infer R)) R T)"},
  });
}

// A template without substitutions is a literal (`template`), one with them a `template-type`. The
// latter has one more text piece than it has types, so `${A | B}` between backticks carries an
// empty string on both sides. The row with `{a: T}` pins that the closing brace of an inner type
// does not end the substitution.
TEST(TypesTest, LiteralAndTemplateTypes) {
  expect_types({
      {"1", "1"},
      {"-1", "(- 1)"},
      {"-1n", "(- 1n)"},
      {"0x10", "0x10"},
      {"'a'", "'a'"},
      {"true", "true"},
      {"false", "false"},
      {"`x`", "(template \"x\")"},
      {"`a${T}b${U}c`", "(template-type \"a\" T \"b\" U \"c\")"},
      {"`${A | B}`", "(template-type \"\" (| A B) \"\")"},
      {"`${ {a: T} }x`", "(template-type \"\" (type-literal (prop a T)) \"x\")"},
  });
}

// Directly after an element, `?` makes the element optional: `B?` gives `(? B)`. After `...` the
// element is already a rest element, so the `?` stays with the type and `...T?` gives `(postfix?
// T)` inside. A label carries its own `?` before the colon, and reserved words such as `new` and
// `if` can be labels.
TEST(TypesTest, Tuples) {
  expect_types({
      {"[]", "(tuple)"},
      {"[A, B?, ...C]", "(tuple A (? B) (... C))"},
      {"[a, b,]", "(tuple a b)"},
      {"[a: A, b?: B, ...c: C[]]", "(tuple (a: A) (b?: B) (... (c: (array C))))"},
      {"[string?]", "(tuple (? string))"},
      {"[...T?]", "(tuple (... (postfix? T)))"},
      {"[new: A, if: B]", "(tuple (new: A) (if: B))"},
  });
}

// `readonly`, `+readonly` and `-readonly` stay distinct in the tree, as do `?`, `+?` and `-?`,
// though a bare modifier and its `+` form mean the same in TypeScript. The `as` clause follows the
// constraint in the dump, and the value type may be absent, as in `{ [K in T] }`.
TEST(TypesTest, MappedTypes) {
  expect_types({
      {"{ [K in keyof T]: T[K] }", "(mapped K (keyof T) (index T K))"},
      {"{ readonly [K in T]?: U }", "(mapped readonly K T ? U)"},
      {"{ -readonly [K in T]-?: U }", "(mapped -readonly K T -? U)"},
      {"{ +readonly [K in T]+?: U; }", "(mapped +readonly K T +? U)"},
      {"{ [K in T as `get${K}`]: U }", "(mapped K T as (template-type \"get\" K \"\") U)"},
      {"{ [K in T] }", "(mapped K T)"},
      // No `in` after the key: a type literal with an index signature.
      {"{ [k: string]: T }", "(type-literal (index-signature k string T))"},
  });
}

// Words such as `get`, `set`, `new`, `static` and `readonly` have their special role only if the
// next token allows it. `get x()` is an accessor, while `get()` is a method and `set: U` a
// property of that name. Members may be separated by a comma, a semicolon or a line break.
TEST(TypesTest, TypeLiteralMembers) {
  expect_types({
      {"{}", "(type-literal)"},
      {"{ a: T, b?: U; readonly c: V\n d }",
       "(type-literal (prop a T) (prop? b U) (readonly-prop c V) (prop d))"},
      {"{ 'a': T; 1: U; [k]: V }", "(type-literal (prop 'a' T) (prop 1 U) (prop ([] k) V))"},
      {"{ m(): void; n?<T>(x: T): T }",
       "(type-literal (method m (params) void) (method? n (<> T) (params (: x T)) T))"},
      {"{ (): void; new (x): T; <T>(a: T): T }",
       "(type-literal (call-signature (params) void) (construct-signature (params x) T) "
       "(call-signature (<> T) (params (: a T)) T))"},
      {"{ (this: A): void }", "(type-literal (call-signature (params (this A)) void))"},
      {"{ get x(): T; set x(v) }", "(type-literal (get x (params) T) (set x (params v)))"},
      {"{ get(): T; set: U; new: V }",
       "(type-literal (method get (params) T) (prop set U) (prop new V))"},
      {"{ readonly [k: string]: T }", "(type-literal (index-signature readonly k string T))"},
      {"{ [k: `a${string}`]: T, [s: symbol]: U }",
       "(type-literal (index-signature k (template-type \"a\" string \"\") T) "
       "(index-signature s symbol U))"},
      {"{ is(x): x is T }", "(type-literal (method is (params x) (is x T)))"},
      // A modifier word before a line break names a member.
      {"{ readonly\n x: T }", "(type-literal (prop readonly) (prop x T))"},
      {"{ static: T; readonly?: U }", "(type-literal (prop static T) (prop? readonly U))"},
  });
}

// For `typeof a.b<T>` the arguments belong to the query, but in `typeof import('m').A<T>` they sit
// inside the import node. Import options are dumped as an object expression, and both `with` and
// `assert` are accepted as the key.
TEST(TypesTest, TypeQueriesAndImportTypes) {
  expect_types({
      {"typeof x", "(typeof x)"},
      {"typeof a.b<T>", "(typeof a.b (<> T))"},
      {"typeof this.x", "(typeof this.x)"},
      {"typeof import('m')", "(typeof (import 'm'))"},
      {"typeof import('m').A<T>", "(typeof (import 'm' A (<> T)))"},
      {"import('a')", "(import 'a')"},
      {"import('a').B.C<T>", "(import 'a' B.C (<> T))"},
      {"import('a', { with: { 'type': 'json' } })",
       "(import 'a' (object (prop with (object (prop 'type' 'json')))))"},
      {"import('a', { assert: { type: 'json', } }).X",
       "(import 'a' (object (prop assert (object (prop type 'json')))) X)"},
  });
  // A type argument list on the next line is not the query's.
  expect_trees({{"x as typeof a.b\n<T>(y)", "(> (< (as x (typeof a.b)) T) (paren y))"}});
}

// The two breaks have different results. `[0]` cannot go on after an `as` expression, so a second
// statement starts. `<` can, as a comparison, so the second source stays one statement: `(x as
// A<B>) < C > (d)`.
TEST(TypesTest, LineBreaksEndTypes) {
  expect_trees({
      // A new line before `[` ends the postfix chain.
      {"x as T\n[0]", "(as x T); (array 0)"},
      {"x as A<B>\n<C>(d)", "(> (< (as x (A B)) C) (paren d))"},
  });
  // `extends` on a new line starts no conditional type.
  expect_messages({{"function f<T = A\nextends B>() {}", {"Expected `,` or `>` but found `extends`"}}});
}

// Two rows that look alike fail differently. In `(a) void` the `(a)` is a complete parenthesized
// type, so the type ends there and the statement lacks its semicolon. `(a, b)` can only be a
// parameter list, so `=>` is demanded. For `readonly (string[])` the operand is a parenthesized
// type, which does not count as an array.
TEST(TypesTest, TypeErrors) {
  expect_messages({
      {"x as readonly string",
       {"'readonly' type modifier is only permitted on array and tuple literal types."}},
      {"x as readonly (string[])",
       {"'readonly' type modifier is only permitted on array and tuple literal types."}},
      {"x as - y", {"Unexpected token"}},
      {"x as A extends B ? C D", {"Expected `:` but found `Identifier`"}},
      {"x as A extends B C", {"Expected `?` but found `Identifier`"}},
      {"x as <>() => void", {"Type parameter list cannot be empty."}},
      {"x as A<>", {"Type argument list cannot be empty."}},
      {"x as A<B C>", {"Expected `,` or `>` but found `Identifier`"}},
      {"x as new (this: A) => B", {"A constructor cannot have a `this` parameter."}},
      {"x as () => ", {"Unexpected token"}},
      {"x as (a) void",
       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"x as (readonly a) => T", {"'readonly' modifier cannot appear on a parameter."}},
      {"x as A | () => B", {"Unexpected token"}},
      {"x as (a, b) void", {"Expected `=>` but found `void`"}},
      {"x as `a${T`", {"Unterminated string"}},
      // A substitution holds one type.
      {"x as `${A B}`", {"Expected `}` but found `Identifier`"}},
      {"x as `${A}${B C}`", {"Expected `}` but found `Identifier`"}},
      {"x as ;", {"Unexpected token"}},
  });
  const Parsed colon = parse("x as A extends B ? C D", typescript());
  const NuvDiagnostic& d = colon.only_error();
  // The count is asserted, not just expected, because the next lines index the second label.
  ASSERT_EQ(d.labels().size(), 2u);
  EXPECT_EQ(d.labels()[1].label->as_str(), "Conditional starts here");
  // Spans are half-open offsets: in `x as A extends B ? C D` the `?` is at 17, so the label covers
  // that one character.
  EXPECT_EQ(d.labels()[1].span, Span(17, 18));
  const Parsed readonly_parsed = parse("x as readonly string", typescript());
  const NuvDiagnostic& readonly = readonly_parsed.only_error();
  // The label covers the word `readonly`, offsets 5 to 13, and not the operand that breaks the
  // rule.
  EXPECT_EQ(readonly.labels()[0].span, Span(5, 13));
}

// The order rule looks past rest elements: in `[A?, ...B[], C]` the rest element between does not
// make the required `C` acceptable. For labelled elements a misplaced `?` or `...` gets its own
// message, which says where the mark belongs.
TEST(TypesTest, TupleErrors) {
  expect_messages({
      {"x as [a?: string, b: number]", {"A required element cannot follow an optional element."}},
      {"x as [A?, B]", {"A required element cannot follow an optional element."}},
      {"x as [A?, ...B[], C]", {"A required element cannot follow an optional element."}},
      {"x as [...a?: T]", {"A tuple member cannot be both optional and rest."}},
      {"x as [a: string?]",
       {"A labeled tuple element is declared as optional with a question mark after the name "
        "and before the colon, rather than after the type."}},
      {"x as [a: ...T]",
       {"A labeled tuple element is declared as rest with a '...' before the name, rather than "
        "before the type."}},
      {"x as [a b]", {"Expected `,` or `]` but found `Identifier`"}},
      {"x as [a,", {"Expected `]` but found `EOF`"}},
  });
  // The second label points at the most recent optional element.
  const std::string_view source = "x as [a?, b?, c]";
  const Parsed p = parse(source, typescript());
  const NuvDiagnostic& d = p.only_error();
  ASSERT_EQ(d.labels().size(), 2u);
  // The first label is the required element that breaks the order. With `a?` and `b?` both before
  // `c`, a parser that remembered the first optional element would point the second label at `a?`.
  EXPECT_EQ(d.labels()[0].span.source_text(source), "c");
  EXPECT_EQ(d.labels()[1].span.source_text(source), "b?");
  // A labelled element that is optional after the type is an optional
  // element of the type.
  const Parsed optional = parse("x as [a: string?]", typescript());
  // This source reports an error, as its row above shows, yet the tree is still built and can be
  // dumped. The optional mark ends up inside the label's type rather than on the label.
  EXPECT_EQ(dump(optional.result.program->body[0]
                     .as_expression_statement()
                     ->expression.as_ts_as_expression()
                     ->type_annotation),
            "(tuple (a: (? string)))");
}

// The doubled backslash puts a Unicode escape into the parsed source. An escaped spelling of
// `with` is refused with the same message as the wrong name `foo`. The last row shows that a comma
// after the specifier commits to an options object, so it cannot be a trailing comma.
TEST(TypesTest, ImportTypeErrors) {
  expect_messages({
      {"x as import(a)", {"String literal expected."}},
      {"x as import('a', { foo: {} })", {"Expected 'with' in import type options"}},
      {"x as import('a', { w\\u0069th: {} })", {"Expected 'with' in import type options"}},
      {"x as import('a', { with: { ...x } })",
       {"Spread elements are not allowed in import type options."}},
      {"x as import('a', { with: { [k]: v } })",
       {"Import attributes keys must be identifier or string literal."}},
      {"x as import('a', )", {"Expected `{` but found `)`"}},
  });
}

// `boolean` and `this` as index parameter types get the message listing the allowed types, while a
// literal type such as `'a'` gets the one that suggests a mapped type. A `static` before a line
// break is still a modifier and is reported, unlike `readonly`, which then names a member. The
// `this` parameter of a getter gives its own message alone, without the one about formal
// parameters.
TEST(TypesTest, MemberErrors) {
  expect_messages({
      {"x as { [a: string, b: string]: T }", {"An index signature must have exactly one parameter."}},
      {"x as { [k?: string]: T }", {"An index signature parameter cannot have a question mark."}},
      {"x as { [k: boolean]: T }",
       {"An index signature parameter type must be 'string', 'number', 'symbol', or a template "
        "literal type."}},
      {"x as { [k: this]: T }",
       {"An index signature parameter type must be 'string', 'number', 'symbol', or a template "
        "literal type."}},
      {"x as { [k: 'a']: T }",
       {"An index signature parameter type cannot be a literal type or generic type. Consider "
        "using a mapped object type instead."}},
      {"x as { [k: string] }", {"An index signature must have a type annotation."}},
      {"x as { [k: string,]: T }", {"Index signature declarations may not have a trailing comma."}},
      {"x as { [k: string b: string]: T }", {"Expected `,` or `]` but found `Identifier`"}},
      {"x as { []: T }", {"Unexpected token"}},
      {"x as { set x(v): T }", {"A 'set' accessor cannot have a return type annotation."}},
      {"x as { set x(...v) }", {"A 'set' accessor cannot have rest parameter."}},
      {"x as { set x(v?) }", {"A 'set' accessor cannot have an optional parameter."}},
      {"x as { set x() }", {"A 'set' accessor must have exactly one parameter."}},
      {"x as { set x(a, b) }", {"A 'set' accessor must have exactly one parameter."}},
      {"x as { get x(a) }", {"A 'get' accessor must not have any formal parameters."}},
      {"x as { get x(this: A) }", {"'get' and 'set' accessors cannot declare 'this' parameters."}},
      {"x as { readonly x(): void }",
       {"'readonly' modifier can only appear on a property declaration or index signature."}},
      {"x as { public x: T }", {"'public' modifier cannot appear on a type member."}},
      {"x as { static [k: string]: T }", {"'static' modifier cannot appear on an index signature."}},
      {"x as { static\n x: T }", {"'static' modifier cannot appear on a type member."}},
      {"x as { new (this: A): B }", {"A constructor cannot have a `this` parameter."}},
      {"x as { a: T b: U }",
       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"x as { a: T", {"Expected `}` but found `EOF`"}},
  });
  const Parsed count_parsed = parse("x as { set x() }", typescript());
  const NuvDiagnostic& count = count_parsed.only_error();
  // `help()` is optional, so comparing with a filled optional also fails when the diagnostic has
  // no help text.
  EXPECT_EQ(count.help(), std::optional<std::string_view>("Add a parameter here"));
  const Parsed member_parsed = parse("x as { public x: T }", typescript());
  const NuvDiagnostic& member = member_parsed.only_error();
  // The help names the modifier that the place allows: `readonly` for a type member here, `const`
  // for a function's type parameter in the `TypeParameters` test.
  EXPECT_EQ(member.help(), std::optional<std::string_view>("Only 'readonly' modifier is allowed here."));
  const Parsed comma_parsed = parse("x as { [k: string,]: T }", typescript());
  const NuvDiagnostic& comma = comma_parsed.only_error();
  EXPECT_EQ(comma.help(), std::optional<std::string_view>("Remove the trailing comma here"));
  // In `x as { [k: string,]: T }` the opening bracket is at 7 and `string` ends at 17, so the
  // label covers the comma alone.
  EXPECT_EQ(comma.labels()[0].span, Span(17, 18));
  const Parsed index_count_parsed = parse("x as { [a: string, b: string]: T }", typescript());
  const NuvDiagnostic& index_count = index_count_parsed.only_error();
  // With two parameters the label covers the whole bracketed part, from `[` at 7 up to and
  // including `]` at 28.
  EXPECT_EQ(index_count.labels()[0].span, Span(7, 29));
}

// `in` and `out` are accepted or refused by the owner of the list: interfaces and type aliases
// take them, while functions, function types and methods report them. A reserved name such as
// `string` is refused in declarations, in function types and after `infer` alike.
TEST(TypesTest, TypeParameters) {
  expect_messages({
      {"function f<in T>() {}",
       {"'in' modifier can only appear on a type parameter of a class, interface or type alias."}},
      {"function f<public T>() {}", {"'public' modifier cannot be used on a type parameter."}},
      {"function f<string>() {}", {"Type parameter name cannot be 'string'"}},
      {"x as <never>() => void", {"Type parameter name cannot be 'never'"}},
      {"function f<>() {}", {"Type parameter list cannot be empty."}},
      {"function f<T U>() {}", {"Expected `,` or `>` but found `Identifier`"}},
      {"x as T extends infer any ? 1 : 2", {"Type parameter name cannot be 'any'"}},
      {"interface I<string> {}", {"Type parameter name cannot be 'string'"}},
      {"x as <in T>() => T",
       {"'in' modifier can only appear on a type parameter of a class, interface or type alias."}},
      {"x as { m<out T>(): T }",
       {"'out' modifier can only appear on a type parameter of a class, interface or type alias."}},
      {"interface I<in T, out U, in out V> {}", {}},
      {"type A<in T> = T;", {}},
  });
  const Parsed reserved_parsed = parse("function f<string>() {}", typescript());
  const NuvDiagnostic& reserved = reserved_parsed.only_error();
  // The code carries the number that TypeScript gives to a reserved type parameter name.
  EXPECT_EQ(reserved.code(), std::optional<std::string>("TS(2368)"));
  const Parsed modifier_parsed = parse("function f<public T>() {}", typescript());
  const NuvDiagnostic& modifier = modifier_parsed.only_error();
  EXPECT_EQ(modifier.help(), std::optional<std::string_view>("Only 'const' modifier is allowed here."));

  // A type parameter keeps its modifiers, constraint and default.
  const Parsed p = parse("function f<const T extends U = V, W>(a: T): W {}", typescript());
  EXPECT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const ast::Function& f = *p.result.program->body[0].as_function_declaration();
  // Both assertions guard the accesses below: the pointer may be null for a function without type
  // parameters, and `params[1]` needs two entries.
  ASSERT_NE(f.type_parameters, nullptr);
  ASSERT_EQ(f.type_parameters->params.len(), 2u);
  const ast::TSTypeParameter& t = f.type_parameters->params[0];
  // `const_` and `default_` have an underscore because the plain words are C++ keywords; `in`
  // needs none.
  EXPECT_TRUE(t.const_);
  EXPECT_FALSE(t.in);
  EXPECT_EQ(dump(t.constraint), "U");
  EXPECT_EQ(dump(t.default_), "V");
  // The parameter's span starts at its `const` modifier (11) and ends after its default `V` (32).
  // The list's span adds the angle brackets and `W`, giving 10 to 36.
  EXPECT_EQ(t.span, Span(11, 32));
  EXPECT_EQ(f.type_parameters->span, Span(10, 36));
  EXPECT_TRUE(f.type_parameters->params[1].constraint.is_none());
  // The outer `type_annotation` is the node that includes the colon, the inner one the type
  // itself, hence the repeated name.
  EXPECT_EQ(dump(f.params->items[0].type_annotation->type_annotation), "T");
  // A return type's span starts at its colon: `: W` is 42 to 45.
  EXPECT_EQ(f.return_type->span, Span(42, 45));
  EXPECT_EQ(dump(f.return_type->type_annotation), "W");

  // In a JavaScript file there are no type parameters.
  expect_messages({{"function f<T>() {}", {"Expected `(` but found `<`"}}}, module());
}

// `asserts` is a predicate only when `this` or a parameter name follows. Before the function
// body's `{` it is a reference to a type called `asserts`, as the sixth row shows.
TEST(TypesTest, PredicatesOnFunctions) {
  const struct {
    std::string_view source;
    std::string_view return_type;
  } cases[] = {
      {"function f(x): x is string {}", "(is x string)"},
      {"function f(x): asserts x {}", "(asserts x)"},
      {"function f(x): asserts x is T {}", "(asserts x T)"},
      {"function f(): this is T {}", "(is this T)"},
      {"function f(): asserts this is T {}", "(asserts this T)"},
      {"function f(): asserts {}", "asserts"},
      {"function f(): A extends B ? C : D {}", "(conditional A B C D)"},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.source, typescript());
    // Unlike the shared helpers, a failing row ends the whole test here, because the following
    // lines dereference the function declaration.
    ASSERT_TRUE(p.result.errors.empty())
        << c.source << ": " << ::testing::PrintToString(p.messages());
    const ast::Function& f = *p.result.program->body[0].as_function_declaration();
    EXPECT_EQ(dump(f.return_type->type_annotation), c.return_type) << c.source;
  }
  // The predicate's annotation has the type's own span.
  const Parsed p = parse("function f(x): x is string {}", typescript());
  const ast::TSTypePredicate& predicate = *p.result.program->body[0]
                                               .as_function_declaration()
                                               ->return_type->type_annotation.as_ts_type_predicate();
  // In `function f(x): x is string {}` the predicate runs from `x` at 15 to the end of `string` at
  // 26. The annotation inside it starts at `string` (20) because no colon precedes that type,
  // unlike the annotation of a return type or a parameter.
  EXPECT_EQ(predicate.span, Span(15, 26));
  EXPECT_EQ(predicate.type_annotation->span, Span(20, 26));
}

// `f<T>` is tried as type arguments and kept depending on the token after `>`. `(` and a template
// keep it, as do a line break and operators that can only be binary, such as `==`. A token that
// can begin an expression on the same line, such as `+`, `[` or `this`, turns the brackets into
// comparisons. `>>` may close two lists, as in `a<b<c>>(d)`, and `<<` may open a list and a
// generic function type, but `a < b >> c` stays a shift.
TEST(TypesTest, TypeArgumentsInExpressions) {
  expect_trees({
      {"f<T>(x)", "(call f (<> T) x)"},
      {"a < b > c", "(> (< a b) c)"},
      {"a < b >= c", "(>= (< a b) c)"},
      {"f<T>\n(x)", "(call f (<> T) x)"},
      {"f<T>;", "(instantiate f (<> T))"},
      {"f<T>\nx", "(instantiate f (<> T)); x"},
      {"f<T> + 1", "(> (< f T) (+ 1))"},
      {"f<T> - 1", "(> (< f T) (- 1))"},
      {"f<T> as X", "(as (instantiate f (<> T)) X)"},
      {"f<T> satisfies X", "(satisfies (instantiate f (<> T)) X)"},
      {"a<b<c>>(d)", "(call a (<> (b c)) d)"},
      {"a < b >> c", "(< a (>> b c))"},
      {"a < b >>> c", "(< a (>>> b c))"},
      {"f<T>`x`", "(tagged f (<> T) (template \"x\"))"},
      {"new A<T>()", "(new A (<> T))"},
      {"new A<T>", "(new A (<> T))"},
      {"a?.b<T>()", "(chain (call (?. a b) (<> T)))"},
      // An optional call takes its type arguments after the `?.`.
      {"a?.<T>()", "(chain (call?. a (<> T)))"},
      {"a.b?.<T, U>(x)", "(chain (call?. (. a b) (<> T U) x))"},
      {"a?.<T>()?.<U>()", "(chain (call?. (call?. a (<> T)) (<> U)))"},
      {"a?.<T>().b", "(chain (. (call?. a (<> T)) b))"},
      {"f<T>(x)<U>(y)", "(call (call f (<> T) x) (<> U) y)"},
      {"f<T> == g", "(== (instantiate f (<> T)) g)"},
      {"f<T> || g", "(|| (instantiate f (<> T)) g)"},
      {"a < b > (c)", "(call a (<> b) c)"},
      {"a < b > [c]", "(> (< a b) (array c))"},
      {"a<<T>(x: T) => T>(f)", "(call a (<> (fn (<> T) (params (: x T)) T)) f)"},
      {"f < T > this", "(> (< f T) this)"},
      {"f<T> && g", "(&& (instantiate f (<> T)) g)"},
  });
  // For `f<T>.x` and `f<>()` the brackets are still taken as type arguments and the misuse is
  // reported, instead of falling back to comparisons. After `?.` there is no comparison to fall
  // back to, so `a?.<T>;` must go on with a call.
  expect_messages({
      {"f<T>.x", {"An instantiation expression cannot be followed by a property access."}},
      {"f<>()", {"Type argument list cannot be empty."}},
      {"a?.<T>;", {"Expected `(` but found `;`"}},
      // A failed attempt leaves nothing behind.
      {"a < b", {}},
  });
  // The attempt to read `(b` as a type fails too, and its error must not be kept. Comparing with
  // the messages for `(b` alone shows that just the error of the final, expression reading is
  // left. Messages hold no offsets, so the four characters before it do not matter.
  EXPECT_EQ(parse("a < (b", typescript()).messages(), parse("(b", typescript()).messages());
  EXPECT_EQ(parse("a < [b", typescript()).messages(), parse("[b", typescript()).messages());
  // In a JavaScript file `<` stays an operator.
  expect_trees({{"f<T>(x)", "(> (< f T) (paren x))"}}, module());
  // Without parenthesized nodes a parenthesized instantiation still is the
  // callee, tag or constructor, not type arguments of the call.
  expect_shapes_as(typescript(),
                   {
                       {"(f<T>)(x)", "(call (instantiate f (<> T)) x)"},
                       {"(f)<T>(x)", "(call f (<> T) x)"},
                       {"(f<T>)`x`", "(tagged (instantiate f (<> T)) (template \"x\"))"},
                       {"new (A<T>)()", "(new (instantiate A (<> T)))"},
                       {"new (A)<T>()", "(new A (<> T))"},
                   },
                   without_parens());
}

// The dump of an arrow function leaves out type parameters, annotations and return type, so these
// rows prove only that an arrow was recognized, not that its types were kept. In `x ? (a: T): U =>
// a : b` the colon after `)` starts a return type and the last one separates the branches. In `x
// as A | B as C` the `|` belongs to the type.
TEST(TypesTest, ExpressionsWithTypes) {
  expect_trees({
      {"x as T", "(as x T)"},
      {"x satisfies T", "(satisfies x T)"},
      {"<T>x", "(<> T x)"},
      {"<Array<T>>x", "(<> (Array T) x)"},
      {"x as A | B as C", "(as (as x (| A B)) C)"},
      {"x as any as T[]", "(as (as x any) (array T))"},
      {"(a: T): U => a", "(=> (params a) a)"},
      {"<T>(x: T) => x", "(=> (params x) x)"},
      {"async <T>(x: T): Promise<T> => x", "(async=> (params x) x)"},
      {"(a): a is string => true", "(=> (params a) true)"},
      {"x ? (a: T): U => a : b", "(? x (=> (params a) a) b)"},
      // After a type, `<=` and `<<=` are operators, not type arguments.
      {"x = a as b <= c;", "(= x (<= (as a b) c))"},
      {"a satisfies b <= c", "(<= (satisfies a b) c)"},
      {"a as typeof b <= c", "(<= (as a (typeof b)) c)"},
      {"a as b.C<D> <= e", "(<= (as a (b.C D)) e)"},
      {"x as A<<T>() => T>", "(as x (A (fn (<> T) (params) T)))"},
      // Parenthesized, an assertion is an assignment target.
      {"(a as any) = 1; (a satisfies T) += 1; (<T>a) = 1",
       "(= (as a any) 1); (+= (satisfies a T) 1); (= (<> T a) 1)"},
      {"a! = 1", "(= (! a) 1)"},
  });
  // Unparenthesized it is not.
  expect_messages({
      {"foo as any = 10;", {"Cannot assign to this expression"}},
      {"<string>foo = \"100\";", {"Cannot assign to this expression"}},
      {"a satisfies T = 1", {"Cannot assign to this expression"}},
      {"a as b <<= c", {"Cannot assign to this expression"}},
      {"x = a as any ||= b", {"Cannot assign to this expression"}},
  });
  // The arrow keeps its types.
  const Parsed p = parse("<T,>(a: T): T[] => [a]", typescript());
  // The source begins with `<`, which could also start a `<T>x` assertion; reading the arrow node
  // directly confirms the choice and gives access to the types missing from the dump.
  const ast::ArrowFunctionExpression& arrow =
      *p.result.program->body[0].as_expression_statement()->expression.as_arrow_function_expression();
  ASSERT_NE(arrow.type_parameters, nullptr);
  // The trailing comma in `<T,>` does not add a second, empty parameter.
  EXPECT_EQ(arrow.type_parameters->params.len(), 1u);
  EXPECT_EQ(dump(arrow.params->items[0].type_annotation->type_annotation), "T");
  EXPECT_EQ(dump(arrow.return_type->type_annotation), "(array T)");
  // As with functions, the span includes the colon: `: T[]` is 10 to 15.
  EXPECT_EQ(arrow.return_type->span, Span(10, 15));
}

// A lone plain parameter is what gets reported. A trailing comma, a constraint or a second
// parameter is each enough to avoid the message.
TEST(TypesTest, ArrowTypeParametersInModuleExtensions) {
  // Starting from `typescript()` and changing just the extension makes the extension the one
  // difference from the last check.
  SourceType mts = typescript();
  mts.extension = FileExtension::Mts;
  expect_messages({{"<T>(x) => x", {"This syntax is reserved in files with the .mts or .cts "
                                        "extension. Add a trailing comma or explicit constraint."}},
                   {"<T,>(x) => x", {}},
                   {"<T extends U>(x) => x", {}},
                   {"<T, U>(x) => x", {}}},
                  mts);
  // The same source under the default type has no error, which shows that the message above comes
  // from the extension and not from the syntax itself.
  expect_messages({{"<T>(x) => x", {}}});
}

TEST(TypesTest, TypeArgumentsOnlyInTypeScript) {
  // `x as T` is read in JavaScript and reported.
  expect_messages({{"x as T", {"Type assertion expressions can only be used in TypeScript files."}}},
                  module());
  // Inside a type, `<B>` is read as type arguments even in JavaScript, whereas after an expression
  // it stays a pair of comparisons. The tree is checked directly because `expect_trees` would fail
  // on the reported assertion.
  const Parsed p = parse("x as A<B>", module());
  EXPECT_EQ(p.tree(), "(as x (A B))");
}

// Shapes whose every level is read twice (a trial, then the reading chosen
// after it): each trial is decided once per position, so as many levels as
// the nesting budget allows (64 in an optimized build) parse at once instead
// of doubling the work per level.
TEST(TypesTest, NestedTrialsAreDecidedOnce) {
  const struct {
    const char* name;
    // A source is `prefix`, then `open` once per level, `middle`, `close` once per level, and
    // `suffix`. With two levels the first shape gives `x as ([a = x as ([a = x as T]) => T]) =>
    // T`.
    std::string prefix, open, middle, close, suffix;
    // Most shapes parse without errors. The last one reads its type arguments to the end, but a
    // name follows on the same line, so the brackets become comparisons and the `=>` has no place.
    // It must be reported once, not once per level.
    Messages messages;
  } shapes[] = {
      // The function-type lookahead parses the pattern with its default.
      {"array pattern defaults", "x as ", "([a = x as ", "T", "]) => T", "", {}},
      {"object pattern defaults", "x as ", "({a = x as ", "T", "}) => T", "", {}},
      // Each constraint attempt is rewound at `?`.
      {"infer constraints", "x as T extends (", "infer A extends (", "T", ") ? 1 : 2",
       ") ? 1 : 2", {}},
      // Each type-argument attempt fails after parsing everything inside.
      {"type arguments", "y = ", "a < (b = c < (", "1", ")) > d", "", {}},
      {"type arguments after a call", "y = ", "f<(a = ", "f<T>(x)", ") => T> b", "",
       {"Expected `,` or `)` but found `=>`"}},
  };
  // Retrying each level would take 2^64 steps.
  const uint32_t levels = 64;
  for (const auto& shape : shapes) {
    std::string text = shape.prefix;
    // Opening and closing parts are repeated equally often, so the text stays balanced; changing
    // one count without the other would test error handling instead of nesting.
    for (uint32_t i = 0; i < levels; ++i) text += shape.open;
    text += shape.middle;
    for (uint32_t i = 0; i < levels; ++i) text += shape.close;
    text += shape.suffix;
    // No time is measured. If the work doubled per level again, the test would show it by not
    // finishing rather than by a wrong message.
    EXPECT_EQ(parse(text, typescript()).messages(), shape.messages) << shape.name;
  }
  // The decided trials give the readings a fresh parse gives.
  expect_types({
      {"T extends (infer A extends (infer B extends (T) ? 1 : 2) ? 1 : 2) ? 1 : 2",
       "(conditional T (paren (conditional (infer A) (paren (conditional (infer B) (paren T) 1 "
       "2)) 1 2)) 1 2)"},
      {"([a = x as ([b = x as T]) => T]) => T",
       "(fn (params (array-pattern (default a (as x (fn (params (array-pattern (default b (as x "
       "T)))) T))))) T)"},
  });
  // The outer `a < (…) > d` and the inner `c < (1)` are both tried as type arguments and given up,
  // so the tree must hold comparisons at both levels, with nothing left over from the trials.
  expect_trees({{"y = a < (b = c < (1)) > d", "(= y (> (< a (paren (= b (< c (paren 1))))) d))"}});
}

TEST(TypesTest, Spans) {
  const std::string_view source = "x as | A<B>[] | ((c: D) => E)";
  const Parsed p = parse(source, typescript());
  // The parse must succeed before `body[0]` and the chain of node casts below are read.
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const ast::TSType type =
      p.result.program->body[0].as_expression_statement()->expression.as_ts_as_expression()->type_annotation;
  // The union's span starts at its leading `|`, although that operator has no member before it.
  EXPECT_EQ(type.span().source_text(source), "| A<B>[] | ((c: D) => E)");
  const ast::TSUnionType& union_type = *type.as_ts_union_type();
  // The member's own span leaves out the leading `|` but includes the postfix `[]`.
  EXPECT_EQ(union_type.types[0].span().source_text(source), "A<B>[]");
  const ast::TSParenthesizedType& paren = *union_type.types[1].as_ts_parenthesized_type();
  // The parenthesized type covers its parentheses, and the function type inside starts at its own
  // parameter list, so the two spans differ by one character at either end.
  EXPECT_EQ(paren.span.source_text(source), "((c: D) => E)");
  const ast::TSFunctionType& fn = *paren.type_annotation.as_ts_function_type();
  EXPECT_EQ(fn.span.source_text(source), "(c: D) => E");
  // For a function type the return annotation starts at `=>`, where a function declaration's
  // starts at the colon. Code that cuts the type out of the source must use the inner type's span.
  EXPECT_EQ(fn.return_type->span.source_text(source), "=> E");
  EXPECT_EQ(fn.params->items[0].type_annotation->span.source_text(source), ": D");
  const ast::TSTypeReference& reference =
      *union_type.types[0].as_ts_array_type()->element_type.as_ts_type_reference();
  // The argument list's span includes both angle brackets, like the span of a type parameter list.
  EXPECT_EQ(reference.type_arguments->span.source_text(source), "<B>");
}

}  // namespace
}  // namespace nuv::parser::testing
