/*
 * Parses small sources into a `LoweringFixture`, runs the `collect_references` walk over the
 * function and compares the result with expected texts. The walk has a plain form and a searching
 * form, which also takes the scoping, the nodes, a `SymbolFacts` and a `ContextIdentifiers` set to
 * fill. Ids are turned into source texts or symbol names and sorted before a comparison, so the
 * order of the tables doesn't matter. The value references are the exception: their order is part
 * of the result and is compared as it stands.
 */
#include "vuz_ovozi_vivevozu/build_hir/find_context_identifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/build_hir/hir_builder.h"
#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::kModule;
using hir_testing::kTsModule;
using hir_testing::LoweringFixture;

// The walk fills `found` as an output argument, and its returned references are dropped here.
// `facts` refers to the fixture's scoping and nodes, so it is declared after `fx` and destroyed
// before it.
std::vector<std::string> context_names(std::string_view source, SourceType type = kModule) {
  LoweringFixture fx(source, type);
  const FunctionSyntax function = fx.function_node();
  SymbolFacts facts(fx.parsed->scoping(), fx.parsed->semantic().nodes);
  ContextIdentifiers found;
  collect_references(function, fx.parsed->scoping(), fx.parsed->semantic().nodes, facts, found);
  std::vector<std::string> names;
  for (const SymbolId symbol : found) names.push_back(fx.parsed->symbol_name(symbol));
  std::sort(names.begin(), names.end());
  return names;
}

// A row expects a name when the variable is written and a nested function refers to it, on
// whichever side the write stands. A variable used only in its own function, a write from a class
// method, a `for`-`of` target and a write to a property such as `o.p` all expect an empty list.
// Writes through nested destructuring count, with or without a default.
TEST(ContextIdentifiers, ReassignedAndSeenAcrossAFunctionBoundary) {
  const struct {
    const char* source;
    std::vector<std::string> names;
  } cases[] = {
      {"function C() { let x = 0; const inc = () => { x += 1; }; }", {"x#0"}},
      {"function C() { let x = 0; x = 1; const read = () => x; }", {"x#0"}},
      {"function C() { const read = () => x; let x = 0; x = 1; }", {"x#1"}},
      {"function C() { let x = 0; x = 1; return x; }", {}},
      {"function C() { const f = () => { let y = 0; y++; return y; }; }", {}},
      {"function C() { let n = 0; class K { inc() { n++; } } }", {}},
      {"function C(list) { let item; for (item of list) {} const r = () => item; }", {}},
      {"function C(o) { const f = () => { o.p = 1; }; }", {}},
      {"function C() { let a, b; const f = () => { [a, {b}] = [1, {}]; }; }", {"a#0", "b#0"}},
      {"function C() { let a; const f = () => { ({ k: [a = 1] } = {}); }; }", {"a#0"}},
      {"function C() { let m = 0; const o = { f() { m = 1; } }; }", {"m#0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(context_names(c.source), c.names) << c.source;
  // Stands apart from the table because the cast needs the TypeScript source type. The write goes
  // through `as any` and must still count as a write to `x`.
  EXPECT_EQ(context_names("function C() { let x; const f = () => { (x as any) = 1; }; }",
                          kTsModule),
            std::vector<std::string>{"x#0"});
}

TEST(ContextIdentifiers, ReferenceTableRecordsTagsAndTypes) {
  // A copy whose variant is switched to JSX, since the source has both a type annotation and an
  // element.
  SourceType tsx = kTsModule;
  tsx.variant = LanguageVariant::Jsx;
  LoweringFixture fx("function C(p: Props) { return <Foo a={p} />; }", tsx);
  const References references = collect_references(fx.function_node());
  std::vector<std::string> rows;
  for (const auto& [reference, info] : references.reference_table) {
    const Span span = info.span;
    std::string row = fx.parsed->source.substr(span.start, span.size());
    if (info.in_type) row += " type";
    // The tag span covers the whole element `<Foo a={p} />` here, not only the name `Foo`; the
    // attribute's `p` has none.
    if (info.jsx_tag_span) {
      row += " tag " + fx.parsed->source.substr(info.jsx_tag_span->start, info.jsx_tag_span->size());
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Foo tag <Foo a={p} />", "Props type", "p"}));
  // The references outside types, each once, in the order of the text.
  std::vector<std::string> values;
  for (const ReferenceId reference : references.value_references) {
    const Span span = references.reference_table[reference].span;
    values.push_back(fx.parsed->source.substr(span.start, span.size()));
  }
  // `Props` has a row in the table but is missing here, because it lies inside a type. This list
  // isn't sorted first, so `Foo` before `p` checks the order too.
  EXPECT_EQ(values, (std::vector<std::string>{"Foo", "p"}));
  // The parameter's binding span; nothing from inside the type.
  ASSERT_EQ(references.binding_spans.size(), 1u);
  // The first `p:` in the source is the parameter at offset 11, so the span starts at the name in
  // the parameter list and not at the later use in `a={p}`.
  EXPECT_EQ(references.binding_spans.begin()->second.start, fx.parsed->source.find("p:"));
}

// The rows of a reference table and its binding spans, sorted, as texts.
std::vector<std::string> reference_rows(const LoweringFixture& fx, const References& references) {
  std::vector<std::string> rows;
  for (const auto& [reference, info] : references.reference_table) {
    std::string row = fx.parsed->source.substr(info.span.start, info.span.size());
    // The start offset keeps references with the same text apart, such as the two reads of `y` at
    // different places.
    row.append("@").append(std::to_string(info.span.start));
    if (info.in_type) row += " type";
    if (info.jsx_tag_span) row.append(" tag@").append(std::to_string(info.jsx_tag_span->start));
    rows.push_back(row);
  }
  for (const auto& [symbol, span] : references.binding_spans) {
    std::string row = "binding ";
    row.append(fx.parsed->symbol_name(symbol)).append("@").append(std::to_string(span.start));
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The walk that also looks for context identifiers collects what the plain
// walk does, inside classes too, where the search itself sees nothing.
TEST(ContextIdentifiers, SearchingWalkCollectsWhatThePlainWalkDoes) {
  SourceType tsx = kTsModule;
  tsx.variant = LanguageVariant::Jsx;
  const struct {
    const char* source;
    std::vector<std::string> context;
  } cases[] = {
      {"function C(p: Props) { let n = 0; class K { m(q: T) { n++; return q; } }; "
       "return <A.B x={n} />; }",
       {}},
      {"function C() { let x = 0; const K = class { f() { x = 1; } }; "
       "const g = () => { x = 2; }; }",
       {"x#0"}},
      {"function C<T>(a: T) { let y = a; const f = (b: typeof y) => { y = b; }; "
       "return <F>{y}</F>; }",
       {"y#0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    LoweringFixture fx(c.source, tsx);
    const References plain = collect_references(fx.function_node());
    SymbolFacts facts(fx.parsed->scoping(), fx.parsed->semantic().nodes);
    ContextIdentifiers found;
    // The room handed in is a list of another walk's: none of it stays.
    std::vector<ReferenceId> room = plain.value_references;
    // Makes the room one id longer than the expected list, so entries left in it would show in the
    // comparison of `value_references`.
    room.push_back(ReferenceId::from_usize(0));
    const References searched =
        collect_references(fx.function_node(), fx.parsed->scoping(), fx.parsed->semantic().nodes,
                           facts, found, std::move(room));
    const std::vector<std::string> rows = reference_rows(fx, plain);
    // Two empty lists would be equal as well, so the plain walk must have found something for the
    // next comparison to mean anything.
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(reference_rows(fx, searched), rows);
    EXPECT_EQ(searched.value_references, plain.value_references);
    std::vector<std::string> names;
    for (const SymbolId symbol : found) names.push_back(fx.parsed->symbol_name(symbol));
    std::sort(names.begin(), names.end());
    // In the first row only a class method writes `n`, so nothing is expected. In the second the
    // arrow function's `x = 2` is enough to list `x`, although a class method writes it too.
    EXPECT_EQ(names, c.context);
  }
}

// The records of one function's walk are kept for the next: a function
// collected after a larger one (of another program, numbered from zero
// again) holds its own references and bindings and nothing of the other's.
TEST(ContextIdentifiers, ReferenceTableHoldsOnlyItsOwnFunction) {
  // The order of the rows matters: twelve references come first, then one, then none, so records
  // left from an earlier row would turn up as extra rows in a later one.
  const struct {
    const char* source;
    std::vector<std::string> rows;
    size_t bindings;
  } cases[] = {
      {"function C(a, b, c) { const [d, e] = [a, b]; f(c, d, e, g, h, i, j, k, l); }",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, 5},
      {"function D(x) { return x; }", {"x"}, 1},
      {"function E() {}", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    LoweringFixture fx(c.source);
    const References references = collect_references(fx.function_node());
    std::vector<std::string> rows;
    for (const auto& [reference, info] : references.reference_table) {
      // Checked before the text is cut out: a span kept from the longer first source could start
      // past the end of a shorter one, where `substr` throws.
      ASSERT_LE(info.span.end, fx.parsed->source.size());
      rows.push_back(fx.parsed->source.substr(info.span.start, info.span.size()));
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(references.binding_spans.size(), c.bindings);
  }
}

}  // namespace
}  // namespace nuv::vavuv
