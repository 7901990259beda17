/*
 * Defines how mutability kinds join, how sets of possible values are stored and grown, and how two
 * analysis states merge. A state maps value ids to tracked values and identifiers to value sets.
 * Small sets keep their ids inline; larger ones are prefixes of lists owned by a `ValueLists`
 * store and shared between sets. Because sets point into those lists, a state that takes sets from
 * another must also keep the other's store alive.
 */
#include "vuz_ovozi_vivevozu/inference/aliasing_effects.h"

#include <algorithm>
#include <array>
#include <bit>

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {

FreezeReason lowest_reason(FreezeReasons reasons) {
  // Zero has to be handled first: counting trailing zeros would yield the bit width, not a reason.
  // Otherwise the lowest set bit's position is the reason, so mask 0b1100 gives the reason
  // numbered 2.
  if (reasons == 0) return FreezeReason::Other;
  return FreezeReason(std::countr_zero(unsigned(reasons)));
}

namespace effects_internal {

namespace {

constexpr MutabilityKind join_rule(MutabilityKind a, MutabilityKind b) {
  using K = MutabilityKind;
  // Equal kinds must leave here, since the final fall-through returns Global and would otherwise
  // also turn Primitive with Primitive into Global.
  if (a == b) return a;
  if (a == K::PossiblyFrozen || b == K::PossiblyFrozen) return K::PossiblyFrozen;
  auto either = [&](K x, K y) { return (a == x && b == y) || (a == y && b == x); };
  if (either(K::Mutable, K::Frozen)) return K::PossiblyFrozen;
  if (either(K::Mutable, K::Context)) return K::Context;
  if (either(K::Mutable, K::Primitive) || either(K::Mutable, K::Global)) return K::Mutable;
  if (either(K::Context, K::Frozen)) return K::PossiblyFrozen;
  if (either(K::Context, K::Primitive) || either(K::Context, K::Global)) return K::Context;
  if (either(K::Frozen, K::Primitive) || either(K::Frozen, K::Global)) return K::Frozen;
  // Global with Primitive is all that is left.
  return K::Global;
}

}  // namespace

MutabilityKind join_kinds_by_rule(MutabilityKind a, MutabilityKind b) { return join_rule(a, b); }

// Filled at compile time from the same rule as `join_kinds_by_rule`, so a changed rule reaches
// both.
constexpr std::array<std::array<MutabilityKind, kKinds>, kKinds> kJoinTable = [] {
  std::array<std::array<MutabilityKind, kKinds>, kKinds> table{};
  for (size_t a = 0; a < kKinds; ++a) {
    for (size_t b = 0; b < kKinds; ++b) table[a][b] = join_rule(MutabilityKind(a), MutabilityKind(b));
  }
  return table;
}();

}  // namespace effects_internal

std::string_view mutation_reason_message(FreezeReasons reasons) {
  // The first mask present decides, in this order.
  static constexpr std::pair<FreezeReason, LongText> kOrder[] = {
      {FreezeReason::GlobalValue, LongText::MutateGlobalValue},
      {FreezeReason::JsxOperand, LongText::MutateJsxOperand},
      {FreezeReason::ContextValue, LongText::MutateContextValue},
      {FreezeReason::NonMutableReturn, LongText::MutateNonMutableReturn},
      {FreezeReason::ComponentInput, LongText::MutateComponentInput},
      {FreezeReason::StateValue, LongText::MutateStateValue},
      {FreezeReason::ReducerValue, LongText::MutateReducerValue},
      {FreezeReason::EffectCapture, LongText::MutateEffectCapture},
      {FreezeReason::HookArgument, LongText::MutateHookArgument},
      {FreezeReason::HookResult, LongText::MutateHookResult},
  };
  for (const auto& [reason, text] : kOrder) {
    if (reasons & reason_mask(reason)) return long_text(text);
  }
  return long_text(LongText::MutateOther);
}

// --- ValueLists

ValueLists::~ValueLists() {
  for (ValueLists* other : kept_) other->release();
}

void ValueLists::keep(ValueLists* other) {
  // A store retaining itself would never be freed, and a duplicate is skipped so that one retain
  // matches one release.
  if (other == this || std::find(kept_.begin(), kept_.end(), other) != kept_.end()) return;
  other->retain();
  kept_.push_back(other);
}

// Value sets pointing into these lists must not be used afterwards. Emptying `kept_` stops the
// destructor from releasing the same stores a second time.
void ValueLists::clear() {
  lists_.clear();
  for (ValueLists* other : kept_) other->release();
  kept_.clear();
}

// --- ValueSet

bool ValueSet::insert(ValueId id, ValueLists& lists) {
  if (contains(id)) return false;
  if (shared_ == nullptr) {
    const size_t count = inline_count();
    if (count < kInline) {
      words_[count] = id;
      return true;
    }
    ValueList& moved = lists.make();
    moved.order.reserve(kInline * 2);
    for (size_t i = 0; i < kInline; ++i) {
      moved.position.emplace(words_[i], uint32_t(moved.order.size()));
      moved.order.push_back(words_[i]);
    }
    // From here the first word is a length instead of an id, so the ids have to be copied out
    // before this.
    words_ = {kInline, 0, 0};
    shared_ = &moved;
  } else if (words_[0] < shared_->order.size()) {
    // The id another set already added next: take it as well.
    if (shared_->order[words_[0]] == id) {
      ++words_[0];
      return true;
    }
    // The list continues with an id this set lacks. Growing the length would take in that id
    // instead of the new one, so the set moves to its own copy first.
    own_prefix(lists);
  }
  // The set now covers the whole list, so appending in place is enough. Another set of length 4 on
  // the same list stays at 4 when this one grows to 5.
  shared_->position.emplace(id, uint32_t(shared_->order.size()));
  shared_->order.push_back(id);
  ++words_[0];
  return true;
}

void ValueSet::own_prefix(ValueLists& lists) {
  ValueList& own = lists.make();
  const uint32_t length = uint32_t(words_[0]);
  own.order.assign(shared_->order.begin(), shared_->order.begin() + length);
  own.position.reserve(length);
  for (uint32_t i = 0; i < length; ++i) own.position.emplace(own.order[i], i);
  shared_ = &own;
}

void ValueSet::insert_all(const ValueSet& other, ValueLists& lists) {
  if (empty()) {
    *this = other;  // the same ids in the same order, sharing the list
    return;
  }
  if (holds_prefix(other)) return;
  if (other.holds_prefix(*this)) {
    words_[0] = other.words_[0];  // this set is a prefix of the other's ids
    return;
  }
  for (ValueId id : other.ids()) insert(id, lists);
}

bool ValueSet::contains(ValueId id) const {
  if (shared_ != nullptr) {
    auto it = shared_->position.find(id);
    // The index covers the whole shared list, so an id found at or beyond this set's length
    // belongs only to other sets.
    return it != shared_->position.end() && it->second < words_[0];
  }
  // Unused slots are compared too, so their filler must never be a real id.
  return words_[0] == id || words_[1] == id || words_[2] == id;
}

bool value_set_adds_any(const ValueSet& a, const ValueSet& b) {
  // Has to come before the reverse test: for equal sets on one list both hold, and the answer must
  // be false.
  if (a.holds_prefix(b)) return false;
  if (b.holds_prefix(a)) return true;  // b sees a longer prefix of the same list
  for (ValueId id : b.ids()) {
    if (!a.contains(id)) return true;
  }
  return false;
}

// --- EffectsState

EffectsState::EffectsState(bool is_function_expression)
    : is_function_expression_(is_function_expression) {}

EffectsState::EffectsState(bool is_function_expression, ValueListsRef lists)
    : lists_(std::move(lists)), is_function_expression_(is_function_expression) {}

void EffectsState::initialize_if_absent(ValueId id, TrackedValue tracked) {
  if (value(id) == nullptr) values_.insert_or_assign(id, tracked);
}

void EffectsState::assign(IdentifierId into, IdentifierId from) {
  assign_found(into, from, variable(from));
}

void EffectsState::assign_found(IdentifierId into, IdentifierId from, const ValueSet* set) {
  if (set != nullptr) {
    // Copied first, as `set` may point into the table that `define_set` changes.
    ValueSet copy = *set;
    define_set(into, std::move(copy));
    return;
  }
  const ValueId placeholder = placeholder_value_id(from);
  initialize_if_absent(placeholder, kUnknownTrackedValue);
  define(into, placeholder);
}

bool EffectsState::add_to_variable(IdentifierId identifier, ValueId id) {
  if (const ValueSet* set = variable(identifier); set != nullptr && set->contains(id)) {
    return false;
  }
  return variables_.at(uint32_t(identifier.index())).insert(id, *lists_);
}

std::vector<ValueId> EffectsState::values_of(IdentifierId identifier) const {
  const ValueSet* set = variable(identifier);
  if (set == nullptr) return {};
  return std::vector<ValueId>(set->ids().begin(), set->ids().end());
}

TrackedValue EffectsState::join_of_set(std::span<const ValueId> ids) const {
  // Starts empty rather than unknown, so that the unknown value is not joined into a real result;
  // it is the fallback when no id is tracked.
  std::optional<TrackedValue> joined;
  for (ValueId id : ids) {
    const TrackedValue* tracked = value(id);
    if (tracked == nullptr) continue;
    joined = joined ? join_values(*joined, *tracked) : *tracked;
  }
  return joined.value_or(kUnknownTrackedValue);
}

bool EffectsState::merge_from(const EffectsState& incoming) {
  first_uninitialized_read_.reset();
  // The sets taken from `incoming` may hold lists of its store.
  lists_->keep(incoming.lists_.get());
  bool changed = false;
  // Shards both states share hold the same entries: only the others count.
  // A chunk taken whole adds entries this state lacked.
  const bool took_values = values_.merge_unshared(
      incoming.values_,
      [](const TrackedValue* now, const TrackedValue& tracked) {
        return now == nullptr || join_values(*now, tracked) != *now;
      },
      [&](TrackedValue& now, bool present, const TrackedValue& tracked) {
        // With `present` false, `now` holds nothing worth joining, so the incoming value replaces
        // it.
        now = present ? join_values(now, tracked) : tracked;
        changed = true;
      });
  const bool took_variables = variables_.merge_unshared(
      incoming.variables_,
      [](const ValueSet* now, const ValueSet& set) {
        return now == nullptr || value_set_adds_any(*now, set);
      },
      [&](ValueSet& now, bool, const ValueSet& set) {
        now.insert_all(set, *lists_);  // an absent set is empty and takes `set` as it is
        changed = true;
      });
  return changed || took_values || took_variables;
}

MergeCosts merge_costs(const EffectsState& a, const EffectsState& b) {
  // Both sides counted up to a limit that grows fourfold, so the walks stop
  // near the cheaper side's count.
  for (size_t limit = kFirstMergeCostLimit;;
       limit = limit > SIZE_MAX / 4 ? SIZE_MAX : limit * 4) {
    // A result below the limit is a complete count. At SIZE_MAX the count is accepted regardless,
    // so the loop ends.
    const size_t into_a = a.merge_cost(b, limit);
    if (into_a < limit || limit == SIZE_MAX) {
      // Entries of `b` that need no merging are shared, which gives the other direction without a
      // second walk. With 100 entries in `a`, 40 in `b` and `into_a` 10, 30 are shared; 100 - 30 =
      // 70 is then capped to 10.
      const size_t shared = b.entry_count() - into_a;
      return {into_a, std::min(a.entry_count() - shared, into_a)};
    }
    const size_t into_b = b.merge_cost(a, limit);
    if (into_b < limit) {
      // The other count reached the limit, so it is the larger: no cap.
      const size_t shared = a.entry_count() - into_b;
      return {b.entry_count() - shared, into_b};
    }
  }
}

}  // namespace nuv::vavuv
