// Preserved manual memoization, on reactive trees built by hand: the scopes
// and their dependencies stand as the scope passes would leave them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/validation/validate_preserved_manual_memoization.h"

namespace nuv::vavuv {
namespace {

// The explanation of each case is appended directly, so the trailing space belongs to the expected
// text.
const std::string kLead =
    "Vavuv Compiler has skipped optimizing this component because the existing manual memoization "
    "could not be preserved. The inferred dependencies did not match the manually specified "
    "dependencies, which could cause the value to change more or less frequently than expected. ";

// Builds statements, scopes and identifiers in one arena and one environment, so they stay usable
// over several runs of the same tree. Instruction ids and source spans come from counters that
// advance as statements are built, so the order of the builder calls is the order of the ids.
struct MemoTree {
  Allocator arena;
  Environment env = Environment::new_(&arena, EnvironmentConfig{});
  uint32_t next_id = 1;
  // The first drawn span starts at 110, above the fixed starts 5, 10 and 20 that a start marker
  // carries, so the number in a label tells which place it points to.
  uint32_t next_span = 100;

  Span span() {
    next_span += 10;
    return Span{next_span, next_span + 4};
  }
  // The same span goes into the identifier and into the place, so a label reads the same start
  // whichever of the two it is taken from.
  Place place(std::optional<std::string_view> name) {
    const IdentifierId id = env.new_identifier();
    Identifier& identifier = env.tables.identifiers[id];
    if (name) identifier.name = IdentifierName{IdentifierNameKind::Named, *name};
    identifier.loc = span();
    return Place{id, Effect::Read, true, identifier.loc};
  }
  // Each step is a plain property read without a location: the steps "a" and "b" after the root
  // props stand for props.a.b.
  ArenaVec<DependencyPathEntry> path(std::initializer_list<std::string_view> steps) {
    ArenaVec<DependencyPathEntry> out(arena);
    for (std::string_view step : steps) out.push({step, std::nullopt, false});
    return out;
  }
  ManualMemoDependency written(const Place& root,
                               std::initializer_list<std::string_view> steps = {}) {
    ManualMemoDependency d;
    d.root_place = root;
    d.path = path(steps);
    d.loc = root.loc;
    return d;
  }
  // The id is read just before the push, so the scope carries the id under which the table files
  // it; no other scope may be pushed in between. A scope made here is only a table entry: until a
  // statement places it in the tree, the walk cannot see it complete.
  ReactiveScopeId scope(
      std::initializer_list<std::pair<Place, std::initializer_list<std::string_view>>> deps) {
    ReactiveScope scope;
    scope.id = env.tables.scopes.next_id();
    scope.dependencies = ArenaVec<ReactiveScopeDependency>(arena);
    for (const auto& [place, steps] : deps) {
      scope.dependencies.push(
          ReactiveScopeDependency{place.identifier, true, path(steps), std::nullopt});
    }
    return env.tables.scopes.push(scope);
  }
  // The scope is written to the identifier table and not to the place, so it also holds for places
  // copied earlier and for statements already built from them.
  void put_in(const Place& place, ReactiveScopeId scope) {
    env.tables.identifiers[place.identifier].scope = scope;
  }
  ReactiveStatement instruction(std::optional<Place> lvalue, InstructionValue value) {
    ReactiveInstruction instruction;
    instruction.lvalue = lvalue;
    instruction.value = ReactiveValue{value};
    instruction.id = InstructionId::from_usize(next_id++);
    instruction.loc = span();
    return make_instruction_statement(instruction);
  }
  // An empty vector stands for a written `[]`, while nullopt leaves the marker without a list. The
  // list starts at 10 and the marker itself at 20, which are the numbers the expected labels end
  // in.
  ReactiveStatement start(uint32_t id, std::optional<std::vector<ManualMemoDependency>> deps,
                          bool invalid = false) {
    StartMemoize start;
    start.manual_memo_id = id;
    if (deps) {
      start.deps = ArenaVec<ManualMemoDependency>(arena);
      for (const ManualMemoDependency& d : *deps) start.deps->push(d);
    }
    start.deps_loc = Span{10, 14};
    start.loc = Span{20, 30};
    start.flag = invalid ? 1 : 0;
    ReactiveStatement s = instruction(place(std::nullopt), start);
    // Replaces the span that instruction() drew, so the label for the start of the callback reads
    // 5 in each test.
    s.instruction()->loc = Span{5, 40};
    return s;
  }
  // `decl` is the value judged when the region ends. In a regular region `id` is the one given to
  // start(); the last test shows what a different id leads to.
  ReactiveStatement finish(uint32_t id, const Place& decl, bool pruned = false) {
    return instruction(place(std::nullopt), FinishMemoize{decl, id, pruned, std::nullopt});
  }
  ReactiveStatement scope_block(ReactiveScopeId scope, std::vector<ReactiveStatement> body) {
    ReactiveBlock block(arena);
    for (const ReactiveStatement& s : body) block.push(s);
    return make_scope_statement(block, scope, arena);
  }

  // Each diagnostic as its help, then its labels "text @ start". Unless
  // `unplaced`, the tree first holds an unrelated pruned scope, as a
  // function whose scopes were placed does.
  std::vector<std::string> run(std::vector<ReactiveStatement> body, bool unplaced = false) {
    ReactiveFunction fn;
    fn.body = ReactiveBlock(arena);
    if (!unplaced) {
      // This scope is empty and has no dependencies, so it adds no finding of its own.
      fn.body.push(make_pruned_scope_statement(ReactiveBlock(arena), scope({}), arena));
    }
    for (const ReactiveStatement& s : body) fn.body.push(s);
    // Findings of an earlier run on the same tree are dropped here, so each run returns just its
    // own.
    env.errors.list.clear();
    validate_preserved_manual_memoization(fn, env);
    std::vector<std::string> out;
    for (const NuvDiagnostic& d : env.errors.list) {
      EXPECT_EQ(d.message(), "Existing memoization could not be preserved");
      std::string line(d.help().value_or(""));
      for (const LabeledSpan& label : d.labels()) {
        line += " | " + std::string(label.label ? label.label->as_str() : "") + " @ " +
                std::to_string(label.span.start);
      }
      out.push_back(line);
    }
    return out;
  }
};

// The 10 is the start of the list span set by start().
const std::string kListLabel =
    " | This dependency list does not match the dependencies inferred from the callback @ 10";

TEST(PreservedMemoizationTest, InferredDependenciesAreComparedWithTheWrittenOnes) {
  // Each entry is a root name with its property steps. `inferred` becomes the dependencies of a
  // single scope, `written` the list on the start marker.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::vector<std::string_view>>> inferred;
    std::vector<std::pair<const char*, std::vector<std::string_view>>> written;
    std::string explanation;  // empty: no report
  };
  // A read below a written path is covered, so props.a.b against props.a gives no report. The step
  // `current` is treated differently: ref against ref.current and ref.current against ref are both
  // reported. The bracketed part of the text shows the whole written list in its order, as in
  // [props.y, a].
  const Case cases[] = {
      {"a scope reading b beside the written a",
       {{"a", {}}, {"b", {}}},
       {{"a", {}}},
       "The inferred dependency was `b`, but the source dependencies were [a]. Inferred different "
       "dependency than source"},
      {"a deeper read than written is covered", {{"props", {"a", "b"}}}, {{"props", {"a"}}}, ""},
      {"a shallower read than written",
       {{"props", {"a"}}},
       {{"props", {"a", "b"}}},
       "The inferred dependency was `props.a`, but the source dependencies were [props.a.b]. "
       "Inferred less specific property than source"},
      {"a written ref.current against the ref",
       {{"ref", {}}},
       {{"ref", {"current"}}},
       "The inferred dependency was `ref`, but the source dependencies were [ref.current]. "
       "Differences in ref.current access"},
      {"a deeper read through current",
       {{"ref", {"current"}}},
       {{"ref", {}}},
       "The inferred dependency was `ref.current`, but the source dependencies were [ref]. "
       "Differences in ref.current access"},
      {"a different property",
       {{"props", {"x"}}},
       {{"props", {"y"}}, {"a", {}}},
       "The inferred dependency was `props.x`, but the source dependencies were [props.y, a]. "
       "Inferred different dependency than source"},
      {"an empty written list",
       {{"x", {}}},
       {},
       "The inferred dependency was `x`, but the source dependencies were []. Inferred dependency "
       "not present in source"},
  };
  for (const Case& c : cases) {
    MemoTree tree;
    std::map<std::string, Place> roots;
    // Hands out one place per name within a case, so `props` in the inferred and in the written
    // list is the same identifier. Two separate places would have nothing but the name in common.
    const auto root = [&](const char* name) {
      auto it = roots.find(name);
      if (it == roots.end()) it = roots.emplace(name, tree.place(std::string_view(name))).first;
      return it->second;
    };
    std::vector<ManualMemoDependency> written;
    for (const auto& [name, steps] : c.written) {
      ManualMemoDependency d = tree.written(root(name));
      for (std::string_view step : steps) d.path.push({step, std::nullopt, false});
      written.push_back(d);
    }
    ReactiveScope scope;
    scope.id = tree.env.tables.scopes.next_id();
    scope.dependencies = ArenaVec<ReactiveScopeDependency>(tree.arena);
    for (const auto& [name, steps] : c.inferred) {
      ArenaVec<DependencyPathEntry> path(tree.arena);
      for (std::string_view step : steps) path.push({step, std::nullopt, false});
      scope.dependencies.push(
          ReactiveScopeDependency{root(name).identifier, true, path, std::nullopt});
    }
    const ReactiveScopeId id = tree.env.tables.scopes.push(scope);
    const Place value = tree.place(std::nullopt);
    // The value belongs to the scope that stands between start and finish. That scope has
    // completed by the time the value is judged, so a report can come only from the dependencies.
    tree.put_in(value, id);
    const std::vector<std::string> found = tree.run(
        {tree.start(1, written), tree.scope_block(id, {tree.instruction(value, Primitive{1.0})}),
         tree.finish(1, value)});
    if (c.explanation.empty()) {
      EXPECT_EQ(found, std::vector<std::string>{}) << c.name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    // Only the beginning is compared, because the text goes on with the label of the dependency,
    // whose start is a drawn number. With position 0, rfind can match nowhere but at the front.
    EXPECT_EQ(found[0].rfind(kLead + c.explanation + kListLabel, 0), 0u) << c.name << "\n"
                                                                         << found[0];
    // The dependency is labelled where its identifier stands.
    EXPECT_NE(found[0].find(" | This dependency is inferred here @ "), std::string::npos) << c.name;
  }
}

// The scope reads y and a, while the list names only a. What keeps y out of the report is the
// StoreLocal between the start and the scope, which declares it inside the region. The case of b
// beside a in the test above has the same lists without such a store, and is reported.
TEST(PreservedMemoizationTest, ValuesDeclaredInsideTheRegionAreNoDependencies) {
  MemoTree tree;
  const Place a = tree.place("a");
  const Place y = tree.place("y");
  const Place one = tree.place(std::nullopt);
  const ReactiveScopeId scope = tree.scope({{y, {}}, {a, {}}});
  const Place value = tree.place(std::nullopt);
  tree.put_in(value, scope);
  EXPECT_EQ(
      tree.run({tree.start(1, std::vector{tree.written(a)}), tree.instruction(one, Primitive{2.0}),
                tree.instruction(tree.place(std::nullopt),
                                 StoreLocal{LValue{y, InstructionKind::Const}, one}),
                tree.scope_block(scope, {tree.instruction(value, LoadLocal{y})}),
                tree.finish(1, value)}),
      std::vector<std::string>{});
}

// The report of a value left unmemoized at 20 in a region whose callback
// starts at 5.
const std::string kNotPreserved =
    "Vavuv Compiler could not prove that this useMemo/useCallback remains memoized. Fix related "
    "Vavuv Compiler errors inside the callback first. If manual memoization is not required for "
    "semantics, remove it; otherwise restructure the callback to avoid values that invalidate "
    "memoization | Manual memoization is not preserved here @ 20 | Manual memoization callback "
    "starts here @ 5";

TEST(PreservedMemoizationTest, ListedValuesStillBuiltAndValuesLeftUnmemoizedAreReported) {
  const std::string mutated =
      "Vavuv Compiler has skipped optimizing this component because the existing manual "
      "memoization could not be preserved. This dependency may be mutated later, which could cause "
      "the value to change unexpectedly | This dependency may be modified later @ ";
  {
    // `items` is built by a scope that is still open where the region starts.
    MemoTree tree;
    // The scope gets an id but no block in the tree, so nothing has completed it when the start
    // lists `items`. The finished value has neither a scope nor an assignment, which leaves the
    // dependency as the one finding.
    const Place items = tree.place("items");
    const ReactiveScopeId open = tree.scope({});
    tree.put_in(items, open);
    const Place value = tree.place(std::nullopt);
    EXPECT_EQ(tree.run({tree.start(1, std::vector{tree.written(items)}), tree.finish(1, value)}),
              std::vector<std::string>{mutated + std::to_string(items.loc->start)});
  }
  {
    // The value's scope closes only after the region ends.
    MemoTree tree;
    // At first the scope has no block in the tree, which stands for one that closes later. The
    // runs below each vary one thing: whether any scope is placed, the flag on the start, the
    // pruned mark on the finish, and last the scope's own block before the finish.
    const ReactiveScopeId late = tree.scope({});
    const Place value = tree.place(std::nullopt);
    tree.put_in(value, late);
    // Two runs share these statements, so their different results can come only from the leading
    // pruned scope.
    const std::vector<ReactiveStatement> region = {
        tree.start(1, std::vector<ManualMemoDependency>{}), tree.finish(1, value)};
    EXPECT_EQ(tree.run(region), std::vector<std::string>{kNotPreserved});
    // A tree that places no scope at all cannot tell.
    EXPECT_EQ(tree.run(region, true), std::vector<std::string>{});
    // Flagged by the dependency check, or pruned at the end: nothing.
    EXPECT_EQ(
        tree.run({tree.start(1, std::vector<ManualMemoDependency>{}, true), tree.finish(1, value)}),
        std::vector<std::string>{});
    EXPECT_EQ(
        tree.run({tree.start(1, std::vector<ManualMemoDependency>{}), tree.finish(1, value, true)}),
        std::vector<std::string>{});
    // Once the scope has completed before the end, the value is memoized.
    EXPECT_EQ(tree.run({tree.start(1, std::vector<ManualMemoDependency>{}),
                        tree.scope_block(late, {tree.instruction(value, Primitive{1.0})}),
                        tree.finish(1, value)}),
              std::vector<std::string>{});
  }
  {
    // Without a scope of its own, the value is judged by what was assigned
    // to it inside the region; a value with neither is never reported.
    MemoTree tree;
    const ReactiveScopeId late = tree.scope({});
    // `result` itself gets no scope; only the temporary `built` belongs to the incomplete one. The
    // report therefore has to come through the reassignment from `built`.
    const Place result = tree.place("result");
    const Place built = tree.place(std::nullopt);
    tree.put_in(built, late);
    EXPECT_EQ(
        tree.run({tree.start(1, std::vector<ManualMemoDependency>{}),
                  tree.instruction(tree.place(std::nullopt),
                                   StoreLocal{LValue{result, InstructionKind::Reassign}, built}),
                  tree.finish(1, result)}),
        std::vector<std::string>{kNotPreserved});
    // The same identifiers without the store: nothing links `result` to `built` now. This also
    // shows that an assignment seen in one run is not remembered in the next.
    EXPECT_EQ(
        tree.run({tree.start(1, std::vector<ManualMemoDependency>{}), tree.finish(1, result)}),
        std::vector<std::string>{});
  }
}

// The check reads a function only when it starts a manual memoization;
// the start is found wherever the walk meets it: at the top, in a scope or
// a pruned scope, or inside a value as one of a sequence's instructions,
// also below a logical or an optional value. Without a start, a value left
// unmemoized is not reported.
TEST(PreservedMemoizationTest, MemoizationStartsAreFoundWhereverTheWalkMeetsThem) {
  enum class Where { Top, Scope, PrunedScope, Sequence, UnderLogical, UnderOptional, Nowhere };
  const struct {
    const char* name;
    Where where;
  } cases[] = {
      {"at the top", Where::Top},
      {"in a scope", Where::Scope},
      {"in a pruned scope", Where::PrunedScope},
      {"in a sequence", Where::Sequence},
      {"in a sequence below a logical value", Where::UnderLogical},
      {"in a sequence below an optional value", Where::UnderOptional},
      {"without a start", Where::Nowhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoTree tree;
    // `late` is never placed, so each region that gets opened has to end in a report. `other` only
    // serves to hold the start in the two scope cases.
    const ReactiveScopeId late = tree.scope({});
    const ReactiveScopeId other = tree.scope({});
    const Place value = tree.place(std::nullopt);
    tree.put_in(value, late);
    // Built in every case, but for Nowhere it is not added to the body.
    ReactiveStatement start = tree.start(1, std::vector<ManualMemoDependency>{});
    // A sequence whose first instruction is the start.
    auto sequence = [&]() {
      // The instruction is copied together with its span, so the callback label still reads 5 when
      // the start sits inside a value. The array comes from the arena because the sequence only
      // keeps a view of it, which must outlast this lambda.
      ReactiveInstruction* inner = tree.arena.alloc_array<ReactiveInstruction>(1);
      inner[0] = *start.instruction();
      return ReactiveValue{
          SequenceValue{std::span<ReactiveInstruction>(inner, 1),
                        box_value(ReactiveValue{Primitive{1.0}}, tree.arena), InstructionId{}}};
    };
    // Puts the value into an ordinary instruction in place of a dummy primitive, so the start can
    // be found only by looking inside the value.
    auto holding = [&](ReactiveValue held) {
      ReactiveStatement s = tree.instruction(tree.place(std::nullopt), Primitive{0.0});
      s.instruction()->value = held;
      return s;
    };
    std::vector<ReactiveStatement> body;
    auto block_of = [&](ReactiveStatement s) {
      ReactiveBlock block(tree.arena);
      block.push(s);
      return block;
    };
    switch (c.where) {
      case Where::Top:
        body.push_back(start);
        break;
      case Where::Scope:
        body.push_back(make_scope_statement(block_of(start), other, tree.arena));
        break;
      case Where::PrunedScope:
        body.push_back(make_pruned_scope_statement(block_of(start), other, tree.arena));
        break;
      case Where::Sequence:
        body.push_back(holding(sequence()));
        break;
      case Where::UnderLogical:
        // The start sits in the second operand, behind a plain primitive, so looking at the first
        // operand alone would miss it.
        body.push_back(holding(ReactiveValue{
            LogicalValue{box_value(ReactiveValue{Primitive{1.0}}, tree.arena),
                         box_value(sequence(), tree.arena), 0}}));
        break;
      case Where::UnderOptional:
        body.push_back(holding(ReactiveValue{OptionalValue{box_value(sequence(), tree.arena)}}));
        break;
      case Where::Nowhere:
        break;
    }
    // The finish stands at the top level in each case, so a region opened inside a scope or a
    // value has to stay open past the end of whatever held its start.
    body.push_back(tree.finish(1, value));
    // For Nowhere the value's scope is just as incomplete as in the other cases; only the lack of
    // a start keeps the result empty.
    const std::vector<std::string> expected =
        c.where == Where::Nowhere ? std::vector<std::string>{}
                                  : std::vector<std::string>{kNotPreserved};
    EXPECT_EQ(tree.run(body), expected);
  }
}

TEST(PreservedMemoizationTest, IrregularMarkersAreToleratedWithoutReports) {
  MemoTree tree;
  const ReactiveScopeId late = tree.scope({});
  const Place inner = tree.place(std::nullopt);
  const Place outer = tree.place(std::nullopt);
  // Both values belong to a scope that is never placed, so either finish would give a report if
  // its value were checked. The empty result thus shows that neither was.
  tree.put_in(inner, late);
  tree.put_in(outer, late);
  // The inner start is ignored, the inner finish closes the outer region
  // unchecked, the outer finish finds nothing open.
  EXPECT_EQ(tree.run({tree.start(1, std::vector<ManualMemoDependency>{}),
                      tree.start(2, std::vector<ManualMemoDependency>{}), tree.finish(2, inner),
                      tree.finish(1, outer)}),
            std::vector<std::string>{});
  // A region left open at the end is dropped.
  EXPECT_EQ(tree.run({tree.start(3, std::vector<ManualMemoDependency>{})}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace nuv::vavuv
