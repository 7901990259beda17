// The abstract values of the aliasing-effects inference: joins, reason
// texts, value sets and the elementary state operations.
#include "vuz_ovozi_vivevozu/inference/aliasing_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nuv::vavuv {
namespace {

using M = MutabilityKind;
using R = FreezeReason;

// Ids for the values a test makes by hand, far above those a run draws
// from 1, below the placeholders' bit.
ValueId take_value_id() {
  static ValueId next = ValueId(1) << 40;
  return next++;
}


IdentifierId id(uint32_t n) { return IdentifierId::from_usize(n); }
Place place(uint32_t n, OptSpan loc = std::nullopt) {
  return Place{id(n), Effect::Unknown, false, loc};
}

TEST(AliasingValues, JoinIsSymmetricAndFollowsTheTable) {
  struct Case {
    M a, b, joined;
  };
  const Case cases[] = {
      {M::Mutable, M::Mutable, M::Mutable},
      {M::Mutable, M::Frozen, M::PossiblyFrozen},
      {M::Mutable, M::Context, M::Context},
      {M::Mutable, M::Primitive, M::Mutable},
      {M::Mutable, M::Global, M::Mutable},
      {M::Context, M::Frozen, M::PossiblyFrozen},
      {M::Context, M::Primitive, M::Context},
      {M::Context, M::Global, M::Context},
      {M::Frozen, M::Primitive, M::Frozen},
      {M::Frozen, M::Global, M::Frozen},
      {M::Global, M::Primitive, M::Global},
      {M::PossiblyFrozen, M::Primitive, M::PossiblyFrozen},
      {M::PossiblyFrozen, M::Context, M::PossiblyFrozen},
      {M::Frozen, M::Frozen, M::Frozen},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join_kinds(c.a, c.b), c.joined)
        << mutability_kind_name(c.a) << " with " << mutability_kind_name(c.b);
    EXPECT_EQ(join_kinds(c.b, c.a), c.joined)
        << mutability_kind_name(c.b) << " with " << mutability_kind_name(c.a);
  }
}

TEST(AliasingValues, VariableHoldingSeveralValuesReadsAsTheirJoin) {
  EffectsState state;
  const ValueId mutable_value = take_value_id(), frozen_value = take_value_id();
  state.initialize(mutable_value, {M::Mutable, reason_mask(R::Other)});
  state.initialize(frozen_value, {M::Frozen, reason_mask(R::StateValue)});
  state.define(id(1), mutable_value);
  state.add_to_variable(id(1), frozen_value);
  EXPECT_EQ(state.kind_of(place(1)),
            (TrackedValue{M::PossiblyFrozen,
                          FreezeReasons(reason_mask(R::Other) | reason_mask(R::StateValue))}));

  const ValueId context = take_value_id(), primitive = take_value_id();
  state.initialize(context, {M::Context, 0});
  state.initialize(primitive, {M::Primitive, 0});
  state.define(id(2), context);
  state.add_to_variable(id(2), primitive);
  EXPECT_EQ(state.kind_of(place(2)).kind, M::Context);

  // Ids without a tracked value are skipped; none known reads as unknown.
  state.add_to_variable(id(2), take_value_id());
  EXPECT_EQ(state.kind_of(place(2)).kind, M::Context);
  state.define(id(3), take_value_id());
  EXPECT_EQ(state.kind_of(place(3)), kUnknownTrackedValue);
  EXPECT_FALSE(state.first_uninitialized_read().has_value());
}

TEST(AliasingValues, OnlyTheFirstReadOfAnUndefinedVariableIsRecorded) {
  EffectsState state;
  EXPECT_EQ(state.kind_of(place(7, Span(3, 5))), kUnknownTrackedValue);
  EXPECT_EQ(state.kind_of(place(8, Span(9, 10))), kUnknownTrackedValue);
  ASSERT_TRUE(state.first_uninitialized_read().has_value());
  EXPECT_EQ(state.first_uninitialized_read()->identifier, id(7));
  EXPECT_EQ(state.first_uninitialized_read()->loc, Span(3, 5));
  // A merge clears it: queued states never carry one.
  state.merge_from(EffectsState());
  EXPECT_FALSE(state.first_uninitialized_read().has_value());
}

TEST(AliasingValues, MutationReasonMessages) {
  struct Case {
    FreezeReasons reasons;
    std::string_view starts;
  };
  const Case cases[] = {
      {FreezeReasons(reason_mask(R::JsxOperand) | reason_mask(R::StateValue)),
       "Modifying a value used previously in JSX is not allowed"},
      {FreezeReasons(reason_mask(R::GlobalValue) | reason_mask(R::JsxOperand)),
       "Modifying a variable defined outside a component or hook"},
      {reason_mask(R::ContextValue), "Modifying a value returned from 'useContext()'"},
      {FreezeReasons(reason_mask(R::NonMutableReturn) | reason_mask(R::ComponentInput)),
       "Modifying a value returned from a function whose return value should not be mutated"},
      {reason_mask(R::ComponentInput), "Do not mutate component props or hook arguments"},
      {FreezeReasons(reason_mask(R::StateValue) | reason_mask(R::ReducerValue)),
       "Modifying a value returned from 'useState()'"},
      {reason_mask(R::ReducerValue), "Modifying a value returned from 'useReducer()'"},
      {FreezeReasons(reason_mask(R::EffectCapture) | reason_mask(R::HookArgument)),
       "Modifying a value used previously in an effect function"},
      {reason_mask(R::HookArgument),
       "Modifying a value previously passed as an argument to a hook"},
      {reason_mask(R::HookResult), "Modifying a value returned from a hook"},
      {reason_mask(R::Other), "This modifies a variable that Vavuv considers immutable"},
      {reason_mask(R::UnexplainedReason),
       "This modifies a variable that Vavuv considers immutable"},
      {0, "This modifies a variable that Vavuv considers immutable"},
  };
  for (const Case& c : cases) {
    const std::string_view text = mutation_reason_message(c.reasons);
    EXPECT_EQ(text.substr(0, c.starts.size()), c.starts) << c.reasons;
  }
  EXPECT_EQ(mutation_reason_message(reason_mask(R::Other)),
            "This modifies a variable that Vavuv considers immutable");
}

TEST(AliasingValues, LowestReasonPicksTheSmallestBit) {
  EXPECT_EQ(lowest_reason(FreezeReasons(reason_mask(R::HookArgument) | reason_mask(R::Other))),
            R::HookArgument);
  EXPECT_EQ(lowest_reason(reason_mask(R::Other)), R::Other);
  EXPECT_EQ(lowest_reason(0), R::Other);
}

TEST(AliasingValues, ValueSetKeepsOrderAcrossTheMoveToSharedForm) {
  ValueListsRef store;
  ValueLists& lists = *store;
  ValueSet set;
  const std::vector<ValueId> ids = {40, 10, 30, 20, 50, 5, 60};
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_TRUE(set.insert(ids[i], lists));
    EXPECT_FALSE(set.insert(ids[i], lists));  // a second add keeps one copy
    EXPECT_EQ(set.is_shared_form(), i >= ValueSet::kInline);
    const std::vector<ValueId> expected(ids.begin(), ids.begin() + i + 1);
    EXPECT_EQ(std::vector<ValueId>(set.ids().begin(), set.ids().end()), expected);
  }
  // A copy shares the set until one side changes it.
  ValueSet copy = set;
  EXPECT_TRUE(copy.shares_with(set));
  EXPECT_FALSE(value_set_adds_any(set, copy));
  EXPECT_TRUE(copy.insert(70, lists));
  EXPECT_FALSE(copy.shares_with(set));
  EXPECT_EQ(set.size(), ids.size());
  EXPECT_EQ(copy.size(), ids.size() + 1);
  EXPECT_TRUE(value_set_adds_any(set, copy));
  EXPECT_FALSE(value_set_adds_any(copy, set));
  EXPECT_FALSE(value_set_adds_any(set, ValueSet()));
}

// Sets grown from one shared list see only their own prefix of it, however
// the others extend or leave it.
TEST(AliasingValues, SetsGrownFromOneListSeeOnlyTheirOwnIds) {
  auto list = [](const ValueSet& set) {
    return std::vector<ValueId>(set.ids().begin(), set.ids().end());
  };
  ValueListsRef store;
  ValueLists& lists = *store;
  ValueSet base;
  for (ValueId id = 1; id <= 6; ++id) base.insert(id, lists);
  const std::vector<ValueId> six = list(base);

  ValueSet longer = base;
  EXPECT_TRUE(longer.insert(100, lists));  // at the list's end: appended in place
  EXPECT_FALSE(base.contains(100));
  EXPECT_EQ(list(base), six);
  EXPECT_TRUE(value_set_adds_any(base, longer));
  EXPECT_FALSE(value_set_adds_any(longer, base));

  ValueSet same = base;
  EXPECT_TRUE(same.insert(100, lists));  // the id already next in the list
  EXPECT_TRUE(same.shares_with(longer));
  EXPECT_TRUE(same.insert(200, lists));
  EXPECT_FALSE(longer.contains(200));
  EXPECT_EQ(longer.size(), 7u);

  ValueSet other = base;
  EXPECT_TRUE(other.insert(300, lists));  // differs from the next id: a list of its own
  EXPECT_FALSE(other.contains(100));
  EXPECT_FALSE(same.contains(300));
  EXPECT_EQ(list(other), (std::vector<ValueId>{1, 2, 3, 4, 5, 6, 300}));
  EXPECT_EQ(list(same), (std::vector<ValueId>{1, 2, 3, 4, 5, 6, 100, 200}));

  // Joining keeps the order of first insertion whichever way the lists relate.
  ValueSet joined = base;
  joined.insert_all(same, lists);
  EXPECT_EQ(list(joined), list(same));
  joined.insert_all(other, lists);
  EXPECT_EQ(list(joined), (std::vector<ValueId>{1, 2, 3, 4, 5, 6, 100, 200, 300}));
  ValueSet from_empty;
  from_empty.insert_all(other, lists);
  EXPECT_EQ(list(from_empty), list(other));
  EXPECT_EQ(list(base), six);
}

TEST(AliasingValues, FreshIdsNeverMeetPlaceholders) {
  const ValueId a = take_value_id(), b = take_value_id();
  EXPECT_NE(a, b);
  EXPECT_EQ(a & kPlaceholderValueBit, 0u);
  EXPECT_EQ(placeholder_value_id(id(0)), kPlaceholderValueBit);
  EXPECT_NE(placeholder_value_id(id(UINT32_MAX - 1)), placeholder_value_id(id(0)));
  EXPECT_EQ(placeholder_value_id(id(5)) & ~kPlaceholderValueBit, 5u);
}

TEST(AliasingValues, AssignSharesTheSetOrUsesAPlaceholder) {
  EffectsState state;
  const ValueId v = take_value_id();
  state.initialize(v, {M::Frozen, reason_mask(R::HookResult)});
  state.define(id(1), v);
  state.assign(id(2), id(1));
  EXPECT_EQ(state.values_of(id(2)), std::vector<ValueId>{v});

  state.assign(id(3), id(9));  // 9 has no values
  EXPECT_EQ(state.values_of(id(3)), std::vector<ValueId>{placeholder_value_id(id(9))});
  EXPECT_EQ(*state.value(placeholder_value_id(id(9))), kUnknownTrackedValue);
  // The placeholder keeps a value it already has.
  state.initialize(placeholder_value_id(id(9)), {M::Primitive, 0});
  state.assign(id(4), id(9));
  EXPECT_EQ(state.value(placeholder_value_id(id(9)))->kind, M::Primitive);
}

// The applier looks a variable up once and hands the set to the kind and
// the assignment: each must answer and write what the lookup by identifier
// does, reads of absent variables recorded alike.
TEST(AliasingValues, KindAndAssignOfAFoundSetMatchTheLookups) {
  EffectsState looked_up;
  const ValueId frozen = take_value_id(), mutable_value = take_value_id();
  looked_up.initialize(frozen, {M::Frozen, reason_mask(R::JsxOperand)});
  looked_up.initialize(mutable_value, {M::Mutable, reason_mask(R::Other)});
  looked_up.define(id(1), frozen);
  looked_up.define(id(2), frozen);
  looked_up.add_to_variable(id(2), mutable_value);  // a join of two kinds
  looked_up.define(id(3), take_value_id());         // a value with no kind
  EffectsState found = looked_up;
  // 9 and 8 are absent: only the first read is recorded, with its place.
  const Place reads[] = {place(1), place(2), place(3), place(9, Span(4, 6)), place(8, Span(7, 8))};
  for (const Place& read : reads) {
    SCOPED_TRACE(read.identifier.index());
    EXPECT_EQ(found.kind_of_found(found.variable(read.identifier), read), looked_up.kind_of(read));
    ASSERT_EQ(found.first_uninitialized_read().has_value(),
              looked_up.first_uninitialized_read().has_value());
    if (found.first_uninitialized_read()) {
      EXPECT_EQ(found.first_uninitialized_read()->identifier,
                looked_up.first_uninitialized_read()->identifier);
      EXPECT_EQ(found.first_uninitialized_read()->loc, looked_up.first_uninitialized_read()->loc);
    }
    const IdentifierId into = id(100 + uint32_t(read.identifier.index()));
    found.assign_found(into, read.identifier, found.variable(read.identifier));
    looked_up.assign(into, read.identifier);
    EXPECT_EQ(found.values_of(into), looked_up.values_of(into));
    EXPECT_EQ(found.peek_kind(into), looked_up.peek_kind(into));
  }
  EXPECT_EQ(found.first_uninitialized_read()->identifier, id(9));
  EXPECT_TRUE(found.values() == looked_up.values());
}

TEST(AliasingValues, CopiesShareUntilChangedAndMergesReportChanges) {
  EffectsState base;
  const ValueId a = take_value_id(), b = take_value_id();
  base.initialize(a, {M::Mutable, reason_mask(R::Other)});
  base.define(id(1), a);
  EffectsState copy = base;
  copy.initialize(b, {M::Frozen, reason_mask(R::JsxOperand)});
  copy.add_to_variable(id(1), b);
  copy.initialize(a, {M::Frozen, reason_mask(R::JsxOperand)});
  EXPECT_EQ(base.values().size(), 1u);  // the original is untouched
  EXPECT_EQ(base.value(a)->kind, M::Mutable);
  EXPECT_EQ(base.values_of(id(1)).size(), 1u);

  EffectsState merged = base;
  EXPECT_TRUE(merged.merge_from(copy));
  EXPECT_EQ(merged.value(a)->kind, M::PossiblyFrozen);
  EXPECT_EQ(merged.values_of(id(1)), (std::vector<ValueId>{a, b}));
  EXPECT_FALSE(merged.merge_from(copy));  // nothing new the second time
  EXPECT_FALSE(merged.merge_from(merged));
}

// The lists behind long sets belong to the store of the states that made
// them. A state that took a set from a state of another store in a join
// keeps that store: the set still reads, and grows, once the state it came
// from and every copy of it are gone. A run's store, emptied for the next
// run, is one no state holds any more.
TEST(AliasingValues, AJoinKeepsTheListsItTookFromAnotherStore) {
  const std::vector<ValueId> ids = {take_value_id(), take_value_id(), take_value_id(),
                                    take_value_id(), take_value_id()};
  EffectsState joined;
  {
    EffectsState other;
    for (ValueId v : ids) other.add_to_variable(id(1), v);
    ASSERT_TRUE(other.variable(id(1))->is_shared_form());
    EffectsState copy = other;
    ASSERT_TRUE(joined.merge_from(copy));
    EXPECT_TRUE(joined.variable(id(1))->shares_with(*other.variable(id(1))));
  }
  EXPECT_EQ(joined.values_of(id(1)), ids);
  const ValueId more = take_value_id();
  EXPECT_TRUE(joined.add_to_variable(id(1), more));
  std::vector<ValueId> grown = ids;
  grown.push_back(more);
  EXPECT_EQ(joined.values_of(id(1)), grown);

  ValueListsRef run;
  {
    EffectsState state(false, run);
    for (ValueId v : ids) state.add_to_variable(id(2), v);
    EXPECT_GT(run->list_count(), 0u);
    EXPECT_FALSE(run->sole());
  }
  EXPECT_TRUE(run->sole());
}

// A join weighs folding either state into the other. The shortcut that
// counts only the cheaper side must give the very costs of two full counts
// (the second capped by the first), on states that branched from each
// other at many depths: some a few entries apart, some thousands, with
// values from fresh ids and placeholders and variables spread over
// identifier ranges far apart.
TEST(AliasingValues, MergeCostsCountedFromTheCheaperSideAreThoseOfBothCounts) {
  uint32_t seed = 17;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  // Each state branches from an earlier one and adds a run of entries, as
  // a block does: mostly values and variables made after every other,
  // sometimes a rewrite of an old one, a placeholder, or a variable far
  // from the rest.
  std::vector<EffectsState> states(1);
  uint32_t fresh = 0;
  for (int made = 0; made < 120; ++made) {
    EffectsState state = states[next(uint32_t(states.size()))];
    const uint32_t run = 1 + next(next(4) == 0 ? 600 : 12);
    for (uint32_t i = 0; i < run; ++i) {
      const ValueId value = next(10) == 0 ? placeholder_value_id(id(next(3000)))
                                          : take_value_id();
      state.initialize(value, TrackedValue{M(next(6)), FreezeReasons(1u << next(4))});
      const uint32_t pick = next(12);
      const uint32_t variable = pick == 0   ? next(fresh + 1)
                                : pick == 1 ? 900000 + next(200)
                                            : fresh++;
      if (next(3) == 0) {
        state.add_to_variable(id(variable), value);
      } else {
        state.define(id(variable), value);
      }
    }
    states.push_back(std::move(state));
  }
  size_t large = 0, lopsided = 0;
  for (const EffectsState& a : states) {
    for (const EffectsState& b : states) {
      const size_t into_a = a.merge_cost(b);
      const size_t into_b = b.merge_cost(a, into_a);
      const MergeCosts costs = merge_costs(a, b);
      EXPECT_EQ(costs.into_a, into_a);
      EXPECT_EQ(costs.into_b, into_b);
      const size_t full_b = b.merge_cost(a);
      constexpr size_t kFirst = kFirstMergeCostLimit;
      if (std::min(into_a, full_b) > kFirst) ++large;
      // Some limit lies above the cheap side and at most the other.
      if (into_a >= kFirst && (full_b < kFirst || into_a > 4 * full_b)) ++lopsided;
    }
  }
  // Pairs with one side cheap and the other not were met, and pairs whose
  // cheaper side still needs the limit to grow.
  EXPECT_GT(lopsided, 20u);
  EXPECT_GT(large, 20u);
}

}  // namespace
}  // namespace nuv::vavuv
