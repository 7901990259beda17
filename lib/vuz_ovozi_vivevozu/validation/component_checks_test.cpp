// The checks of capitalized calls, JSX in try blocks and components created
// during render, on lowered snippets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_capitalized_calls.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_jsx_in_try_statement.h"
#include "vuz_ovozi_vivevozu/validation/validate_static_components.h"

namespace nuv::vavuv {
namespace {

using hir_testing::LoweringFixture;

// Runs three validation passes on small sources lowered to HIR and compares the diagnostics as
// plain strings. Each helper builds a fresh LoweringFixture, expects lowering to succeed, runs one
// pass on the lowered function and passes the diagnostics through describe_all. The
// capitalized-call pass leaves its findings in the environment's error list, while the other two
// return theirs, so the helpers collect results from different places. Expected values are whole
// vectors, so the number and order of diagnostics count as well as their text.
SourceType jsx_module() {
  SourceType type = hir_testing::kModule;
  type.variant = LanguageVariant::Jsx;
  return type;
}

// "message" then "| label text @ source text" per label.
std::string describe(const NuvDiagnostic& d, std::string_view source) {
  std::string out(d.message());
  for (const LabeledSpan& label : d.labels()) {
    out += " | ";
    // A label without text still gets both separators, so its position in the string stays
    // visible.
    if (label.label.has_value()) out += label.label->as_str();
    out += " @ ";
    // Spans index into the same text the fixture lowered, so callers must pass that very source.
    // In "function C() { return Foo(); }" the callee spans 22 to 25, which gives substr(22, 3),
    // "Foo".
    out += source.substr(label.span.start, label.span.end - label.span.start);
  }
  return out;
}

std::vector<std::string> describe_all(const std::vector<NuvDiagnostic>& list,
                                      std::string_view source) {
  std::vector<std::string> out;
  for (const NuvDiagnostic& d : list) out.push_back(describe(d, source));
  return out;
}

std::vector<std::string> capitalized_calls(std::string_view source,
                                           std::vector<std::string> allowed = {}) {
  LoweringFixture fx(source, jsx_module());
  // Set even when the list is empty: the cases with no allowed names still expect reports.
  fx.env.config.validate_no_capitalized_calls = std::move(allowed);
  EXPECT_TRUE(fx.lower());
  // An empty result does not mean that nothing was found: reported calls go to fx.env.errors,
  // which is read next.
  EXPECT_FALSE(validate_no_capitalized_calls(*fx.function, fx.env).has_value());
  return describe_all(fx.env.errors.list, source);
}

TEST(CapitalizedCallsTest, ReportsCallsOfCapitalizedNames) {
  struct Case {
    const char* source;
    std::vector<std::string> allowed;
    std::vector<std::string> expected;
  };
  // The accented row splits its literal after \x89 because a hex escape would otherwise swallow
  // the "c" of "clair" as another digit. `String(1)` expects no report with an empty allow list,
  // so that exemption does not come from the list. `Math.max` shows that the property name decides
  // for a method call, not the capitalized object.
  const Case cases[] = {
      {"function C() { return Foo(); }",
       {},
       {"Capitalized function called without JSX | `Foo` may be a component @ Foo"}},
      // All capitals, a listed name, a known global: not components.
      {"function C() { return FOO(); }", {}, {}},
      {"function C() { return Foo(); }", {"Foo"}, {}},
      {"function C() { return String(1); }", {}, {}},
      // Only ASCII capitals count.
      {"function C() { return \xC3\x89"
       "clair(); }",
       {},
       {}},
      // A capitalized method of any object, with no allow list.
      {"function C(x) { return x.Foo(); }",
       {"Foo"},
       {"Capitalized function called without JSX | `Foo` may be a component @ Foo"}},
      {"function C() { return Math.max(1, 2); }", {}, {}},
      {"function C(x) { return x['Foo'](); }", {}, {}},
      // Every call is reported, in order.
      {"function C() { Foo(); return Bar(); }",
       {},
       {"Capitalized function called without JSX | `Foo` may be a component @ Foo",
        "Capitalized function called without JSX | `Bar` may be a component @ Bar"}},
  };
  for (const Case& c : cases) {
    // The source is streamed so that a failure names the row it came from.
    EXPECT_EQ(capitalized_calls(c.source, c.allowed), c.expected) << c.source;
  }
}

TEST(CapitalizedCallsTest, TheDiagnosticNamesTheCallee) {
  LoweringFixture fx("function C() { return Foo(); }");
  fx.env.config.validate_no_capitalized_calls = std::vector<std::string>{};
  ASSERT_TRUE(fx.lower());
  ASSERT_FALSE(validate_no_capitalized_calls(*fx.function, fx.env).has_value());
  // Must stop the test on failure, since the next line reads element 0.
  ASSERT_EQ(fx.env.errors.list.size(), 1u);
  const NuvDiagnostic& d = fx.env.errors.list[0];
  // describe() covers only the message and labels, so the help and the note are checked here.
  EXPECT_EQ(d.help(),
            std::optional<std::string_view>(
                "Render `Foo` with JSX if it is a component; otherwise rename it to start "
                "with a lowercase letter or allowlist it in the compiler configuration"));
  EXPECT_EQ(d.note(), std::optional<std::string_view>(
                          "`Foo` is treated as a component because it begins with an uppercase "
                          "letter; Vavuv Compiler skipped optimizing this component or hook"));
}

std::vector<std::string> jsx_in_try(std::string_view source) {
  LoweringFixture fx(source, jsx_module());
  EXPECT_TRUE(fx.lower());
  return describe_all(validate_no_jsx_in_try_statement(*fx.function), source);
}

TEST(JsxInTryTest, ReportsJsxBuiltInsideATryBlockOnly) {
  // The same sentence is both the message and the label text, so a full expected string holds it
  // twice, ending in "@ div" for a div element.
  const std::string message = "Avoid constructing JSX within try/catch | ";
  const std::string at = "Avoid constructing JSX within try/catch @ ";
  struct Case {
    const char* source;
    std::vector<std::string> expected;
  };
  // Labels cover the tag name, or "<>" for a fragment. In the nested row `<u />` sits in the inner
  // handler, but that handler is itself inside the outer try block, so it is reported too.
  const Case cases[] = {
      {"function C() { let x; try { x = <div />; } catch (e) { x = null; } return x; }",
       {message + at + "div"}},
      {"function C() { let x; try { x = <></>; } catch (e) { x = null; } return x; }",
       {message + at + "<>"}},
      // The handler and what follows the statement are outside.
      {"function C() { let x; try { x = f(); } catch (e) { x = <span />; } return <b>{x}</b>; }",
       {}},
      // A nested try: each element once.
      {"function C() { let x; try { try { x = <i />; } catch (e) { x = <u />; } } catch (e) {} "
       "return x; }",
       {message + at + "i", message + at + "u"}},
  };
  for (const Case& c : cases) EXPECT_EQ(jsx_in_try(c.source), c.expected) << c.source;
}

std::vector<std::string> static_components(std::string_view source) {
  LoweringFixture fx(source, jsx_module());
  EXPECT_TRUE(fx.lower());
  return describe_all(validate_static_components(*fx.function, fx.env.tables), source);
}

TEST(StaticComponentsTest, ReportsTagsCreatedDuringRender) {
  const std::string head =
      "Cannot create components during render | This component is created during render @ ";
  // Each diagnostic carries two labels: first the tag where the component is used, then the place
  // where its value was created.
  const std::string creation = " | The component is created during render here @ ";
  struct Case {
    const char* source;
    std::vector<std::string> expected;
  };
  // For a call or `new` the creation label covers the callee alone, as in "make" or "f.build". In
  // the copy row the first label names the tag `B` while the second goes back to the call that
  // made `A`. In the phi row one creating branch is enough for a report, although the other branch
  // holds `Other`.
  const Case cases[] = {
      {"function C() { const Comp = make(); return <Comp />; }",
       {head + "Comp" + creation + "make"}},
      {"function C() { const Comp = new Maker(); return <Comp />; }",
       {head + "Comp" + creation + "Maker"}},
      {"function C(f) { const Comp = f.build(); return <Comp />; }",
       {head + "Comp" + creation + "f.build"}},
      // A copy, and a phi merging it with another value.
      {"function C() { const A = make(); const B = A; return <B />; }",
       {head + "B" + creation + "make"}},
      {"function C(c) { let Comp = Other; if (c) { Comp = make(); } return <Comp />; }",
       {head + "Comp" + creation + "make"}},
      {"function C() { const Comp = (p) => null; return <Comp />; }",
       {head + "Comp" + creation + "(p"}},
      // Components from outside render, a built-in tag, an object method.
      {"function C() { return <Other />; }", {}},
      {"function C(props) { const Comp = props.comp; return <div><Comp /></div>; }", {}},
      {"function C() { const o = { m() { return null; } }; const M = o.m; return <M />; }", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(static_components(c.source), c.expected) << c.source;
}

}  // namespace
}  // namespace nuv::vavuv
