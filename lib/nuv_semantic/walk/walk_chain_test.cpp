// Left-nested chains (operators, members, calls, qualified names) are walked
// in loops: the same node order as a recursive walk, and no depth limit. The
// build's two instances (node tables, stack of open nodes) walk alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nuv_semantic/testing/parsed_program.h"

namespace nuv::semantic {
namespace {

using testing::build_source;
using testing::BuildOptions;
using testing::kModule;
using testing::kScript;
using testing::kTsScript;

// Lists kinds by node id, which is the order in which the walk entered the nodes. It needs a build
// that kept the node tables.
std::vector<std::string> node_kinds(const testing::ParsedProgram& program) {
  std::vector<std::string> kinds;
  const AstNodes& nodes = program.semantic().nodes;
  // Skip the Program and the expression statement.
  for (uint32_t i = 2; i < nodes.len(); ++i) {
    kinds.emplace_back(ast_kind_name(nodes.kind(NodeId::from_usize(i))));
  }
  return kinds;
}

// `source` must be one expression statement, since `node_kinds` drops exactly the first two rows
// before the comparison with `kinds`.
struct OrderCase {
  const char* source;
  SourceType type;
  std::vector<std::string> kinds;  // pre-order, after the expression statement
};

TEST(WalkChains, NodesAreNumberedInPreOrder) {
  // For `a.b(c) + d` the outermost operator is numbered first, then the call, the member, `a`,
  // `b`, `c` and `d`, although the loop has to reach `a` before it can finish the links above it.
  // In the tagged template both template elements precede `y`, because `template_literal` walks
  // all quasis before the expressions.
  const OrderCase cases[] = {
      {"a.b(c) + d;",
       kScript,
       {"BinaryExpression", "CallExpression", "StaticMemberExpression", "IdentifierReference",
        "IdentifierName", "IdentifierReference", "IdentifierReference"}},
      {"a && b || c[d];",
       kScript,
       {"LogicalExpression", "LogicalExpression", "IdentifierReference", "IdentifierReference",
        "ComputedMemberExpression", "IdentifierReference", "IdentifierReference"}},
      {"a?.b.c();",
       kScript,
       {"ChainExpression", "CallExpression", "StaticMemberExpression", "StaticMemberExpression",
        "IdentifierReference", "IdentifierName", "IdentifierName"}},
      {"t`x${y}`.z;",
       kScript,
       {"StaticMemberExpression", "TaggedTemplateExpression", "IdentifierReference",
        "TemplateLiteral", "TemplateElement", "TemplateElement", "IdentifierReference",
        "IdentifierName"}},
      {"f(a)(b);",
       kScript,
       {"CallExpression", "CallExpression", "IdentifierReference", "IdentifierReference",
        "IdentifierReference"}},
      {"(a + b) * c;",
       kScript,
       {"BinaryExpression", "ParenthesizedExpression", "BinaryExpression", "IdentifierReference",
        "IdentifierReference", "IdentifierReference"}},
      {"a!.b as T;",
       kTsScript,
       {"TSAsExpression", "StaticMemberExpression", "TSNonNullExpression", "IdentifierReference",
        "IdentifierName", "TSTypeReference", "IdentifierReference"}},
      {"x as A.B.C;",
       kTsScript,
       {"TSAsExpression", "IdentifierReference", "TSTypeReference", "TSQualifiedName",
        "TSQualifiedName", "IdentifierReference", "IdentifierName", "IdentifierName"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.source);
    auto program = build_source(c.source, c.type);
    EXPECT_EQ(node_kinds(*program), c.kinds);
    // Parents come first.
    const AstNodes& nodes = program->semantic().nodes;
    // Starts at 1 because the Program in row 0 has no parent. A parent with a higher id than its
    // child would mean that a link was numbered on the way back up.
    for (uint32_t i = 1; i < nodes.len(); ++i) {
      EXPECT_LT(nodes.parent_id(NodeId::from_usize(i)).index(), i);
    }
  }
}

TEST(WalkChains, AssignmentTargetsKeepTheirFlagsThroughChains) {
  // The write reaches `a` through the object side of every link. `identifier_reference` takes the
  // pending flags and resets them to None, so whatever is walked later, such as `e` and `i`, falls
  // back to a plain Read.
  auto program = build_source("a.b[c].d = e; f(g).h = i;", kScript);
  EXPECT_EQ(bits(program->reference_flags("a#0")),
            bits(ReferenceFlags::Read | ReferenceFlags::MemberWrite));
  // The index of a computed member is no part of the target, so `c` must not receive the member
  // write even though it stands inside the chain.
  EXPECT_EQ(bits(program->reference_flags("c#0")), bits(ReferenceFlags::Read));
  EXPECT_EQ(bits(program->reference_flags("e#0")), bits(ReferenceFlags::Read));
  // The first reference below the target takes the flags, as in the
  // recursive walk: here the callee.
  EXPECT_EQ(bits(program->reference_flags("f#0")),
            bits(ReferenceFlags::Read | ReferenceFlags::MemberWrite));
  // `f` has already used up the pending flags by the time the argument is walked.
  EXPECT_EQ(bits(program->reference_flags("g#0")), bits(ReferenceFlags::Read));
  EXPECT_EQ(bits(program->reference_flags("i#0")), bits(ReferenceFlags::Read));
}

TEST(WalkChains, DirectEvalInAChainIsStillSeen) {
  // The call to `eval` is the object of a member expression, so it is reached as a link of the
  // chain and not as an expression of its own.
  auto program = build_source("function f() { eval(x).y; }", kScript);
  const Scoping& scoping = program->scoping();
  // Requires the flag on the program's scope as well as on the function's, so marking only the
  // scope that holds the call would fail.
  for (uint32_t i = 0; i < scoping.scopes_len(); ++i) {
    EXPECT_TRUE(intersects(scoping.scope_flags(ScopeId::from_usize(i)), ScopeFlags::DirectEval));
  }
}

// A source is head, the repeated link, tail. The number of references it must produce is
// `fixed_references`, for those in head and tail, plus `references_per_link` times the number of
// links.
struct LongChain {
  const char* name;
  SourceType type;
  std::string head, link, tail;
  uint32_t references_per_link;
  uint32_t fixed_references;
};

// `out` already holds the head when the reserve runs, so its size counts towards the total and the
// appends need no further allocation.
std::string repeat(const LongChain& chain, int links) {
  std::string out = chain.head;
  out.reserve(out.size() + links * chain.link.size() + chain.tail.size());
  for (int i = 0; i < links; ++i) out += chain.link;
  out += chain.tail;
  return out;
}

TEST(WalkChains, HundredThousandLinkChainsAreAnalysedWhole) {
  constexpr int kLinks = 100000;
  // The sum must give 1 + 1 * 100000 = 100001 references. The mixed operators add two per link,
  // which makes 200001. The assignment target stays at 2, for `a` and `c`, because property names
  // are not references; nor are the right-hand names of a qualified type name, where only the
  // leftmost `A` counts.
  const LongChain chains[] = {
      {"sum", kScript, "a", "+a", ";", 1, 1},
      {"mixed operators", kScript, "a", "*a-a", ";", 2, 1},
      {"logical", kScript, "a", "&&a", ";", 1, 1},
      {"sequence", kScript, "a", ",a", ";", 1, 1},
      {"member", kScript, "a", ".b", ";", 0, 1},
      {"computed member", kScript, "a", "[a]", ";", 1, 1},
      {"calls", kScript, "f", "()", ";", 0, 1},
      {"method calls", kScript, "a", ".b(c)", ";", 1, 1},
      {"optional chain", kScript, "a?.b", ".c", ";", 0, 1},
      {"assignment target", kScript, "a", ".b", " = c;", 0, 2},
      {"non-null members", kTsScript, "a", "!.b", ";", 0, 1},
      {"as casts", kTsScript, "a", " as T", ";", 1, 1},
      {"qualified type name", kTsScript, "let x: A", ".B", ";", 0, 1},
      {"typeof a member chain", kTsScript, "type T = typeof a", ".b", ";", 0, 1},
  };
  for (const LongChain& chain : chains) {
    SCOPED_TRACE(chain.name);
    const std::string source = repeat(chain, kLinks);
    BuildOptions options;
    // With the checks on, the code that looks at ancestors and operands also runs over the full
    // length of the chain.
    options.checks = true;
    auto program = build_source(source, chain.type, options);
    EXPECT_EQ(program->errors(), std::vector<std::string>{});
    EXPECT_EQ(program->scoping().references_len(),
              chain.fixed_references + chain.references_per_link * uint32_t(kLinks));
    // The counting pre-pass follows the same loops.
    EXPECT_EQ(count_program_stats(*program->parsed.program).nodes, program->semantic().nodes.len());
  }
}

TEST(WalkChains, NestingThatIsNotAChainStillEndsInOneDiagnostic) {
  // Parentheses end a chain, so `((c).p).p` nests; a tree deeper than the
  // parser allows is built by hand.
  Allocator arena;
  // This leaf and the statement below are locals that the tree merely points to, while the
  // wrappers live in the arena. All of them must stay alive until `build` returns.
  ast::IdentifierReference leaf;
  leaf.name = Ident("c");
  ast::Expression e = ast::Expression::from_identifier_reference(&leaf);
  // Each turn adds two nodes, a parenthesised expression and a member on top of it, so the member
  // chains are only one link long and the walk must recurse at each pair.
  for (int i = 0; i < 100000; ++i) {
    ast::ParenthesizedExpression* paren = ast::alloc_node(arena, ast::ParenthesizedExpression());
    paren->expression = e;
    ast::StaticMemberExpression* member = ast::alloc_node(arena, ast::StaticMemberExpression());
    member->object = ast::Expression::from_parenthesized_expression(paren);
    member->property.name = Ident("p");
    e = ast::Expression::from_static_member_expression(member);
  }
  ast::ExpressionStatement statement;
  statement.expression = e;
  ast::Program program;
  program.source_type = testing::kScript;
  program.body = ArenaVec<ast::Statement>::from_iter_in(
      std::initializer_list<ast::Statement>{ast::Statement::from_expression_statement(&statement)},
      arena);
  SemanticBuilderReturn result = SemanticBuilder::new_with_checks().build(program);
  // Fatal, so that `errors[0]` is not read from an empty list. A count of one also shows that the
  // refusal is reported at a single place.
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].message(), "nesting too deep");
}

// Everything a build fills apart from the node tables, one line per row:
// ids issued, scopes, symbols, references (with what they resolved to) and
// the early errors.
std::vector<std::string> tables_dump(const testing::ParsedProgram& program) {
  const Scoping& scoping = program.scoping();
  // Uses `node_count`, the ids issued, and not the length of the node table, which is empty in a
  // build without tables and would make every comparison differ.
  std::vector<std::string> out{"nodes " + std::to_string(program.semantic().node_count)};
  for (uint32_t i = 0; i < scoping.scopes_len(); ++i) {
    const ScopeId scope = ScopeId::from_usize(i);
    // The root scope has no parent. The id is tested before its index is taken, and a dash is
    // printed in its place.
    const ScopeId parent = scoping.scope_parent_id(scope);
    out.push_back("scope " + std::to_string(i) + " parent " +
                  (parent ? std::to_string(parent.index()) : "-") + " node " +
                  std::to_string(scoping.scope_node_id(scope).index()) + " flags " +
                  std::to_string(bits(scoping.scope_flags(scope))));
  }
  for (uint32_t i = 0; i < scoping.symbols_len(); ++i) {
    const SymbolId symbol = SymbolId::from_usize(i);
    out.push_back("symbol " + program.symbol_name(symbol) + " scope " +
                  std::to_string(scoping.symbol_scope_id(symbol).index()) + " declared at " +
                  std::to_string(scoping.symbol_declaration(symbol).index()) + " flags " +
                  std::to_string(bits(scoping.symbol_flags(symbol))));
  }
  // References are listed by id, so the dump also fixes the order in which they were created. One
  // that resolved to no symbol, such as a global, shows a dash.
  for (uint32_t i = 0; i < scoping.references_len(); ++i) {
    const Reference& reference = scoping.get_reference(ReferenceId::from_usize(i));
    out.push_back("reference at " + std::to_string(reference.node_id.index()) + " scope " +
                  std::to_string(reference.scope_id.index()) + " symbol " +
                  (reference.symbol_id ? program.symbol_name(reference.symbol_id) : "-") +
                  " flags " + std::to_string(bits(reference.flags)));
  }
  for (const std::string& error : program.errors()) out.push_back("error " + error);
  return out;
}

// The walk has one build instance per way of keeping nodes; a node family
// that binds, references, opens a scope or checks in one instance and not in
// the other shows up as a difference in these tables.
TEST(WalkModes, BothBuildInstancesFillTheSameTables) {
  const struct {
    const char* source;
    SourceType type;
  } cases[] = {
      {"var a = 1; let b; const c = a + b; function f(p, q = a, ...r) { return p + q + r + "
       "arguments; } f(a)(b);",
       kScript},
      {"x: for (let i = 0; i < 3; i++) { if (i) continue x; else break x; } for (var k in o) k; "
       "for (const v of o) v; switch (a) { case 1: let y = a; } try { t(); } catch (e) { e; } "
       "finally { z; } with (o) { w; } eval('s');",
       kScript},
      {"class C extends D { #p = 1; static s = C; get g() { return this.#p; } m(a) { "
       "super.m(a); return #p in this; } static { let h = C; } } new C; ({ a, b: [c, ...d] } = "
       "o); [e = 1, ...f.g] = o; o.p ?\?= (u) => u; x?.y.z?.();",
       kScript},
      {"import d, { a as b } from 'm'; import * as ns from 'n'; export { b as c }; export default "
       "function () { return d + ns.x + import.meta.url; } export const e = `t${d}`;",
       kModule},
      {"const el = <A.b c=\"d\" {...e}><g:h i={j} />text{k}<>{l}</></A.b>; const F = () => "
       "<F>{el}</F>;",
       testing::source_type(Language::JavaScript, ModuleKind::Module)},
      {"type T<U extends string = 'a'> = { [K in U]: K } | (U extends infer V ? V : never); "
       "interface I<W> extends J { m(x: W): this; } enum E { A = 1, B = A << 1 } declare "
       "namespace N { export const n: number; } let v = <T>w as unknown satisfies I<string>; "
       "abstract class K<X> { abstract k(y: X): void; constructor(private z: X) { super(); } } "
       "function o(this: K<number>, p: string) {} class P { q(@dec p: string) {} } import Q = "
       "N.n;",
       testing::kTsModule},
  };
  for (const auto& c : cases) {
    // Both settings matter because names take different paths: without checks an identifier is
    // entered as a leaf, while with them a suspicious name becomes the current node until its
    // checks have run.
    for (const bool checks : {false, true}) {
      SCOPED_TRACE(std::string(c.source) + (checks ? " (checks)" : ""));
      SourceType type = c.type;
      // The cases carry no JSX variant, so the source that contains `<A` is switched to it here.
      // TypeScript sources are left alone, because there an angle bracket may begin a type
      // assertion or type arguments.
      if (!type.is_typescript() && std::string_view(c.source).find("<A") != std::string::npos) {
        type.variant = LanguageVariant::Jsx;
      }
      const auto with_tables = build_source(c.source, type, BuildOptions{checks, true});
      // One row per issued id. This ties the id count in the dump to the real table before it is
      // compared with a build that has no table.
      ASSERT_EQ(with_tables->semantic().nodes.len(), with_tables->semantic().node_count);

      auto stack_only = std::make_unique<testing::ParsedProgram>();
      stack_only->source = c.source;
      // Parses the text again instead of sharing the first tree, because a build writes node and
      // scope ids into the nodes it visits. The parser gets the copy of the text stored next to
      // the arena, so both live as long as the result.
      stack_only->parsed = parser::parse_source(*stack_only->arena, stack_only->source, type);
      ASSERT_TRUE(stack_only->parsed.errors.empty());
      SemanticBuilder builder =
          (checks ? SemanticBuilder::new_with_checks() : SemanticBuilder::new_())
              .with_node_tables(false);
      builder.evaluate_enum_members = true;
      // `build` consumes the builder, hence the move; a new one is made for each setting.
      stack_only->built = std::move(builder).build(*stack_only->parsed.program);
      EXPECT_TRUE(stack_only->semantic().nodes.empty());

      const std::vector<std::string> expected = tables_dump(*with_tables);
      // Keeps two nearly empty dumps from passing as equal.
      EXPECT_GT(expected.size(), 10u);
      EXPECT_EQ(tables_dump(*stack_only), expected);
    }
  }
}

}  // namespace
}  // namespace nuv::semantic
