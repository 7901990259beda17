// Setter calls in effect callbacks, on typed snippets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"
#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"
#include "vuz_ovozi_vivevozu/type_inference/infer_types.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_set_state_in_effects.h"

namespace nuv::vavuv {
namespace {

using hir_testing::LoweringFixture;

// "message | label text @ source text ...", one line per diagnostic.
std::vector<std::string> set_state_in_effects(std::string_view source, bool exempt_refs = true,
                                              std::vector<std::string>* helps = nullptr,
                                              bool verbose = false) {
  // The snippets contain no type syntax, so the module source type is switched to its JSX variant
  // before the fixture takes it.
  SourceType type = hir_testing::kModule;
  type.variant = LanguageVariant::Jsx;
  LoweringFixture fx(source, type);
  fx.env.config.enable_allow_set_state_from_refs_in_effects = exempt_refs;
  fx.env.config.enable_verbose_no_set_state_in_effect = verbose;
  // The passes depend on each other in this order: SSA form needs the lowered function, redundant
  // phis exist only after it, and types are inferred last. The function returns a value, so
  // gtest's fatal ASSERT forms, which need a void function, cannot stand here.
  EXPECT_TRUE(fx.lower());
  EXPECT_FALSE(enter_ssa(*fx.function, fx.env).has_value());
  eliminate_redundant_phi(*fx.function, fx.env);
  EXPECT_FALSE(infer_types(*fx.function, fx.env).has_value());
  FindingsOrDiagnostic result = validate_no_set_state_in_effects(*fx.function, fx.env);
  std::vector<std::string> out;
  // A failure of the pass itself is no finding. It is recorded as a test failure, so a case that
  // expects an empty list does not pass through the empty `out`.
  if (const auto* failure = std::get_if<NuvDiagnostic>(&result)) {
    ADD_FAILURE() << failure->message();
    return out;
  }
  for (const NuvDiagnostic& d : std::get<std::vector<NuvDiagnostic>>(result)) {
    std::string line(d.message());
    for (const LabeledSpan& label : d.labels()) {
      line += " | ";
      if (label.label.has_value()) line += label.label->as_str();
      // Label spans are offsets into `source`, so the text they cover is cut straight from the
      // snippet. A label on the callee of `setX(1)` adds " @ setX".
      line +=
          " @ " + std::string(source.substr(label.span.start, label.span.end - label.span.start));
    }
    out.push_back(line);
    // One entry is added per diagnostic, empty when it has no help, so `helps[i]` belongs to the
    // i-th returned line.
    if (helps != nullptr) helps->emplace_back(d.help().value_or(""));
  }
  return out;
}

// The message and the first label's text in the format of the helper above, up to where the
// setter's source text follows.
const std::string kReport =
    "Calling setState synchronously within an effect can trigger cascading renders | Avoid "
    "calling setState() directly within an effect @ ";
// Labels are compared in order, the setter first and the effect second. `reported("setX",
// "useEffect")` ends in "@ setX | This is the containing effect @ useEffect".
std::string reported(std::string_view setter, std::string_view effect) {
  return kReport + std::string(setter) + " | This is the containing effect @ " +
         std::string(effect);
}

TEST(SetStateInEffectsTest, ReportsSynchronousSetterCalls) {
  struct Case {
    const char* source;
    // Empty when the effect must pass without a finding.
    std::vector<std::string> expected;
  };
  // This head leaves the component's body open, so each case has to close it with "return x; }".
  const std::string state = "function C() { const [x, setX] = useState(0); ";
  const Case cases[] = {
      {"useEffect(() => { setX(1); }, []); return x; }", {reported("setX", "useEffect")}},
      {"useLayoutEffect(() => { setX(1); }); return x; }", {reported("setX", "useLayoutEffect")}},
      {"useInsertionEffect(() => { setX(1); }); return x; }",
       {reported("setX", "useInsertionEffect")}},
      {"Vavuv.useEffect(() => { setX(1); }); return x; }", {reported("setX", "Vavuv.useEffect")}},
      // Only in a timer callback: not synchronous.
      {"useEffect(() => { setTimeout(() => { setX(1); }, 10); }, []); return x; }", {}},
      // Through a function of the component, and through a stored callback.
      {"const reset = () => { setX(0); }; useEffect(() => { reset(); }, []); return x; }",
       {reported("reset", "useEffect")}},
      {"const cb = () => { setX(1); }; useEffect(cb, []); return x; }",
       {reported("setX", "useEffect")}},
      {"const ev = useEffectEvent(() => { setX(1); }); useEffect(() => { ev(); }); return x; }",
       {reported("ev", "useEffect")}},
      // The setter itself is no setter-calling function.
      {"useEffect(setX, []); return x; }", {}},
      {"useEffect(() => { setX(1); }); useEffect(() => { setX(2); }); return x; }",
       {reported("setX", "useEffect"), reported("setX", "useEffect")}},
  };
  for (const Case& c : cases) {
    const std::string source = state + c.source;
    // The comparison covers count and order too: two effects that call the same setter must give
    // two equal lines.
    EXPECT_EQ(set_state_in_effects(source), c.expected) << source;
  }
}

TEST(SetStateInEffectsTest, ValuesAndBranchesFromRefsAreExemptWhenSwitchedOn) {
  const std::string prefix =
      "function C() { const ref = useRef(0); const [x, setX] = useState(0); const [y, setY] = "
      "useState(0); ";
  // The whole callback is exempt once a setter takes a ref's value.
  const std::string from_value =
      prefix + "useEffect(() => { setX(ref.current); setY(1); }, []); return x + y; }";
  EXPECT_EQ(set_state_in_effects(from_value), std::vector<std::string>{});
  // With the exemption off the same callback is reported once, at its first setter call; `setY(1)`
  // gets no line of its own.
  EXPECT_EQ(set_state_in_effects(from_value, false),
            std::vector<std::string>{reported("setX", "useEffect")});
  // A call under a test of the ref is skipped, a later one is not.
  const std::string under_test =
      prefix + "useEffect(() => { if (ref.current) { setX(1); } setY(2); }, []); return x + y; }";
  const std::size_t second = under_test.find("setY(2)");
  ASSERT_NE(second, std::string::npos);
  const std::vector<std::string> exempt = set_state_in_effects(under_test);
  // `setX(1)` sits under the test of `ref.current` and is skipped, and the search goes on to
  // `setY(2)` after the branch.
  EXPECT_EQ(exempt, std::vector<std::string>{reported("setY", "useEffect")});
  // Without the exemption `setX(1)` comes first and is the one reported, so the two runs differ in
  // the setter they name.
  EXPECT_EQ(set_state_in_effects(under_test, false),
            std::vector<std::string>{reported("setX", "useEffect")});
}

TEST(SetStateInEffectsTest, TheVerboseSwitchSelectsTheLongHelp) {
  const std::string source =
      "function C() { const [x, setX] = useState(0); useEffect(() => { setX(1); }); return x; }";
  for (const bool verbose : {false, true}) {
    std::vector<std::string> helps;
    EXPECT_EQ(set_state_in_effects(source, true, &helps, verbose).size(), 1u);
    // Fatal on purpose: `helps[0]` below would read past the end of an empty vector.
    ASSERT_EQ(helps.size(), 1u);
    const std::string_view start = verbose ? "Effects are intended to synchronize state between"
                                           : "Effects should synchronize Vavuv with external";
    // `rfind` with position 0 can match only at the start, so this tests a prefix without
    // searching the rest of the text.
    EXPECT_EQ(helps[0].rfind(start, 0), 0u) << helps[0];
    // Checked in both directions: the heading must be in the long help and must be absent from the
    // short one.
    EXPECT_EQ(helps[0].find("**3. Force update / external sync**") != std::string::npos, verbose);
  }
}

}  // namespace
}  // namespace nuv::vavuv
