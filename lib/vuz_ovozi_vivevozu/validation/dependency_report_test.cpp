// The comparison of collected and written dependency lists, on lists built
// by hand.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/validation/exhaustive_dependencies.h"

namespace nuv::vavuv {
namespace {

// Feeds hand-built dependency lists to dependency_report and compares the outcome as lines of
// text. ReportFixture creates identifiers in a real environment, builds collected and written
// dependencies on them, and flattens a report into its message, its help and one line per label.
// An identifier has to exist before a dependency on it is built, since written entries copy its
// reactivity at that moment. The tests cover the matching rules, the effect modes, the sort of
// long lists and a category that the report does not support.
constexpr std::string_view kStableHint =
    ". Refs, setState functions, and other \"stable\" values generally do not need to be added as "
    "dependencies, but this variable may change over time to point to different values";

// Identifiers with names and types, and dependencies on them. Every
// dependency gets its own span, so that labels show which one they name.
struct ReportFixture {
  // Declared before `env`, which is built with a pointer to it, so the arena is also destroyed
  // after the environment.
  Allocator arena;
  Environment env = Environment::new_(&arena, EnvironmentConfig{});
  // Filled by identifier() and handed to dependency_report, so both see the same set.
  ReactiveIdentifiers reactive;
  uint32_t next_span = 100;

  // The defaults give a reactive identifier of unknown type, which is reported when it is read but
  // not written. Tests pass a type or `false` to reach the exemptions.
  IdentifierId identifier(std::optional<std::string_view> name, Type type = Type::poly(),
                          bool is_reactive = true) {
    const IdentifierId id = env.new_identifier();
    Identifier& identifier = env.tables.identifiers[id];
    if (name) identifier.name = IdentifierName{IdentifierNameKind::Named, *name};
    // The type lives in its own table, under the type id that the new identifier already holds.
    env.tables.types[identifier.type] = std::move(type);
    if (is_reactive) reactive.insert(id);
    return id;
  }
  Span span() {
    // The first span is 110 to 115 and the next 120 to 125, so spans never overlap each other or
    // the list's own span, 1 to 3.
    next_span += 10;
    return Span{next_span, next_span + 5};
  }
  // Steps written "b" or "?b" (an optional step).
  std::vector<DependencyPathEntry> steps(std::vector<std::string_view> path) {
    std::vector<DependencyPathEntry> out;
    for (std::string_view step : path) {
      // "?b" becomes property "b" with the optional flag set, and "b" the same property without
      // it.
      const bool optional = step.starts_with("?");
      out.push_back({optional ? step.substr(1) : step, std::nullopt, optional});
    }
    return out;
  }
  CollectedDependency local(IdentifierId root, std::vector<std::string_view> path = {}) {
    CollectedDependency d;
    d.root = root;
    d.path = steps(std::move(path));
    d.loc = span();
    return d;
  }
  CollectedDependency global(std::string_view name) {
    CollectedDependency d;
    d.global = true;
    d.name = name;
    d.loc = span();
    return d;
  }
  ManualMemoDependency written(IdentifierId root, std::vector<std::string_view> path = {}) {
    ManualMemoDependency d;
    // The reactive flag is read from the set here, and the location below reuses this span rather
    // than taking a new one.
    d.root_place = Place{root, Effect::Read, reactive.contains(root), span()};
    d.loc = d.root_place->loc;
    d.path = ArenaVec<DependencyPathEntry>(arena);
    // The path is an arena vector, so the steps are pushed over one at a time.
    for (const DependencyPathEntry& step : steps(std::move(path))) d.path.push(step);
    return d;
  }
  ManualMemoDependency written_global(std::string_view name) {
    // root_place stays unset, and that is how dependency_report recognizes a written global.
    ManualMemoDependency d;
    d.global_name = name;
    d.loc = span();
    return d;
  }

  // The message, the help and each label ("*" marks the primary one), or
  // nothing when there is no report.
  std::vector<std::string> report(
      std::vector<CollectedDependency> collected, const std::vector<ManualMemoDependency>& written,
      ErrorCategory category = ErrorCategory::MemoDependencies,
      ExhaustiveEffectDependencies mode = ExhaustiveEffectDependencies::All) {
    // `collected` is a by-value parameter because dependency_report sorts and shortens it in
    // place, which would otherwise alter the constant case tables.
    DependencyReportResult result =
        dependency_report(collected, written, reactive, Span{1, 3}, category, mode, env);
    EXPECT_FALSE(result.error.has_value());
    std::vector<std::string> out;
    // No report gives an empty vector, which is what an expected value of `{}` stands for in the
    // tables.
    if (!result.report) return out;
    out.emplace_back(result.report->message());
    // Missing help still takes up a line, so labels start at index 2 in every report.
    out.emplace_back(result.report->help().value_or(""));
    for (const LabeledSpan& label : result.report->labels()) {
      std::string line(label.primary ? "*" : "");
      if (label.label) line.append(label.label->as_str());
      out.push_back(std::move(line));
    }
    return out;
  }
};

const std::string kMemoMissing =
    "Missing dependencies can cause a value to update less often than it should, resulting in "
    "stale UI";
const std::string kMemoExtra =
    "Extra dependencies can cause a value to update more often than it should, resulting in "
    "performance problems such as excessive renders or effects firing too often";
const std::string kEffectMissing =
    "Missing dependencies can cause an effect to fire less often than it should";
const std::string kEffectExtra =
    "Extra dependencies can cause an effect to fire more often than it should, resulting in "
    "performance problems such as excessive renders and side effects";
// Expected only in reports that have missing entries and no extra ones; the leading "*" comes from
// report().
const std::string kListLabel = "*This dependency list is missing values used by the callback";

TEST(DependencyReportTest, ReportsWhatTheWrittenListMissesAndDoesNotNeed) {
  ReportFixture fx;
  const IdentifierId a = fx.identifier("a");
  const IdentifierId props = fx.identifier("props");
  // Not reactive and of a stable shape, so it may be left out of a written list.
  const IdentifierId set_count =
      fx.identifier("setCount", Type::function(Type::poly(), "BuiltInSetState", false), false);
  const IdentifierId count = fx.identifier("count", Type::primitive(), false);
  // Reactive by default, so its stable shape does not excuse it; it only changes the text of its
  // label.
  const IdentifierId ref = fx.identifier("ref", Type::object("BuiltInUseRefId"));
  const IdentifierId temp = fx.identifier(std::nullopt);
  // Also reactive, yet never reported as missing, since effect events are skipped before
  // reactivity is looked at.
  const IdentifierId on_tick =
      fx.identifier("onTick", Type::function(Type::poly(), "BuiltInEffectEventFunction", false));
  struct Case {
    const char* name;
    std::vector<CollectedDependency> collected;
    std::vector<ManualMemoDependency> written;
    std::vector<std::string> expected;
  };
  const std::string extra_global =
      "Unnecessary dependency `Math`. Values declared outside of a component/hook should not be "
      "listed as dependencies as the component will not re-render if they change";
  // In the first row, sorting puts `a` before `a.b` and shortening leaves `a` alone. The written
  // `a.b` does not cover it, so `a` is missing and `a.b` is extra, and as both halves are reported
  // there is no list label. In the row with `x` and `?x`, neither covers the other because
  // shortening compares the flags. In the last row `a` cannot move past the unnamed root, so the
  // order stays as given.
  const Case cases[] = {
      {"a.b and a shorten to a, so a written a.b is too precise",
       {fx.local(a, {"b"}), fx.local(a)},
       {fx.written(a, {"b"})},
       {"Found missing/extra memoization dependencies", kMemoMissing + ". " + kMemoExtra,
        "Missing dependency `a`", "Overly precise dependency `a.b`, use `a` instead"}},
      {"a deeper read is covered", {fx.local(a, {"b", "c"})}, {fx.written(a, {"b"})}, {}},
      {"optional flags are not compared when matching",
       {fx.local(a, {"?b"})},
       {fx.written(a, {"b"})},
       {}},
      {"an optional and a plain step both stay, the optional one first",
       {fx.local(props, {"x"}), fx.local(props, {"?x"})},
       {},
       {"Found missing memoization dependencies", kMemoMissing, kListLabel,
        "Missing dependency `props?.x`", "Missing dependency `props.x`"}},
      {"a state setter and a primitive constant need not be listed",
       {fx.local(set_count), fx.local(count)},
       {},
       {}},
      {"a written global is never needed, read or not",
       {fx.global("Math"), fx.local(a)},
       {fx.written(a), fx.written_global("Math")},
       {"Found extra memoization dependencies", kMemoExtra, extra_global}},
      {"a reactive ref keeps its missing label with the hint",
       {fx.local(ref)},
       {},
       {"Found missing memoization dependencies", kMemoMissing, kListLabel,
        "Missing dependency `ref`" + std::string(kStableHint)}},
      {"roots without a name print as such",
       {fx.local(temp, {"y"})},
       {},
       {"Found missing memoization dependencies", kMemoMissing, kListLabel,
        "Missing dependency `<unnamed>.y`"}},
      {"an effect event is never missing and must not be listed",
       {fx.local(on_tick)},
       {fx.written(on_tick)},
       {"Found extra memoization dependencies", kMemoExtra,
        "Functions returned from `useEffectEvent` must not be included in the dependency array. "
        "Remove `onTick` from the dependencies."}},
      {"roots sort by name, unnamed roots stay where they are",
       {fx.local(props), fx.local(temp), fx.local(a)},
       {},
       {"Found missing memoization dependencies", kMemoMissing, kListLabel,
        "Missing dependency `props`", "Missing dependency `<unnamed>`", "Missing dependency `a`"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fx.report(c.collected, c.written), c.expected) << c.name;
  }
}

TEST(DependencyReportTest, TheModeChoosesWhatAnEffectReports) {
  ReportFixture fx;
  const IdentifierId a = fx.identifier("a");
  const IdentifierId b = fx.identifier("b");
  const IdentifierId c = fx.identifier("c");
  // `a` is read and written, so it matches in every call. `c` is written but not read and is
  // always extra, while `b` is missing only when `with_missing` is set. The mode alone then
  // decides which of the two shows up.
  const auto report = [&](ExhaustiveEffectDependencies mode, bool with_missing) {
    std::vector<CollectedDependency> collected{fx.local(a)};
    if (with_missing) collected.push_back(fx.local(b));
    return fx.report(collected, {fx.written(a), fx.written(c)},
                     ErrorCategory::EffectExhaustiveDependencies, mode);
  };
  const std::vector<std::string> extra_only{"Found extra effect dependencies", kEffectExtra,
                                            "Unnecessary dependency `c`"};
  using Mode = ExhaustiveEffectDependencies;
  EXPECT_EQ(report(Mode::All, false), extra_only);
  EXPECT_EQ(report(Mode::ExtraOnly, false), extra_only);
  // `c` is still extra here, but this mode hides it, and with nothing missing there is no report
  // at all.
  EXPECT_EQ(report(Mode::MissingOnly, false), std::vector<std::string>{});
  EXPECT_EQ(report(Mode::All, true),
            (std::vector<std::string>{"Found missing/extra effect dependencies",
                                      kEffectMissing + ". " + kEffectExtra,
                                      "Missing dependency `b`", "Unnecessary dependency `c`"}));
  EXPECT_EQ(report(Mode::MissingOnly, true),
            (std::vector<std::string>{"Found missing effect dependencies", kEffectMissing,
                                      kListLabel, "Missing dependency `b`"}));
  // `b` is missing but not mentioned, so the result equals the one without it.
  EXPECT_EQ(report(Mode::ExtraOnly, true), extra_only);
}

TEST(DependencyReportTest, LongListsSortStablyAndOtherCategoriesAreInternalErrors) {
  ReportFixture fx;
  std::vector<IdentifierId> roots;
  std::vector<CollectedDependency> collected;
  // 26 roots named z down to a, written in that order: the report names them a to z.
  static const std::string kNames = "zyxwvutsrqponmlkjihgfedcba";
  for (size_t i = 0; i < kNames.size(); ++i) {
    // 26 entries exceed the insertion sort's limit of 20, so this list goes through
    // std::stable_sort.
    collected.push_back(fx.local(fx.identifier(std::string_view(kNames).substr(i, 1))));
  }
  std::vector<std::string> report = fx.report(collected, {});
  // The 3 lines before the names are the message, the help and the list label. The check has to
  // stop the test on a mismatch, since the loop indexes up to 28.
  ASSERT_EQ(report.size(), 3 + kNames.size());
  for (size_t i = 0; i < kNames.size(); ++i) {
    EXPECT_EQ(report[3 + i], "Missing dependency `" + std::string(1, char('a' + i)) + "`");
  }
  // `q` is reactive and not written, so there is a missing entry and the category check is
  // reached.
  std::vector<CollectedDependency> one{fx.local(fx.identifier("q"))};
  DependencyReportResult wrong =
      dependency_report(one, {}, fx.reactive, std::nullopt, ErrorCategory::Hooks,
                        ExhaustiveEffectDependencies::All, fx.env);
  // Has to hold before the error is dereferenced on the next line.
  ASSERT_TRUE(wrong.error.has_value());
  EXPECT_EQ(wrong.error->message(), "Unexpected error category: Hooks");
  // With nothing to report the category is not looked at.
  std::vector<CollectedDependency> none;
  EXPECT_FALSE(dependency_report(none, {}, fx.reactive, std::nullopt, ErrorCategory::Hooks,
                                 ExhaustiveEffectDependencies::All, fx.env)
                   .error.has_value());
}

}  // namespace
}  // namespace nuv::vavuv
