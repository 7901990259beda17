// What memo blocks and effect callbacks are found to read, on real
// functions at the row of the dependency check.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/validation/validate_exhaustive_dependencies.h"

namespace nuv::vavuv {
namespace {

// The labels of the findings ("text @ marked source"), one line per
// finding, after the message.
std::vector<std::string> check(std::string_view source, ExhaustiveEffectDependencies effects =
                                                            ExhaustiveEffectDependencies::All) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  options.environment.validate_exhaustive_memoization_dependencies = true;
  options.environment.validate_exhaustive_effect_dependencies = effects;
  std::vector<std::string> out;
  const bool reached = hir_testing::run_pipeline_to(
      source, "validate_exhaustive_dependencies",
      [&](HIRFunction& fn, Environment& env) {
        env.errors.list.clear();
        EXPECT_FALSE(validate_exhaustive_dependencies(fn, env).has_value()) << source;
        for (const NuvDiagnostic& d : env.errors.list) {
          std::string line(d.message());
          for (const LabeledSpan& label : d.labels()) {
            line += " | " + std::string(label.label ? label.label->as_str() : "") + " @ " +
                    std::string(source.substr(label.span.start, label.span.end - label.span.start));
          }
          out.push_back(line);
        }
      },
      options);
  EXPECT_TRUE(reached) << source;
  return out;
}

const std::string kMissingMemo =
    "Found missing memoization dependencies | This dependency list is "
    "missing values used by the callback @ ";

TEST(ExhaustiveDependenciesTest, MemoBlocksCollectWhatTheyRead) {
  struct Case {
    const char* body;  // of function C(props), before `return v;`
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Index reads and ref.current are reads of the object itself.
      {"const v = useMemo(() => f(props.items[0]), []);",
       {kMissingMemo + "[] | Missing dependency `props.items` @ props.items"}},
      {"const ref = useRef(null); const v = useMemo(() => f(ref.current), []);", {}},
      // An optional link is its own dependency.
      {"const v = useMemo(() => f(props?.a), [props.a]);", {}},
      {"const v = useMemo(() => f(props.a?.b), []);",
       {kMissingMemo + "[] | Missing dependency `props.a?.b` @ props.a?.b"}},
      // A named local starts a root of its own.
      {"const x = props.a; const v = useMemo(() => f(x.y), [x]);", {}},
      {"const x = props.a; const v = useMemo(() => f(x), [props.a]);",
       {"Found missing/extra memoization dependencies | Missing dependency `x` @ x | Unnecessary "
        "dependency `props.a` @ props.a"}},
      // Values made inside the block, and parameters of nested functions,
      // are no dependencies; what nested functions capture is.
      {"const v = useMemo(() => { const o = {}; g(o); return o; }, []);", {}},
      {"const v = useCallback((e) => f(e, props.a), [props.a]);", {}},
      {"const v = useCallback((e) => f(e, props.a), []);",
       {kMissingMemo + "[] | Missing dependency `props.a` @ props.a"}},
      // Globals never need listing; listing one is extra.
      {"const v = useMemo(() => Math.max(props.a), [props.a, Math]);",
       {"Found extra memoization dependencies | Unnecessary dependency `Math`. Values declared "
        "outside of a component/hook should not be listed as dependencies as the component will "
        "not re-render if they change @ Math"}},
      // Both branches of a conditional are read.
      {"const v = useMemo(() => (props.c ? f(props.a) : f(props.b)), [props.c, props.a]);",
       {kMissingMemo + "[props.c, props.a] | Missing dependency `props.b` @ props.b"}},
  };
  for (const Case& c : cases) {
    const std::string source =
        "function C(props) { " + std::string(c.body) + " return <div>{v}</div>; }";
    EXPECT_EQ(check(source), c.expected) << source;
  }
}

TEST(ExhaustiveDependenciesTest, EffectListsAreCheckedOnlyInTheirWrittenForm) {
  struct Case {
    const char* body;
    std::vector<std::string> expected;
  };
  const std::string extra = "Found extra effect dependencies | Unnecessary dependency `b` @ b";
  const Case cases[] = {
      {"useEffect(() => { f(a); }, [a, b]);", {extra}},
      {"useLayoutEffect(() => { f(a); }, [a, b]);", {extra}},
      {"useInsertionEffect(() => { f(a); }, [a, b]);", {extra}},
      // A method of a value of no known type is no effect hook.
      {"Lib.useEffect(() => { f(a); }, [a, b]);", {}},
      // A named callback, a named list, no list or a spread are not checked.
      {"const cb = () => { f(a); }; useEffect(cb, [a, b]);", {}},
      {"const deps = [a, b]; useEffect(() => { f(a); }, deps);", {}},
      {"useEffect(() => { f(a); });", {}},
      {"useEffect(...[() => { f(a); }, [a, b]]);", {}},
      // Effects nested in callbacks only collect.
      {"const g = () => { useEffect(() => { f(a); }, [a, b]); }; h(g);", {}},
  };
  for (const Case& c : cases) {
    const std::string source = "function C({a, b}) { " + std::string(c.body) + " return <div/>; }";
    EXPECT_EQ(check(source), c.expected) << source;
  }
  // With the effect mode off, only memo blocks are checked.
  EXPECT_EQ(check("function C({a, b}) { useEffect(() => { f(a); }, [a, b]); return <div/>; }",
                  ExhaustiveEffectDependencies::Off),
            std::vector<std::string>{});
}

TEST(ExhaustiveDependenciesTest, AReportedBlockIsFlaggedForThePreservedMemoizationCheck) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  options.environment.validate_exhaustive_memoization_dependencies = true;
  std::vector<bool> flags;
  ASSERT_TRUE(hir_testing::run_pipeline_to(
      "function C(p) { const a = useMemo(() => f(p.x), []); const b = useMemo(() => f(p.y), [p.y]);"
      " return <div>{a}{b}</div>; }",
      "validate_exhaustive_dependencies",
      [&](HIRFunction& fn, Environment& env) {
        EXPECT_FALSE(validate_exhaustive_dependencies(fn, env).has_value());
        for (const BasicBlock& block : fn.body.blocks.values()) {
          for (const InstructionIndex index : block.instructions) {
            if (const auto* start = std::get_if<StartMemoize>(&fn.instruction(index).value))
              flags.push_back(start->flag != 0);
          }
        }
      },
      options));
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace nuv::vavuv
