// TypeScript types: parentheses by position, the spaces after keywords,
// every type form, type parameters and the TypeScript expression wrappers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_codegen/testing/print_cases.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT
using K = TSTypeKind;
using Op = TSTypeOperatorOperator;

// A type printed as the annotation of `let x`.
struct TypeCase {
  // Becomes the failure message, with " (minified)" appended for the second check, so a name
  // should be unique within its table for a failure to point at one case.
  const char* name;
  // Runs with the builder that also makes the surrounding program, so the type and the declaration
  // that holds it come from the same TreeBuilder.
  std::function<TSType(TreeBuilder&)> build;
  // Leaves out the `let x: ` in front and the semicolon and newline behind, which run_type_cases
  // adds before comparing.
  const char* normal;    // the type's text
  // Same rule as for the normal text, but the wrapper added around it is `let x:` and `;`, with no
  // space and no newline.
  const char* minified;  // null: not checked
};

// Builds one tree per case and prints it twice, first with default options and then minified. For
// the text `A[][]` the expected outputs are `let x: A[][];` plus a newline, and `let x:A[][];`.
// Because the annotation sits between a colon and a semicolon, nothing around the type can force
// parentheses or spaces; what shows up comes from the type itself.
void run_type_cases(const std::vector<TypeCase>& cases) {
  for (const TypeCase& c : cases) {
    // A fresh builder per case keeps the nodes of one case out of the next.
    TreeBuilder t;
    const Program program = t.program({t.typed_let("x", c.build(t))});
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all the
    // failing cases of a table.
    EXPECT_EQ(TreeBuilder::print(program), std::string("let x: ") + c.normal + ";\n") << c.name;
    // The guard is needed before the concatenation: adding a null char pointer to a std::string is
    // undefined behavior.
    if (c.minified != nullptr) {
      EXPECT_EQ(TreeBuilder::print(program, minified()), std::string("let x:") + c.minified + ";")
          << c.name << " (minified)";
    }
  }
}

// Gives `() => void`. Its right end is open: a `[]` or `|` printed straight after it would be read
// as part of the return type, which makes it a good probe for missing parentheses.
TSType fn_void(TreeBuilder& t) { return t.fn_t(t.names({}), t.kw(K::TSVoidKeyword)); }

TEST(TsTypeTest, NestedTypesGetParenthesesOnlyWhereNeeded) {
  run_type_cases({
      {"union element",
       [](TreeBuilder& t) {
         // The postfix `[]` binds tighter than `|`, so a bare `A | B[]` would mean A or an array
         // of B.
         return t.array_t(t.union_({t.ref("A"), t.ref("B")}));
       },
       "(A | B)[]", "(A|B)[]"},
      {"type operator element",
       [](TreeBuilder& t) { return t.array_t(t.type_op(Op::Keyof, t.ref("T"))); }, "(keyof T)[]",
       "(keyof T)[]"},
      {"function element", [](TreeBuilder& t) { return t.array_t(fn_void(t)); }, "(() => void)[]",
       "(()=>void)[]"},
      {"array of arrays", [](TreeBuilder& t) { return t.array_t(t.array_t(t.ref("A"))); }, "A[][]",
       "A[][]"},
      {"union in a union, two members",
       [](TreeBuilder& t) {
         // The parentheses stay although a flat `A | B | C` would describe the same set of types:
         // the printer keeps the nesting of the tree.
         return t.union_({t.union_({t.ref("A"), t.ref("B")}), t.ref("C")});
       },
       "(A | B) | C", "(A|B)|C"},
      {"union in a union, one member",
       [](TreeBuilder& t) {
         // With a single member there is no `|` to group, so the inner union prints as plain `A`.
         // Together with the two-member case this pins the member count as the deciding factor.
         return t.union_({t.union_({t.ref("A")}), t.ref("C")});
       },
       "A | C", "A|C"},
      {"union in an intersection",
       [](TreeBuilder& t) {
         // `&` binds tighter than `|`, so without the parentheses the text would read as `A | (B &
         // C)`.
         return t.inter({t.union_({t.ref("A"), t.ref("B")}), t.ref("C")});
       },
       "(A | B) & C", "(A|B)&C"},
      {"intersection in a union",
       [](TreeBuilder& t) {
         // The reverse nesting needs no parentheses, because `A & B` already groups first inside a
         // union.
         return t.union_({t.inter({t.ref("A"), t.ref("B")}), t.ref("C")});
       },
       "A & B | C", "A&B|C"},
      {"intersection in an intersection",
       [](TreeBuilder& t) {
         // As with a union in a union, the grouping is kept even though it does not change the
         // meaning.
         return t.inter({t.inter({t.ref("A"), t.ref("B")}), t.ref("C")});
       },
       "(A & B) & C", nullptr},
      {"function and conditional members of a union",
       [](TreeBuilder& t) {
         // The function's return type and the conditional's false branch would both swallow a
         // following `| ...` if printed bare. The `infer` member is wrapped as well, even though
         // it stands last here.
         return t.union_({fn_void(t), t.cond_t(t.ref("A"), t.ref("B"), t.ref("C"), t.ref("D")),
                          t.infer_t("U")});
       },
       "(() => void) | (A extends B ? C : D) | (infer U)",
       "(()=>void)|(A extends B?C:D)|(infer U)"},
      {"operand of a type operator",
       [](TreeBuilder& t) {
         // A bare `keyof A | B` would read as `(keyof A) | B`. When minified, the opening
         // parenthesis already separates the keyword from its operand, so the space goes.
         return t.type_op(Op::Keyof, t.union_({t.ref("A"), t.ref("B")}));
       },
       "keyof (A | B)", "keyof(A|B)"},
      {"constructor operand",
       [](TreeBuilder& t) { return t.type_op(Op::Keyof, t.ctor_t(t.names({}), t.ref("T"))); },
       "keyof (new () => T)", "keyof(new()=>T)"},
      {"operator on an operator",
       [](TreeBuilder& t) { return t.type_op(Op::Keyof, t.query_t(t.tname("x"))); },
       "keyof typeof x", "keyof typeof x"},
      {"readonly before punctuation",
       [](TreeBuilder& t) { return t.type_op(Op::Readonly, t.tuple_t({t.elem(t.ref("A"))})); },
       "readonly [A]", "readonly[A]"},
      {"readonly before a word",
       [](TreeBuilder& t) { return t.type_op(Op::Readonly, t.array_t(t.kw(K::TSStringKeyword))); },
       "readonly string[]", "readonly string[]"},
      {"check type is a function",
       [](TreeBuilder& t) { return t.cond_t(fn_void(t), t.ref("B"), t.ref("C"), t.ref("D")); },
       "(() => void) extends B ? C : D", "(()=>void)extends B?C:D"},
      {"extends type is conditional",
       [](TreeBuilder& t) {
         // The nested conditional sits in the extends position, where its own `?` and `:` would be
         // mistaken for those of the outer type. Compare the next case, where a conditional in the
         // false branch stays bare.
         return t.cond_t(t.ref("A"), t.cond_t(t.ref("B"), t.ref("C"), t.ref("D"), t.ref("E")),
                         t.ref("F"), t.ref("G"));
       },
       "A extends (B extends C ? D : E) ? F : G", "A extends(B extends C?D:E)?F:G"},
      {"branches print bare",
       [](TreeBuilder& t) {
         // Arguments are check type, extends type, true branch, false branch. The function type is
         // bare after `extends` here, although it is wrapped as a check type. The false branch
         // comes last, so a conditional there simply chains to the right.
         return t.cond_t(t.ref("A"), fn_void(t), t.union_({t.ref("C"), t.ref("D")}),
                         t.cond_t(t.ref("E"), t.ref("F"), t.ref("G"), t.ref("H")));
       },
       "A extends () => void ? C | D : E extends F ? G : H",
       "A extends()=>void?C|D:E extends F?G:H"},
      {"indexed access object",
       [](TreeBuilder& t) {
         // The object of an indexed access follows the same rule as an array element: `A | B["k"]`
         // would index B alone.
         TSIndexedAccessType a;
         a.object_type = t.union_({t.ref("A"), t.ref("B")});
         a.index_type = t.str_t("k");
         return TSType::from_ts_indexed_access_type(t.node(a));
       },
       "(A | B)[\"k\"]", nullptr},
      {"optional tuple element",
       [](TreeBuilder& t) {
         // The `?` is a postfix mark, so without parentheses it would attach to B and not to the
         // whole union.
         return t.tuple_t({t.opt_elem(t.union_({t.ref("A"), t.ref("B")}))});
       },
       "[(A | B)?]", "[(A|B)?]"},
      // Bare, `A?` would read back as an optional element, named or not.
      {"tuple elements of a one-member union of a postfix nullable type",
       [](TreeBuilder& t) {
         // Wraps a postfix nullable type in a union of one member. Such a union normally prints as
         // its bare member, which in a tuple would leave a trailing `?` on the element; the
         // leading `&` in the expected text keeps the `?` inside the type.
         const auto nullable = [&t](std::string_view name) {
           JSDocNullableType postfix;
           postfix.type_annotation = t.ref(name);
           postfix.postfix = true;
           return t.union_({TSType::from_jsdoc_nullable_type(t.node(postfix))});
         };
         // Covers a plain element, then a named one, where the mark goes after the colon as in `b:
         // &B?`. The last element is a control: an ordinary reference gets no `&`.
         return t.tuple_t({t.elem(nullable("A")), t.elem(t.named_t("b", t.elem(nullable("B")))),
                           t.elem(t.ref("C"))});
       },
       "[&A?, b: &B?, C]", "[&A?,b:&B?,C]"},
      {"a parenthesized type keeps its own parentheses",
       [](TreeBuilder& t) { return t.paren_t(t.ref("A")); }, "(A)", "(A)"},
  });
}

TEST(TsTypeTest, ConditionalTypesUnderMinify) {
  run_type_cases({
      {"tuple after extends",
       [](TreeBuilder& t) {
         // `extends` needs a space before a word but not before `[`, so minified output has
         // `extends[infer U]`. The space inside `infer U` has to stay, since both sides are words.
         return t.cond_t(t.ref("T"), t.tuple_t({t.elem(t.infer_t("U"))}), t.ref("U"),
                         t.kw(K::TSNeverKeyword));
       },
       "T extends [infer U] ? U : never", "T extends[infer U]?U:never"},
      {"keyword and literals",
       [](TreeBuilder& t) {
         // num_t takes the value and its source text. The space after `extends` remains because
         // `string` is a word, while `?` and `:` close up to the digits.
         return t.cond_t(t.ref("T"), t.kw(K::TSStringKeyword), t.num_t(1, "1"), t.num_t(0, "0"));
       },
       "T extends string ? 1 : 0", "T extends string?1:0"},
      {"infer with a constraint",
       [](TreeBuilder& t) {
         // The first `extends` belongs to the conditional and the second to the constraint of U.
         // In this position the `infer` type is printed without parentheses, unlike as a union
         // member.
         return t.cond_t(t.ref("T"), t.infer_t("U", t.kw(K::TSStringKeyword)), t.ref("U"),
                         t.kw(K::TSNeverKeyword));
       },
       "T extends infer U extends string ? U : never", "T extends infer U extends string?U:never"},
      // "??" would be one token.
      {"question marks stay apart",
       [](TreeBuilder& t) {
         // Three question marks meet here, in this order: the postfix mark of B, the conditional's
         // own, and the prefix mark of C. Minified output keeps the spaces between them, though
         // elsewhere it writes `B?C:D` with none.
         JSDocNullableType postfix;
         postfix.type_annotation = t.ref("B");
         postfix.postfix = true;
         JSDocNullableType prefix;
         prefix.type_annotation = t.ref("C");
         return t.cond_t(t.ref("A"), TSType::from_jsdoc_nullable_type(t.node(postfix)),
                         TSType::from_jsdoc_nullable_type(t.node(prefix)), t.ref("D"));
       },
       "A extends B? ? ?C : D", "A extends B? ? ?C:D"},
  });
}

TEST(TsTypeTest, TypeForms) {
  run_type_cases({
      {"keywords",
       [](TreeBuilder& t) {
         // The `this` type goes through the same kw helper as the real keywords, so it is listed
         // among them.
         return t.union_(
             {t.kw(K::TSAnyKeyword), t.kw(K::TSBigIntKeyword), t.kw(K::TSBooleanKeyword),
              t.kw(K::TSIntrinsicKeyword), t.kw(K::TSNeverKeyword), t.kw(K::TSNullKeyword),
              t.kw(K::TSNumberKeyword), t.kw(K::TSObjectKeyword), t.kw(K::TSStringKeyword),
              t.kw(K::TSSymbolKeyword), t.kw(K::TSThisType), t.kw(K::TSUndefinedKeyword),
              t.kw(K::TSUnknownKeyword), t.kw(K::TSVoidKeyword)});
       },
       "any | bigint | boolean | intrinsic | never | null | number | object | string | symbol | "
       "this | undefined | unknown | void",
       nullptr},
      {"mapped type with every part",
       [](TreeBuilder& t) {
         // Arguments are the key name, the constraint after `in`, the value type and the optional
         // name type after `as`. The value `T[K]` is built in a lambda called on the spot, so that
         // its node can be filled in within the argument list.
         TSType m = t.mapped_t(
             "K", t.type_op(Op::Keyof, t.ref("T")),
             [&] {
               TSIndexedAccessType a;
               a.object_type = t.ref("T");
               a.index_type = t.ref("K");
               return TSType::from_ts_indexed_access_type(t.node(a));
             }(),
             t.ref("Uppercase", {t.ref("K")}));
         // The modifiers are set on the finished node. True prints the bare word `readonly`, while
         // Minus on the optional side prints `-?`; the two are independent of each other.
         m.as_ts_mapped_type()->readonly = TSMappedTypeModifierOperator::True;
         m.as_ts_mapped_type()->optional = TSMappedTypeModifierOperator::Minus;
         return m;
       },
       "{ readonly [K in keyof T as Uppercase<K>]-?: T[K] }",
       "{readonly[K in keyof T as Uppercase<K>]-?:T[K]}"},
      {"mapped type signs",
       [](TreeBuilder& t) {
         TSType m = t.mapped_t("K", t.ref("T"), t.ref("U"));
         // Minus and Plus put their sign in front of the word or mark they modify, giving
         // `-readonly` and `+?`. An explicit plus is printed and not shortened to a bare `?`.
         m.as_ts_mapped_type()->readonly = TSMappedTypeModifierOperator::Minus;
         m.as_ts_mapped_type()->optional = TSMappedTypeModifierOperator::Plus;
         return m;
       },
       "{ -readonly [K in T]+?: U }", "{-readonly[K in T]+?:U}"},
      {"mapped type without a value",
       [](TreeBuilder& t) { return t.mapped_t("K", t.ref("T"), TSType::none()); }, "{ [K in T] }",
       "{[K in T]}"},
      {"template literal type",
       [](TreeBuilder& t) {
         // There is one more text piece than there are types: `a`, then string, `-`, then T, then
         // an empty piece. The last piece is needed even when empty, because the text must end
         // after the final type.
         return t.template_t({"a", "-", ""}, {t.kw(K::TSStringKeyword), t.ref("T")});
       },
       "`a${string}-${T}`", "`a${string}-${T}`"},
      {"tuple with named, optional and rest members",
       [](TreeBuilder& t) {
         // Each named member is itself wrapped as a tuple element. The `true` on b marks it
         // optional, which prints on the name as `b?:` and not after the type; the rest dots
         // likewise go before the name c.
         return t.tuple_t(
             {t.elem(t.named_t("a", t.elem(t.kw(K::TSStringKeyword)))),
              t.elem(t.named_t("b", t.elem(t.kw(K::TSNumberKeyword)), true)),
              t.rest_elem(t.named_t("c", t.elem(t.array_t(t.kw(K::TSBooleanKeyword)))))});
       },
       "[a: string, b?: number, ...c: boolean[]]", "[a:string,b?:number,...c:boolean[]]"},
      {"type query of a qualified name with arguments",
       [](TreeBuilder& t) {
         // Qualified names nest to the left, so `a.b.c` is `a.b` qualified by c. The type
         // arguments belong to the query and print once, after the full name.
         TSType q = t.query_t(t.qualified(t.qualified(t.tname("a"), "b"), "c"));
         q.as_ts_type_query()->type_arguments = t.type_args({t.ref("T")});
         return q;
       },
       "typeof a.b.c<T>", "typeof a.b.c<T>"},
      {"typeof an import type",
       [](TreeBuilder& t) {
         // The query takes the import type directly as its name, so `typeof` is followed by
         // `import(...)` and not by an identifier.
         TSTypeQuery q;
         q.expr_name = TSTypeQueryExprName::from_ts_import_type(t.import_t("m"));
         return TSType::from_ts_type_query(t.node(q));
       },
       "typeof import(\"m\")", "typeof import(\"m\")"},
      {"import type with options, qualifier and arguments",
       [](TreeBuilder& t) {
         TSImportType* i = t.import_t("m");
         // The options are an ordinary object expression, not a type, and print on one line with
         // inner spaces, whereas a type literal puts its members on separate lines.
         i->options = t.object({t.prop("with", t.object({t.prop("type", t.str("json"))}))})
                          .as_object_expression();
         IdentifierName a;
         a.name = t.name("A");
         // The left side is a qualifier in its own right and could be nested further, while the
         // right side is a plain name. Here that gives `A.B`, with the type arguments following
         // the complete qualifier.
         TSImportTypeQualifiedName q;
         q.left = TSImportTypeQualifier::from_identifier(t.node(a));
         q.right.name = t.name("B");
         i->qualifier = TSImportTypeQualifier::from_qualified_name(t.node(q));
         i->type_arguments = t.type_args({t.ref("C")});
         return TSType::from_ts_import_type(i);
       },
       "import(\"m\", { with: { type: \"json\" } }).A.B<C>", nullptr},
      {"type literal members",
       [](TreeBuilder& t) {
         // The optional flag is set after the signature is built and prints between key and
         // parameter list, as `b?()`. Members of a type literal end in a semicolon, and the last
         // one keeps it when minified.
         TSSignature b = t.method_sig(t.key("b"), t.names({}), t.kw(K::TSVoidKeyword));
         b.as_method_signature()->optional = true;
         return t.type_lit({t.prop_sig(t.key("a"), t.kw(K::TSStringKeyword)), b});
       },
       "{\n\ta: string;\n\tb?(): void;\n}", "{a:string;b?():void;}"},
      {"every signature kind",
       [](TreeBuilder& t) {
         // A string key stays quoted and gets no brackets, because brackets come from the computed
         // flag and not from the kind of key expression.
         TSSignature ro = t.prop_sig(t.key_expr(t.str("k")), t.ref("A"));
         ro.as_property_signature()->readonly = true;
         // The trailing `true` makes the property optional, and the computed flag adds the
         // brackets; both together give `[k]?`.
         TSSignature computed = t.prop_sig(t.key_expr(t.id("k")), t.ref("B"), true);
         computed.as_property_signature()->computed = true;
         // A call signature has no key, so the member starts directly with its type parameters:
         // `<T>(x): T`.
         TSCallSignatureDeclaration call;
         call.params = t.names({"x"});
         call.type_parameters = t.tparams({t.tparam("T")});
         call.return_type = t.annotation(t.ref("T"));
         // Prints as `new (): C`. The minified text keeps the space after `new` here, while a
         // constructor type closes it up to `new()=>T`.
         TSConstructSignatureDeclaration construct;
         construct.params = t.names({});
         construct.return_type = t.annotation(t.ref("C"));
         TSSignature getter =
             t.method_sig(t.key("g"), t.names({}), t.ref("G"), TSMethodSignatureKind::Get);
         // An empty type means no return annotation, so the setter prints as `set g(v)` with no
         // colon. Getter and setter share the key g and still come out as two members.
         TSSignature setter =
             t.method_sig(t.key("g"), t.names({"v"}), TSType::none(), TSMethodSignatureKind::Set);
         // There are two annotations to keep apart: the one on the parameter prints inside the
         // brackets and the signature's own prints after them, as in `[i: number]: V`.
         TSIndexSignature index;
         index.parameter.name = t.name("i");
         index.parameter.type_annotation = t.annotation(t.kw(K::TSNumberKeyword));
         index.type_annotation = t.annotation(t.ref("V"));
         return t.type_lit({ro, computed,
                            TSSignature::from_call_signature_declaration(t.node(call)),
                            TSSignature::from_construct_signature_declaration(t.node(construct)),
                            getter, setter, TSSignature::from_index_signature(t.node(index))});
       },
       "{\n\treadonly \"k\": A;\n\t[k]?: B;\n\t<T>(x): T;\n\tnew (): C;\n\tget g(): G;\n"
       "\tset g(v);\n\t[i: number]: V;\n}",
       "{readonly \"k\":A;[k]?:B;<T>(x):T;new ():C;get g():G;set g(v);[i:number]:V;}"},
      {"a number key keeps its source text",
       [](TreeBuilder& t) {
         // The literal has the value 16, but its raw text is replaced by `0x10`. The raw text
         // wins, and minifying does not shorten it to `16`.
         Expression key = t.num(16);
         key.as_numeric_literal()->raw = t.atom("0x10");
         return t.type_lit({t.prop_sig(t.key_expr(key), t.ref("A"))});
       },
       "{\n\t0x10: A;\n}", "{0x10:A;}"},
      {"empty type literal", [](TreeBuilder& t) { return t.type_lit({}); }, "{}", "{}"},
      {"constructor types",
       [](TreeBuilder& t) {
         // Like a function type, a constructor type ends in an open return type, so both members
         // need parentheses inside the union.
         return t.union_({t.ctor_t(t.names({}), t.ref("T")),
                          t.ctor_t(t.names({"a"}), t.ref("T"), /*is_abstract=*/true)});
       },
       "(new () => T) | (abstract new (a) => T)", "(new()=>T)|(abstract new(a)=>T)"},
      {"function type with this and type parameters",
       [](TreeBuilder& t) {
         // The `this` parameter is kept in a field apart from the ordinary parameters. The printer
         // has to put it first and add the comma before `a`.
         TSType f = t.fn_t(t.names({"a"}), t.ref("T"), t.tparams({t.tparam("T")}));
         TSThisParameter self;
         self.type_annotation = t.annotation(t.ref("W"));
         f.as_ts_function_type()->this_param = t.node(self);
         return f;
       },
       "<T>(this: W, a) => T", "<T>(this:W,a)=>T"},
      {"literal types keep their source text",
       [](TreeBuilder& t) {
         // Number text such as `0x10` survives minifying, but quotes do not: the string `"s"`
         // turns into a template literal. The bigint is built from bare digits and the printer
         // adds the `n`. Negative one is a unary expression around 1, not a literal of its own.
         return t.union_(
             {t.num_t(16, "0x10"), t.str_t("s"),
              t.lit_t(TSLiteral::from_unary_expression(
                  t.unary(UnaryOperator::UnaryNegation, t.num(1)).as_unary_expression())),
              t.lit_t(TSLiteral::from_bigint_literal(t.bigint("5").as_bigint_literal())),
              t.lit_t(TSLiteral::from_boolean_literal(t.boolean(true).as_boolean_literal()))});
       },
       "0x10 | \"s\" | -1 | 5n | true", "0x10|`s`|-1|5n|true"},
      {"this type name and generic reference",
       [](TreeBuilder& t) {
         // Here `this` is the leftmost part of a type name, built from an expression node, which
         // is a different node from the `this` type used among the keywords.
         TSTypeName self = TSTypeName::from_this_expression(t.node(ThisExpression{}));
         return t.union_({t.ref(t.qualified(self, "x")),
                          t.ref("Map", {t.kw(K::TSStringKeyword), t.array_t(t.ref("T"))})});
       },
       "this.x | Map<string, T[]>", "this.x|Map<string,T[]>"},
      {"non-nullable forms",
       [](TreeBuilder& t) {
         // With the postfix flag set the mark follows the type, as `A!`; a node that leaves the
         // flag alone prints it in front, as `!B`. The last member shows that the JSDoc unknown
         // type is written as the word `unknown`.
         JSDocNonNullableType postfix;
         postfix.type_annotation = t.ref("A");
         postfix.postfix = true;
         JSDocNonNullableType prefix;
         prefix.type_annotation = t.ref("B");
         return t.union_({TSType::from_jsdoc_non_nullable_type(t.node(postfix)),
                          TSType::from_jsdoc_non_nullable_type(t.node(prefix)),
                          t.kw(K::JSDocUnknownType)});
       },
       "A! | !B | unknown", nullptr},
  });
}

TEST(TsTypeTest, PredicatesAsReturnTypes) {
  // Returns a function `f(x)` whose return type is the predicate. The flags choose between
  // `asserts` or not and `this` or x as the subject; an empty type leaves out the ` is ...` part,
  // as in `asserts this`.
  auto predicate = [](TreeBuilder& t, bool asserts, bool this_name, TSType type) {
    TSTypePredicate pr;
    pr.asserts = asserts;
    if (this_name) {
      pr.parameter_name = TSTypePredicateName::from_this(t.node(TSThisType{}));
    } else {
      IdentifierName x;
      x.name = t.name("x");
      pr.parameter_name = TSTypePredicateName::from_identifier(t.node(x));
    }
    // Wrapping an empty type in an annotation is avoided, so the node itself shows that there is
    // no `is` clause.
    if (type.is_some()) pr.type_annotation = t.annotation(type);
    Statement f = t.function_decl("f", t.names({"x"}), {});
    f.as_function_declaration()->return_type =
        t.annotation(TSType::from_ts_type_predicate(t.node(pr)));
    return f;
  };
  run_print_cases({
      {"predicates",
       [&](TreeBuilder& t) {
         // The three calls cover a full assertion, an assertion without a type and a plain
         // predicate on `this`. Minified, the declarations follow one another with no separator,
         // because each ends in a closing brace.
         return t.program({predicate(t, true, false, t.kw(K::TSStringKeyword)),
                           predicate(t, true, true, TSType::none()),
                           predicate(t, false, true, t.ref("T"))});
       },
       "function f(x): asserts x is string {}\nfunction f(x): asserts this {}\n"
       "function f(x): this is T {}\n",
       "function f(x):asserts x is string{}function f(x):asserts this{}function f(x):this is T{}"},
  });
}

TEST(TsTypeTest, TypeParameterLists) {
  run_print_cases({
      {"two parameters go one per line",
       [](TreeBuilder& t) {
         Statement f = t.function_decl("f", t.names({}), {});
         // A list of two is broken over several lines in normal output, while a list of one stays
         // inline, as the alias cases that follow show. Minified output ignores the difference.
         f.as_function_declaration()->type_parameters = t.tparams({t.tparam("T"), t.tparam("U")});
         return t.program({f});
       },
       "function f<\n\tT,\n\tU\n>() {}\n", "function f<T,U>(){}"},
      {"modifiers, constraint and default",
       [](TreeBuilder& t) {
         // The arguments after the name are the constraint and the default. Both are optional, and
         // the printed order is fixed: modifiers, name, `extends`, then `=`.
         TSTypeParameter a = t.tparam("T", t.type_lit({}), t.ref("D"));
         a.const_ = true;
         // With both variance flags set the words print as `in out`, in that order. These spaces
         // survive minifying because they separate words.
         TSTypeParameter b = t.tparam("U", t.kw(K::TSStringKeyword));
         b.in = true;
         b.out = true;
         return t.program({t.type_alias("A", t.ref("T"), t.tparams({a})),
                           t.type_alias("B", t.ref("U"), t.tparams({b}))});
       },
       "type A<const T extends {} = D> = T;\ntype B<in out U extends string> = U;\n",
       "type A<const T extends{}=D>=T;type B<in out U extends string>=U;"},
  });
}

// `<T>(x) => x` would read as an element in JSX and is reserved in .mts and
// .cts files: the output dialect, not the program's source type, decides.
TEST(TsTypeTest, LoneTypeParameterFollowsTheOutputDialect) {
  struct Case {
    const char* name;
    OutputDialect dialect;
    const char* normal;
    const char* minified;
  };
  // Either JSX or the module extension is enough to add the trailing comma, while the TypeScript
  // flag makes no difference. The comma also stays in minified output, so it cannot be treated as
  // removable whitespace or style.
  const Case cases[] = {
      {"JavaScript", {}, "<T>(x) => x;\n", "<T>(x)=>x;"},
      {"TypeScript", {.typescript = true}, "<T>(x) => x;\n", "<T>(x)=>x;"},
      {"JSX", {.jsx = true}, "<T,>(x) => x;\n", "<T,>(x)=>x;"},
      {"TypeScript with JSX", {.typescript = true, .jsx = true}, "<T,>(x) => x;\n", "<T,>(x)=>x;"},
      {".mts", {.typescript = true, .module_extension = true}, "<T,>(x) => x;\n", "<T,>(x)=>x;"},
  };
  for (const Case& c : cases) {
    TreeBuilder t;
    Expression arrow = t.arrow(t.names({"x"}), t.id("x"));
    arrow.as_arrow_function_expression()->type_parameters = t.tparams({t.tparam("T")});
    // A source type that says the opposite, which the printer must not read.
    Program program = t.program({t.expr_stmt(arrow)});
    // In the first case the dialect asks for neither JSX nor a module extension, so the program is
    // marked Jsx and Mts. A printer that looked there would write `<T,>` and fail the expected
    // `<T>(x) => x;`.
    program.source_type.variant = c.dialect.jsx ? LanguageVariant::Standard : LanguageVariant::Jsx;
    program.source_type.extension =
        c.dialect.module_extension ? FileExtension::Ts : FileExtension::Mts;
    CodegenOptions options;
    options.dialect = c.dialect;
    EXPECT_EQ(TreeBuilder::print(program, options), c.normal) << c.name;
    // Set only after the first print, because the same options object serves both checks.
    options.minify = true;
    EXPECT_EQ(TreeBuilder::print(program, options), c.minified) << c.name << " (minified)";
  }
}

// Covers `as`, `satisfies`, `<T>x`, `x!` and `f<T>` as operands of other expressions. The cases
// have no names and are compared without a message, so a failure is recognized by its printed
// text.
TEST(TsTypeTest, ExpressionWrappers) {
  // Declared before the table because the table's initializers already build their nodes with it.
  // All cases share this one builder, unlike in the tables that use a callback.
  TreeBuilder t;
  struct Case {
    Expression e;
    const char* normal;
    const char* minified;
  };
  // Inputs with and without an explicit paren node give the same result where both appear, so the
  // parentheses come from precedence and not from the source. An example is `(a as b) < c` next to
  // `(a as b) <= c`. The expected texts have no semicolon, since bare expressions are printed.
  const Case cases[] = {
      {t.as_(t.id("x"), t.kw(K::TSStringKeyword)), "x as string", "x as string"},
      {t.as_(t.id("x"), t.tuple_t({t.elem(t.ref("A"))})), "x as [A]", "x as[A]"},
      {t.as_(t.id("x"), t.array_t(t.union_({t.ref("A"), t.ref("B")}))), "x as (A | B)[]",
       "x as(A|B)[]"},
      {t.as_(t.id("x"), t.array_t(t.ref("A"))), "x as A[]", "x as A[]"},
      {t.as_(t.id("x"), fn_void(t)), "x as () => void", "x as()=>void"},
      {t.as_(t.id("x"), t.union_({t.str_t("a"), t.ref("B")})), "x as \"a\" | B", "x as`a`|B"},
      {t.satisfies(t.id("x"), t.type_lit({})), "x satisfies {}", "x satisfies{}"},
      {t.satisfies(t.id("x"), t.ref("T")), "x satisfies T", "x satisfies T"},
      // Wrappers bind like relational operators.
      {t.bin(BinaryOperator::Addition, t.as_(t.id("a"), t.ref("T")), t.id("b")), "(a as T) + b",
       "(a as T)+b"},
      {t.member(t.non_null(t.call(t.id("f"))), "x"), "f()!.x", "f()!.x"},
      // A type would go on with `|`, `&` or `<`: `a as b | c` is `a as (b | c)`.
      {t.bin(BinaryOperator::BitwiseOr, t.as_(t.id("a"), t.ref("b")), t.id("c")), "(a as b) | c",
       "(a as b)|c"},
      {t.bin(BinaryOperator::BitwiseAnd, t.as_(t.id("a"), t.ref("b")), t.id("c")), "(a as b) & c",
       "(a as b)&c"},
      {t.bin(BinaryOperator::LessThan, t.as_(t.id("a"), t.ref("b")), t.id("c")), "(a as b) < c",
       "(a as b)<c"},
      {t.bin(BinaryOperator::LessThan, t.satisfies(t.id("a"), t.ref("b")), t.id("c")),
       "(a satisfies b) < c", "(a satisfies b)<c"},
      {t.bin(BinaryOperator::LessEqual, t.paren(t.as_(t.id("a"), t.ref("b"))), t.id("c")),
       "(a as b) <= c", "(a as b)<=c"},
      {t.bin(BinaryOperator::ShiftLeft, t.paren(t.as_(t.id("a"), t.ref("b"))), t.id("c")),
       "(a as b) << c", "(a as b)<<c"},
      // ... also where the type ends a longer operand.
      {t.bin(BinaryOperator::BitwiseOr,
             t.bin(BinaryOperator::Equality, t.id("x"), t.as_(t.id("a"), t.ref("b"))), t.id("c")),
       "(x == a as b) | c", "(x==a as b)|c"},
      {t.bin(BinaryOperator::BitwiseAnd,
             t.paren(t.bin(BinaryOperator::BitwiseXor, t.id("x"),
                           t.paren(t.satisfies(t.id("a"), t.ref("b"))))),
             t.id("c")),
       "(x ^ a satisfies b) & c", "(x^a satisfies b)&c"},
      {t.bin(BinaryOperator::BitwiseOr,
             t.bin(BinaryOperator::Addition, t.id("x"), t.as_(t.id("a"), t.ref("b"))), t.id("c")),
       "x + (a as b) | c", "x+(a as b)|c"},
      {t.bin(BinaryOperator::GreaterThan, t.as_(t.id("a"), t.ref("b")), t.id("c")), "a as b > c",
       "a as b>c"},
      // After type arguments an operator makes the `<` a comparison.
      {t.bin(BinaryOperator::GreaterThan, t.instantiation(t.id("a"), {t.ref("b")}), t.id("c")),
       "(a<b>) > c", "(a<b>)>c"},
      {t.bin(BinaryOperator::LessThan, t.paren(t.instantiation(t.id("f"), {t.ref("T")})), t.num(1)),
       "(f<T>) < 1", "(f<T>)<1"},
      {t.bin(
           BinaryOperator::Addition,
           t.bin(BinaryOperator::Subtraction, t.id("x"), t.instantiation(t.id("f"), {t.ref("T")})),
           t.num(1)),
       "(x - f<T>) + 1", "(x-f<T> )+1"},
      // `yield` and `await` before `as` read as the operators.
      {t.as_(t.id("yield"), t.kw(K::TSAnyKeyword)), "(yield) as any", "(yield)as any"},
      {t.satisfies(t.paren(t.id("await")), t.ref("T")), "(await) satisfies T",
       "(await)satisfies T"},
      {t.satisfies(
           [&] {
             // The operand starting with `await` is hidden inside a prefix assertion. The
             // parentheses go around the whole left side, giving `(<any>await)`, and not around
             // the identifier alone.
             TSTypeAssertion a;
             a.type_annotation = t.kw(K::TSAnyKeyword);
             a.expression = t.id("await");
             return Expression::from_ts_type_assertion(t.node(a));
           }(),
           t.ref("T")),
       "(<any>await) satisfies T", "(<any>await)satisfies T"},
      {t.as_(t.update(UpdateOperator::Increment, true, t.id("yield")), t.ref("T")),
       "(++yield) as T", "(++yield)as T"},
      {t.as_(t.unary(UnaryOperator::LogicalNot, t.id("yields")), t.ref("T")), "!yields as T",
       "!yields as T"},
      // A `?` after a type is read as part of it.
      {t.cond(t.bin(BinaryOperator::BitwiseAnd, t.id("b"), t.satisfies(t.id("c"), fn_void(t))),
              t.id("x"), t.id("y")),
       "(b & c satisfies () => void) ? x : y", "(b&c satisfies()=>void)?x:y"},
      {t.cond(t.as_(t.id("a"), t.ref("T")), t.id("x"), t.id("y")), "(a as T) ? x : y",
       "(a as T)?x:y"},
      // Type arguments follow a member-level operand.
      {t.instantiation(t.update(UpdateOperator::Decrement, false, t.id("a")), {t.ref("T")}),
       "(a--)<T>", "(a--)<T> "},
      {t.instantiation(t.instantiation(t.id("f"), {t.ref("T")}), {t.ref("U")}), "(f<T>)<U>",
       "(f<T>)<U> "},
      {t.call(t.instantiation(t.id("f"), {t.ref("T")})), "(f<T>)()", "(f<T>)()"},
      {t.tagged(t.instantiation(t.id("f"), {t.ref("T")}), {"x"}), "(f<T>)`x`", "(f<T>)`x`"},
      {t.new_(t.instantiation(t.id("C"), {t.ref("T")})), "new (C<T>)()", "new(C<T>)"},
      // Without `()` the type arguments of `new` would read as comparisons.
      {[&] {
         // Minified output normally drops the empty argument list, as `new(C<T>)` shows. Here the
         // type arguments belong to the `new` expression itself, so the `()` must survive in front
         // of `-x`.
         Expression e = t.new_(t.id("C"));
         e.as_new_expression()->type_arguments = t.type_args({t.ref("T")});
         return t.bin(BinaryOperator::Subtraction, e, t.id("x"));
       }(),
       "new C<T>() - x", "new C<T>()-x"},
      // A union first in a union is parenthesized: no space after `as`.
      {t.as_(t.id("x"), t.union_({t.union_({t.ref("A"), t.ref("B")}), t.ref("C")})),
       "x as (A | B) | C", "x as(A|B)|C"},
      {[&] {
         TSTypeAssertion a;
         a.type_annotation = t.ref("T");
         a.expression = t.id("x");
         return Expression::from_ts_type_assertion(t.node(a));
       }(),
       "<T>x", "<T>x"},
      {[&] {
         // A type that begins with a parenthesis gets a space after the opening `<`, and minified
         // output keeps it. The reference type in the previous case gets none.
         TSTypeAssertion a;
         a.type_annotation = fn_void(t);
         a.expression = t.id("x");
         return Expression::from_ts_type_assertion(t.node(a));
       }(),
       "< () => void>x", "< ()=>void>x"},
      {[&] {
         // The minified text ends in a space after `>`, even with nothing following it. That space
         // is part of the exact comparison, so do not trim it from the expected string.
         TSInstantiationExpression i;
         i.expression = t.id("a");
         i.type_arguments = t.type_args({t.ref("T"), t.kw(K::TSStringKeyword)});
         return Expression::from_ts_instantiation_expression(t.node(i));
       }(),
       "a<T, string>", "a<T,string> "},
  };
  for (const Case& c : cases) {
    // Both prints use the same node, so the first one must leave the tree as it was for the second
    // to match.
    EXPECT_EQ(t.print_expression(c.e), c.normal);
    EXPECT_EQ(t.print_expression(c.e, minified()), c.minified);
  }
}

TEST(TsTypeTest, AnnotationsOnDeclarationsAndClassMembers) {
  run_print_cases({
      {"definite assignment and optional parameter",
       [](TreeBuilder& t) {
         // The definite flag prints as `!` between the name and the colon. It sits on the
         // declarator, as does the annotation.
         VariableDeclarator d = t.declarator(t.bid("a"));
         d.definite = true;
         d.type_annotation = t.annotation(t.kw(K::TSNumberKeyword));
         // The optional mark of a parameter likewise goes on the name, so the result is `b?:
         // string`.
         FormalParameter p = t.param(t.bid("b"));
         p.optional = true;
         p.type_annotation = t.annotation(t.kw(K::TSStringKeyword));
         return t.program(
             {t.var(VariableDeclarationKind::Let, {d}), t.function_decl("f", t.params({p}), {})});
       },
       "let a!: number;\nfunction f(b?: string) {}\n", "let a!:number;function f(b?:string){}"},
      {"abstract class members, parameter properties and accessibility",
       [](TreeBuilder& t) {
         ClassElement field = t.field(t.key("x"));
         // A reference into the node behind the field handle, so the changes made through it are
         // still there when the handle is put into the class.
         PropertyDefinition& x = *field.as_property_definition();
         // For a member, being abstract is part of the node type, while the class uses a plain
         // flag. The printed order `protected abstract readonly` is fixed and does not follow the
         // order in which the fields are set.
         x.type = PropertyDefinitionType::TSAbstractPropertyDefinition;
         x.accessibility = TSAccessibility::Protected;
         x.readonly = true;
         x.type_annotation = t.annotation(t.kw(K::TSNumberKeyword));
         ClassElement method =
             t.class_method(t.key("m"), MethodDefinitionKind::Method, false, false);
         method.as_method_definition()->type = MethodDefinitionType::TSAbstractMethodDefinition;
         // The return type belongs to the function held as the method's value and not to the
         // method definition. Being abstract, the method prints a semicolon in place of a body.
         method.as_method_definition()->value->return_type = t.annotation(t.kw(K::TSVoidKeyword));
         ClassElement definite = t.field(t.key("y"));
         definite.as_property_definition()->definite = true;
         definite.as_property_definition()->type_annotation = t.annotation(t.ref("T"));
         // An accessibility on a constructor parameter makes it a parameter property, printed as
         // `public z`. It has no annotation, so no colon follows.
         FormalParameter p = t.param(t.bid("z"));
         p.accessibility = TSAccessibility::Public;
         ClassElement ctor =
             t.class_method(t.key("constructor"), MethodDefinitionKind::Constructor);
         ctor.as_method_definition()->value->params = t.params({p});
         // Members print in the order given here. The mix puts abstract members, which end in a
         // semicolon, next to a constructor with a body, which does not.
         Class* c = t.class_node("A", {field, method, definite, ctor});
         c->abstract = true;
         c->type_parameters = t.tparams({t.tparam("T")});
         // The interface is given as a type name with its own type arguments, separate from the
         // type parameters of the class. In minified output the `>` that closes the class's list
         // makes the space before `implements` unnecessary.
         TSClassImplements impl;
         impl.expression = t.tname("I");
         impl.type_arguments = t.type_args({t.ref("T")});
         c->implements = t.vec<TSClassImplements>({impl});
         return t.program({t.class_decl(c)});
       },
       "abstract class A<T> implements I<T> {\n\tprotected abstract readonly x: number;\n"
       "\tabstract m(): void;\n\ty!: T;\n\tconstructor(public z) {}\n}\n",
       "abstract class A<T>implements I<T>{protected abstract readonly x:number;abstract m():void;"
       "y!:T;constructor(public z){}}"},
  });
}

}  // namespace
}  // namespace nuv::codegen
