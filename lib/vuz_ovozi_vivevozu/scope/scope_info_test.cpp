/*
 * Checks the scope tables and the symbol queries by parsing small programs and comparing the
 * answers with hand-written expectations or with a slower, plainer computation. A shared fixture
 * parses a source string, builds its `ScopeInfo` and gives the tests the scoping, the nodes and
 * the text under a span. Some tests pin down one rule with one program, while others run lists of
 * patterns or programs and derive the expected result from a full scan or walk. Table sizes are
 * mostly asserted before indexing, so that a wrong size ends the test instead of reading past the
 * end.
 */
#include "vuz_ovozi_vivevozu/scope/scope_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nuv_ast/bound_names/bound_names.h"
#include "nuv_semantic/testing/parsed_program.h"

namespace nuv::vavuv {
namespace {

using semantic::testing::build_source;
using semantic::testing::kModule;
using semantic::testing::kTsModule;

// `parsed` must stay declared before `info`: members are initialized in declaration order and
// `info` is built from the semantic tables and the arena of `parsed`. Destruction runs the other
// way, so the info goes before the program it was built from.
struct Program {
  std::unique_ptr<semantic::testing::ParsedProgram> parsed;
  ScopeInfo info;
  explicit Program(std::string_view source, SourceType type = kModule)
      : parsed(build_source(source, type)), info(ScopeInfo::new_(parsed->semantic(), *parsed->arena)) {}
  const Scoping& scoping() const { return parsed->scoping(); }
  const AstNodes& nodes() const { return parsed->semantic().nodes; }
  // Spans are offsets into the source with an exclusive end, so start and size cut out the exact
  // text.
  std::string text(Span span) const { return parsed->source.substr(span.start, span.size()); }
  // The first scope whose node is of `kind`.
  ScopeId scope_of(ast::AstKind kind) const {
    // Scopes are tried in id order, so with several of a kind the lowest id wins: in a program
    // declaring `f` and then `g`, asking for a function gives `f`.
    for (uint32_t i = 0; i < scoping().scopes_len(); ++i) {
      const ScopeId id = ScopeId::from_usize(i);
      if (nodes().kind(scoping().scope_node_id(id)) == kind) return id;
    }
    // The fatal assertions return without a value and cannot be used in a function that returns
    // one. This one records the failure and lets the caller run on with the none id.
    ADD_FAILURE() << "no scope of kind " << int(kind);
    return ScopeId::none();
  }
};

TEST(ScopeInfo, AccessorInObjectLiteralHasASecondFunctionSpanFromItsKeyword) {
  Program p("const o = { get a() { return 1; }, b() {}, c: function () {} };");
  std::vector<std::string> spans;
  for (const Span span : p.info.function_spans) spans.push_back(p.text(span));
  // The list is not sorted by start: the getter's function span begins at offset 17 and the span
  // from its keyword at 12, yet the function's comes first. The same holds for `b`, with 36 before
  // 35. Code that needs source order has to read `function_spans_by_start`.
  EXPECT_EQ(spans, (std::vector<std::string>{"() { return 1; }", "get a() { return 1; }", "() {}",
                                             "b() {}", "function () {}"}));
  // Five spans belong to three scopes, so the two lists cannot be paired by index.
  EXPECT_EQ(p.info.function_scopes.size(), 3u);
}

TEST(ScopeInfo, SwitchScopeStartsAfterItsDiscriminant) {
  Program p("switch (value) { case 1: break; }");
  const ScopeId scope = p.scope_of(ast::AstKind::SwitchStatement);
  // The spans are ordered by position and not by scope id, so a scope's entry has to be searched
  // for.
  const auto it = std::find_if(p.info.scope_spans.begin(), p.info.scope_spans.end(),
                               [&](const ScopeSpan& s) { return s.scope == scope; });
  ASSERT_NE(it, p.info.scope_spans.end());
  // The span begins where the discriminant ends, at offset 13, and so includes the closing
  // parenthesis. `value` itself lies outside the switch's scope.
  EXPECT_EQ(p.text(Span{it->start, it->end}), ") { case 1: break; }");
  EXPECT_EQ(it->depth, 1u);
}

TEST(ScopeInfo, ScopeSpansSortByStartDepthAndLength) {
  Program p("function f(a) { { let b; } for (let i = 0; i < 1; i++) { let c; } } const g = () => {};");
  const auto& spans = p.info.scope_spans;
  ASSERT_GE(spans.size(), 5u);
  EXPECT_EQ(spans[0].depth, 0u);  // the program
  for (size_t i = 1; i < spans.size(); ++i) {
    const ScopeSpan& a = spans[i - 1];
    const ScopeSpan& b = spans[i];
    // Of two spans with the same start and depth the longer must come first. Equal ends pass too,
    // so the final tie-break by id is not checked here.
    const bool ordered = a.start < b.start ||
                         (a.start == b.start && (a.depth < b.depth ||
                                                 (a.depth == b.depth && a.end >= b.end)));
    EXPECT_TRUE(ordered) << i;
  }
}

TEST(ScopeQueries, BindingAndDeclarationKinds) {
  Program p(
      "import d from 'm'; import { n } from 'm'; import * as ns from 'm';\n"
      "var v; let l; const c = 1; function f(p, ...r) { try {} catch (e) {} }\n"
      "class K {} type T = 1; enum E { A } const fe = function named() {};",
      kTsModule);
  // The less obvious rows: a catch parameter counts as `Let`, a rest parameter is declared by a
  // `FormalParameter` like a plain one, a named function expression's own name is `Hoisted` just
  // as a function declaration's is, and classes, type aliases and enums are `Local`. The type
  // alias and the enum are why the source is parsed as TypeScript.
  const struct {
    const char* name;
    BindingKind binding;
    DeclarationKind declaration;
  } cases[] = {
      {"d#0", BindingKind::Module, DeclarationKind::ImportDefaultSpecifier},
      {"n#0", BindingKind::Module, DeclarationKind::ImportSpecifier},
      {"ns#0", BindingKind::Module, DeclarationKind::ImportNamespaceSpecifier},
      {"v#0", BindingKind::Var, DeclarationKind::VariableDeclarator},
      {"l#0", BindingKind::Let, DeclarationKind::VariableDeclarator},
      {"c#0", BindingKind::Const, DeclarationKind::VariableDeclarator},
      {"f#0", BindingKind::Hoisted, DeclarationKind::FunctionDeclaration},
      {"p#0", BindingKind::Param, DeclarationKind::FormalParameter},
      {"r#0", BindingKind::Param, DeclarationKind::FormalParameter},
      {"e#0", BindingKind::Let, DeclarationKind::CatchClause},
      {"K#0", BindingKind::Local, DeclarationKind::ClassDeclaration},
      {"T#0", BindingKind::Local, DeclarationKind::TSTypeAliasDeclaration},
      {"E#0", BindingKind::Local, DeclarationKind::TSEnumDeclaration},
      {"named#0", BindingKind::Hoisted, DeclarationKind::FunctionExpression},
  };
  for (const auto& c : cases) {
    const SymbolId symbol = p.parsed->symbol(c.name);
    ASSERT_TRUE(symbol.is_some()) << c.name;
    // The texts are compared instead of the enum values so that a failure prints readable kinds.
    EXPECT_EQ(binding_kind_text(binding_kind_of_symbol(p.scoping(), p.nodes(), symbol)),
              binding_kind_text(c.binding))
        << c.name;
    EXPECT_EQ(declaration_kind_text(symbol_declaration_kind(p.scoping(), p.nodes(), symbol)),
              declaration_kind_text(c.declaration))
        << c.name;
    const ast::BindingIdentifier* id = symbol_binding_identifier(p.scoping(), p.nodes(), symbol);
    ASSERT_NE(id, nullptr) << c.name;
    // Equal spans show that the identifier found is the declaring one and not a later use of the
    // name.
    EXPECT_EQ(id->span, p.scoping().symbol_span(symbol)) << c.name;
  }
}

TEST(ScopeQueries, FindBindingInPattern) {
  Program p("const {a: [, b = 1], ...r} = o;");
  const SymbolId b = p.parsed->symbol("b#0");
  // The node that declares `b` is the whole declarator, however deep in the pattern the name sits,
  // so its `id` is the root pattern to search.
  const auto& declarator = *p.nodes().get_node(p.scoping().symbol_declaration(b)).as<ast::VariableDeclarator>();
  const ast::BindingIdentifier* found_b = find_binding_in_pattern(declarator.id, "b");
  ASSERT_NE(found_b, nullptr);
  EXPECT_EQ(p.text(found_b->span), "b");
  EXPECT_EQ(found_b->span.start, p.parsed->source.find("b ="));
  const ast::BindingIdentifier* found_r = find_binding_in_pattern(declarator.id, "r");
  ASSERT_NE(found_r, nullptr);
  EXPECT_EQ(found_r->span.start, p.parsed->source.find("r}"));
  EXPECT_EQ(find_binding_in_pattern(declarator.id, "a"), nullptr);  // a key, not a binding
}

// The search against the bound-names walk: for every name a pattern binds
// and a few it does not, the first identifier of that name in the walk's
// order. The patterns nest, are wider than a handful of entries, have holes,
// rests and defaults, and bind some names twice.
TEST(ScopeQueries, FindBindingInPatternFindsTheWalksFirstIdentifierOfTheName) {
  const char* const kPatterns[] = {
      "{a, b, c, d, e, f, g, h, i, j, k, l, ...m}",
      "{a: {b: {c: {d: {e: {f: {g: {h: {i: {j: [k, , l = 1, ...m]}}}}}}}}}}",
      "[, , a, [b, , [c = 2, , ...d]], {e = 3, f: [g]}, ...h]",
      "{a, b: a, c: [a, d], ...d}",
      "[[a] = [], {b} = {}, c = a, ...[d, e]]",
      "{a: {b, c}, d: [e, {f, g: [h, {i}]}], j = 1, k: l = 2, m: [, , n]}",
      "[]",
      "{}",
  };
  for (const char* const pattern : kPatterns) {
    // `var` lets one pattern bind a name twice, as `{a, b: a, c: [a, d], ...d}` does; with `let`
    // or `const` that would be a redeclaration error.
    const std::string source = std::string("var ") + pattern + " = o;";
    Program p(source);
    const ast::VariableDeclarator* declarator = nullptr;
    for (uint32_t i = 0; i < p.nodes().len() && declarator == nullptr; ++i) {
      declarator = p.nodes().get_node(NodeId::from_usize(i)).as<ast::VariableDeclarator>();
    }
    ASSERT_NE(declarator, nullptr) << pattern;
    // None of the patterns binds these names, so the search must return null for them; `o` appears
    // only as the initializer. They also give the patterns `[]` and `{}`, which bind nothing,
    // something to check.
    std::vector<std::string> names = {"o", "zz", ""};
    ast::for_each_bound_identifier(declarator->id, [&](const ast::BindingIdentifier& id) {
      names.emplace_back(id.name.as_str());
    });
    for (const std::string& name : names) {
      const ast::BindingIdentifier* expected = nullptr;
      ast::for_each_bound_identifier(declarator->id, [&](const ast::BindingIdentifier& id) {
        // The null test keeps the first match and ignores later ones: in `{a, b: a, ...}` the
        // expected node is the shorthand `a`, not the value of `b`.
        if (expected == nullptr && id.name.as_str() == name) expected = &id;
      });
      // Pointers are compared, so another identifier with the same name does not pass.
      EXPECT_EQ(find_binding_in_pattern(declarator->id, name), expected)
          << pattern << " name " << name;
    }
  }
}

TEST(ScopeQueries, FindBindingInScopeTreeTakesTheFirstScopeInIdOrder) {
  Program p("function f() { { let a = 1; } { let a = 2; } } let a = 3;");
  const ScopeId function = p.scope_of(ast::AstKind::Function);
  EXPECT_EQ(find_binding_in_scope_tree(p.info, "a", function), p.parsed->symbol("a#0"));
  // The root is visited before the scopes nested in it, so its own `a`, written last in the
  // source, wins over the two inside `f`. The number after `#` tells apart symbols that share a
  // name, counting from 0.
  EXPECT_EQ(find_binding_in_scope_tree(p.info, "a", Scoping::root_scope_id()),
            p.parsed->symbol("a#2"));
  EXPECT_TRUE(find_binding_in_scope_tree(p.info, "zz", function).is_none());
}

TEST(ScopeInfo, ChildrenAndTreesHoldOnlyTheScopesNestedInTheirRoot) {
  Program p("function f() { { let a; } if (x) { { let b; } } } function g() { { let c; } }");
  const ScopeId f = p.scope_of(ast::AstKind::Function);
  std::vector<ScopeId> f_tree = p.info.scope_tree(f);
  // The function's body adds no scope besides the function's own, which is why the count is four
  // and not five.
  ASSERT_EQ(f_tree.size(), 4u);  // f, its block, the if's block and the block inside it
  EXPECT_EQ(f_tree.front(), f);
  EXPECT_TRUE(std::is_sorted(f_tree.begin(), f_tree.end(),
                             [](ScopeId a, ScopeId b) { return a.index() < b.index(); }));
  const std::span<const ScopeId> direct = p.info.children(f);
  // Only the first block and the `if`'s block are direct children; the block holding `b` is one
  // level further down.
  ASSERT_EQ(direct.size(), 2u);
  for (const ScopeId child : direct) EXPECT_EQ(p.scoping().scope_parent_id(child), f);
  EXPECT_TRUE(p.info.is_function_scope(f));
  EXPECT_FALSE(p.info.is_function_scope(direct[0]));
  // g's block is in the program's tree, not in f's.
  const std::vector<ScopeId> all = p.info.scope_tree(Scoping::root_scope_id());
  // The root's tree must leave out no scope: the four of `f`, the program's own, and those of `g`
  // and its block.
  EXPECT_EQ(all.size(), p.scoping().scopes_len());
  EXPECT_EQ(find_binding_in_scope_tree(p.info, "c", f), SymbolId::none());
}

// The tables against the plain way of building them: each scope's
// children found by a scan of every scope, the sorted lists by a stable
// sort of the same spans. The programs include spans that come out of
// order (an accessor's span from its keyword starts before its function's)
// and programs whose scopes form deep and wide trees.
TEST(ScopeInfo, TablesMatchAScanOfEveryScope) {
  const char* const kPrograms[] = {
      "",
      "const o = { get a() { return 1; }, set a(v) {}, b() {}, c: function () {} };",
      "function f() { { let a; } if (x) { { let b; } } } function g() { { let c; } }",
      "switch (v) { case 1: { let a; } default: { const b = () => { { } }; } }",
      "class K { m() { return () => { for (let i of []) {} }; } get g() { return { h() {} }; } }",
      "class L { static { let s; } n() { try {} catch (e) { { let c; } } } }",
      "f(() => {}, function () { { { { { let deep; } } } } }, { x() {}, get y() { return 0; } });",
      // Smaller programs after larger ones: each info starts from the room
      // the one before left, and must hold nothing of it.
      "let z = () => z;",
      "",
  };
  for (const char* source : kPrograms) {
    SCOPED_TRACE(source);
    // The program has to live inside the loop: its info is destroyed at the end of each round and
    // leaves its storage for the next one to pick up.
    Program p(source);
    const uint32_t count = p.scoping().scopes_len();
    // The extra entry closes the last scope's range, since `children` reads the entry after the
    // scope's own.
    ASSERT_EQ(p.info.child_begin.size(), size_t(count) + 1);
    std::vector<ScopeId> function_scopes;
    for (uint32_t s = 0; s < count; ++s) {
      const semantic::ScopeFlags flags = p.scoping().scope_flags(ScopeId::from_usize(s));
      // A scope flagged `Top` is left out even if it also carries `Function`.
      if (semantic::intersects(flags, semantic::ScopeFlags::Function) &&
          !semantic::intersects(flags, semantic::ScopeFlags::Top)) {
        function_scopes.push_back(ScopeId::from_usize(s));
      }
    }
    EXPECT_EQ(p.info.function_scopes, function_scopes);
    ASSERT_EQ(p.info.reference_ranks.size(), p.scoping().references_len());
    for (uint32_t r = 0; r < p.scoping().references_len(); ++r) {
      const ReferenceId reference = ReferenceId::from_usize(r);
      const SymbolId symbol = reference_symbol_id(p.scoping(), reference);
      // Unresolved references, such as `v` in the switch program, are covered as well: both sides
      // must then be none.
      EXPECT_EQ(p.info.reference_ranks[r].symbol, symbol) << r;
    }
    for (uint32_t s = 0; s < count; ++s) {
      const ScopeId scope = ScopeId::from_usize(s);
      std::vector<ScopeId> expected;
      for (uint32_t c = 0; c < count; ++c) {
        // Scanning in ascending id order yields the children in the order the table promises, so
        // the lists can be compared directly.
        if (p.scoping().scope_parent_id(ScopeId::from_usize(c)) == scope) {
          expected.push_back(ScopeId::from_usize(c));
        }
      }
      const std::span<const ScopeId> children = p.info.children(scope);
      EXPECT_EQ(std::vector<ScopeId>(children.begin(), children.end()), expected) << s;
    }
    std::vector<Span> by_start = p.info.function_spans;
    // The sort must be stable because the table keeps spans with equal starts in their original
    // order.
    std::stable_sort(by_start.begin(), by_start.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
    ASSERT_EQ(p.info.function_spans_by_start.size(), by_start.size());
    for (size_t i = 0; i < by_start.size(); ++i) {
      EXPECT_EQ(p.info.function_spans_by_start[i].start, by_start[i].start) << i;
      EXPECT_EQ(p.info.function_spans_by_start[i].end, by_start[i].end) << i;
    }
    std::vector<ScopeSpan> spans = p.info.scope_spans;
    // A stable sort leaves a list that is already in order unchanged, so any difference from this
    // sorted copy means the table was out of order. Entries equal in start, depth and end keep
    // their places, so their order by id goes unchecked.
    std::stable_sort(spans.begin(), spans.end(), [](const ScopeSpan& a, const ScopeSpan& b) {
      if (a.start != b.start) return a.start < b.start;
      if (a.depth != b.depth) return a.depth < b.depth;
      return a.end > b.end;
    });
    ASSERT_EQ(spans.size(), p.info.scope_spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(p.info.scope_spans[i].scope, spans[i].scope) << i;
      EXPECT_EQ(p.info.scope_spans[i].depth, spans[i].depth) << i;
    }
  }
}

TEST(ScopeInfo, ReferenceRanksGiveEachReferenceItsPlaceInItsSymbolsList) {
  Program p("let a = 1; a; function f() { a; } a;");
  const SymbolId a = p.parsed->symbol("a#0");
  const auto references = p.scoping().get_resolved_reference_ids(a);
  // The declaration is not a reference; the three are the two uses at the top level and the one
  // inside `f`, which shares the same list.
  ASSERT_EQ(references.size(), 3u);
  for (uint32_t i = 0; i < references.size(); ++i) {
    const ScopeInfo::ReferenceRank rank = p.info.reference_ranks[references[i].index()];
    EXPECT_EQ(rank.symbol, a);
    EXPECT_EQ(rank.position, i);
  }
}

TEST(ScopeQueries, RebindingANameMovesTheSymbolToTheProgramScope) {
  Program p("function f() { let x = 1; let y = 2; }");
  const SymbolId x = p.parsed->symbol("x#0");
  const ScopeId scope = p.scoping().symbol_scope_id(x);
  EXPECT_EQ(binding_scope_of_symbol(p.scoping(), x), scope);
  Scoping& scoping = p.parsed->built.semantic.scoping;
  // This points the name `x` in the function's scope at the symbol of `y`. The symbol of `x` still
  // records that scope, but the scope no longer binds the name to it, so the answer falls back to
  // the program scope.
  scoping.add_binding(scope, p.scoping().symbol_name(x), p.parsed->symbol("y#0"));
  EXPECT_EQ(binding_scope_of_symbol(p.scoping(), x), Scoping::root_scope_id());
}

TEST(ScopeQueries, ReferencesAndImports) {
  Program p("import { a as b } from 'mod'; b; zz;");
  const SymbolId b = p.parsed->symbol("b#0");
  const auto references = p.scoping().get_resolved_reference_ids(b);
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(reference_symbol_id(p.scoping(), references[0]), b);
  EXPECT_TRUE(reference_symbol_id(p.scoping(), ReferenceId::none()).is_none());
  const ast::ImportDeclaration* import =
      enclosing_import_declaration(p.nodes(), p.scoping().symbol_declaration(b));
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->source.value.as_str(), "mod");
  // The symbol is imported, but the node asked about is its use in a plain statement, which has no
  // import above it.
  EXPECT_EQ(enclosing_import_declaration(p.nodes(), p.scoping().get_reference(references[0]).node_id),
            nullptr);
  EXPECT_EQ(enclosing_import_declaration(p.nodes(), NodeId::from_usize(0)), nullptr);
}

}  // namespace
}  // namespace nuv::vavuv
