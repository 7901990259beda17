// TypeScript declarations: type aliases, interfaces, enums, namespaces,
// modules and `global`.
#include <gtest/gtest.h>

#include "nuv_codegen/testing/print_cases.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT
using K = TSTypeKind;

// Each case gives a label, a function that builds the tree, the expected readable text and the
// expected minified text.
TEST(TsDeclarationTest, TypeAliases) {
  run_print_cases({
      // A reference named `intrinsic` would read back as the keyword type.
      {"intrinsic reference",
       [](TreeBuilder& t) { return t.program({t.type_alias("A", t.ref("intrinsic"))}); },
       "type A = (intrinsic);\n", "type A=(intrinsic);"},
      {"intrinsic reference leading a union",
       [](TreeBuilder& t) {
         // The reference sits two levels down, so the check has to pass through the union's first
         // member and then the array's element to find it.
         return t.program(
             {t.type_alias("A", t.union_({t.array_t(t.ref("intrinsic")), t.ref("B")}))});
       },
       "type A = (intrinsic[] | B);\n", "type A=(intrinsic[]|B);"},
      {"intrinsic keyword, generic or qualified intrinsic stay bare",
       [](TreeBuilder& t) {
         // Each alias misses the rule for a different reason: `A` is the keyword type itself, `B`
         // has type arguments, `C` is a qualified name, and in `D` the reference is not the
         // leading member.
         return t.program({t.type_alias("A", t.kw(K::TSIntrinsicKeyword)),
                           t.type_alias("B", t.ref("intrinsic", {t.ref("T")})),
                           t.type_alias("C", t.ref(t.qualified(t.tname("intrinsic"), "x"))),
                           t.type_alias("D", t.union_({t.ref("B"), t.ref("intrinsic")}))});
       },
       "type A = intrinsic;\ntype B = intrinsic<T>;\ntype C = intrinsic.x;\n"
       "type D = B | intrinsic;\n",
       nullptr},
      {"declare and export",
       [](TreeBuilder& t) {
         // The flag is set through the statement after building, and the same statement then goes
         // into the program, so the printer sees the change.
         Statement a = t.type_alias("A", t.ref("T"), t.tparams({t.tparam("T")}));
         a.as_ts_type_alias_declaration()->declare = true;
         return t.program({a, t.export_(t.type_alias("B", t.kw(K::TSStringKeyword)))});
       },
       "declare type A<T> = T;\nexport type B = string;\n",
       "declare type A<T>=T;export type B=string;"},
  });
}

TEST(TsDeclarationTest, Interfaces) {
  run_print_cases({
      {"heritage",
       [](TreeBuilder& t) {
         // The type parameters and heritage are assigned on the node itself. The minified text
         // shows that no blank is needed between `>` and `extends`.
         TSInterfaceDeclaration* i = t.interface_node("A", {});
         i->type_parameters = t.tparams({t.tparam("T")});
         TSInterfaceHeritage b;
         b.expression = t.tname("B");
         b.type_arguments = t.type_args({t.ref("T")});
         TSInterfaceHeritage c;
         // This heritage entry has a dotted name and no type arguments, so it takes the other path
         // on both counts compared with the first entry.
         c.expression = t.qualified(t.tname("N"), "C");
         i->extends = t.vec<TSInterfaceHeritage>({b, c});
         return t.program({Statement::from_ts_interface_declaration(i)});
       },
       "interface A<T> extends B<T>, N.C {}\n", "interface A<T>extends B<T>,N.C{}"},
      {"members end with semicolons",
       [](TreeBuilder& t) {
         // Both members keep their semicolon in minified output, including the last one before the
         // brace. The statement after the interface shows that the brace itself is not followed by
         // one.
         TSInterfaceDeclaration* i = t.interface_node(
             "I", {t.prop_sig(t.key("a"), t.kw(K::TSNumberKeyword)),
                   t.method_sig(t.key("m"), t.names({"x"}), t.kw(K::TSVoidKeyword))});
         i->declare = true;
         return t.program({Statement::from_ts_interface_declaration(i), t.expr_stmt(t.id("x"))});
       },
       "declare interface I {\n\ta: number;\n\tm(x): void;\n}\nx;\n",
       "declare interface I{a:number;m(x):void;}x;"},
      {"exported interface without heritage",
       [](TreeBuilder& t) {
         // The property has no type annotation, so it prints as the bare key and its terminator.
         return t.program({t.export_(Statement::from_ts_interface_declaration(
             t.interface_node("I", {t.prop_sig(t.key("a"))})))});
       },
       "export interface I {\n\ta;\n}\n", "export interface I{a;}"},
  });
}

TEST(TsDeclarationTest, Enums) {
  run_print_cases({
      {"declare const enum",
       [](TreeBuilder& t) {
         // One member with an initializer and one without show that the comma depends on position,
         // not on the value. The flags are set in the reverse of the order in which they print.
         Statement e = t.enum_("E", {t.enum_member("A", t.num(1)), t.enum_member("B")});
         e.as_ts_enum_declaration()->const_ = true;
         e.as_ts_enum_declaration()->declare = true;
         return t.program({e});
       },
       "declare const enum E {\n\tA = 1,\n\tB\n}\n", "declare const enum E{A=1,B}"},
      {"empty enum", [](TreeBuilder& t) { return t.program({t.enum_("E", {})}); }, "enum E {}\n",
       "enum E{}"},
      {"member names",
       [](TreeBuilder& t) {
         // The three name forms that are not identifiers. Only the last has an initializer, which
         // checks that `= 2` follows the closing bracket.
         TSEnumMember quoted;
         quoted.id = TSEnumMemberName::from_string(t.str("a-b").as_string_literal());
         TSEnumMember computed;
         computed.id = TSEnumMemberName::from_computed_string(t.str("c").as_string_literal());
         TSEnumMember templated;
         templated.id =
             TSEnumMemberName::from_template_string(t.template_({"d"}).as_template_literal());
         templated.initializer = t.num(2);
         return t.program({t.enum_("E", {quoted, computed, templated})});
       },
       "enum E {\n\t\"a-b\",\n\t[\"c\"],\n\t[`d`] = 2\n}\n", "enum E{\"a-b\",[\"c\"],[`d`]=2}"},
      // A sequence initializer keeps its parentheses: its tail would read as
      // the next member.
      {"sequence initializer",
       [](TreeBuilder& t) {
         // Without the parentheses, `A = a, 2` would end the initializer at `a`.
         return t.program({t.enum_("E", {t.enum_member("A", t.seq({t.id("a"), t.num(2)}))})});
       },
       "enum E {\n\tA = (a, 2)\n}\n", "enum E{A=(a,2)}"},
      {"exported enum",
       [](TreeBuilder& t) {
         // The trailing expression statement proves that the export printer adds no semicolon
         // after the enum's brace.
         return t.program({t.export_(t.enum_("E", {t.enum_member("A")})), t.expr_stmt(t.id("x"))});
       },
       "export enum E {\n\tA\n}\nx;\n", "export enum E{A}x;"},
  });
}

TEST(TsDeclarationTest, ModulesNamespacesAndGlobal) {
  run_print_cases({
      {"dotted namespace",
       [](TreeBuilder& t) {
         // Three names make a chain of nested declarations, which has to come back as one header
         // with one empty block.
         return t.program({t.namespace_({"A", "B", "C"}, t.module_block({}))});
       },
       "namespace A.B.C {}\n", "namespace A.B.C{}"},
      {"module keyword kept",
       [](TreeBuilder& t) {
         // The kind is passed explicitly here to select the `module` keyword for a declaration
         // with an identifier name.
         return t.program(
             {t.namespace_({"A"}, t.module_block({}), TSModuleDeclarationKind::Module)});
       },
       "module A {}\n", "module A{}"},
      // The body owes no ";" after its closing brace.
      {"namespace body",
       [](TreeBuilder& t) {
         // In the minified text `let b` drops its semicolon before the brace, and the dropped
         // semicolon must not reappear in front of `x`.
         return t.program({t.namespace_({"N"}, t.module_block({t.let("a"), t.let("b")})),
                           t.expr_stmt(t.id("x"))});
       },
       "namespace N {\n\tlet a;\n\tlet b;\n}\nx;\n", "namespace N{let a;let b}x;"},
      {"declared module with and without body",
       [](TreeBuilder& t) {
         // The body stays unset, so this declaration takes the branch that writes its own
         // semicolon.
         TSModuleDeclaration bodiless;
         bodiless.id.value = t.atom("m");
         bodiless.declare = true;
         TSModuleDeclaration with_body;
         with_body.id.value = t.atom("n");
         with_body.declare = true;
         // An exported declaration inside the body checks that the block prints module-level
         // statements, again without a semicolon before the minified brace.
         with_body.body = t.module_block({t.export_(t.let("x"))});
         return t.program({Statement::from_ts_module_declaration(t.node(bodiless)),
                           Statement::from_ts_module_declaration(t.node(with_body)),
                           t.expr_stmt(t.id("y"))});
       },
       "declare module \"m\";\ndeclare module \"n\" {\n\texport let x;\n}\ny;\n",
       "declare module \"m\";declare module \"n\"{export let x}y;"},
      {"declare global",
       [](TreeBuilder& t) {
         TSGlobalDeclaration g;
         g.declare = true;
         // The block is a value inside the global node, not a pointer, so the built block is
         // copied in.
         g.body = *t.module_block({t.typed_let("x", t.kw(K::TSNumberKeyword))});
         // The kind is set on the declaration inside the copied block, to get the `var` that the
         // expected text contains.
         g.body.body[0].as_variable_declaration()->kind = VariableDeclarationKind::Var;
         return t.program({Statement::from_ts_global_declaration(t.node(g))});
       },
       "declare global {\n\tvar x: number;\n}\n", "declare global{var x:number}"},
      {"nested namespaces indent",
       [](TreeBuilder& t) {
         // Each level adds one tab, so the enum member ends up three deep. The closing braces step
         // back one level at a time.
         Statement inner =
             t.namespace_({"B"}, t.module_block({t.enum_("E", {t.enum_member("A")})}));
         return t.program({t.export_(t.namespace_({"A"}, t.module_block({t.export_(inner)})))});
       },
       "export namespace A {\n\texport namespace B {\n\t\tenum E {\n\t\t\tA\n\t\t}\n\t}\n}\n",
       "export namespace A{export namespace B{enum E{A}}}"},
  });
}

}  // namespace
}  // namespace nuv::codegen
