// The abstract values of the aliasing-effects inference: value ids, the
// tracked kind and freeze reasons of a value, the set of values a variable
// may hold, and the abstract state at one program point with its elementary
// operations. The effect records themselves live in the HIR (hir.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/sharded_map.h"

namespace nuv::vavuv {

// Names one abstract value. Fresh ids come from a process-wide 64-bit
// counter, so they neither wrap nor meet the placeholder ids, which set the
// top bit over an identifier's index.
using ValueId = uint64_t;
inline constexpr ValueId kPlaceholderValueBit = ValueId(1) << 63;

// The placeholder value of a variable without a definition.
inline ValueId placeholder_value_id(IdentifierId identifier) {
  return kPlaceholderValueBit | ValueId(identifier.index());
}

// A set of freeze reasons: bit n is the reason numbered n.
using FreezeReasons = uint16_t;
inline constexpr FreezeReasons reason_mask(FreezeReason reason) {
  return FreezeReasons(1u << uint8_t(reason));
}
// The reason with the lowest bit in `reasons`; `Other` for none.
FreezeReason lowest_reason(FreezeReasons reasons);

struct TrackedValue {
  MutabilityKind kind = MutabilityKind::Mutable;
  FreezeReasons reasons = 0;
  friend bool operator==(const TrackedValue&, const TrackedValue&) = default;
};
inline constexpr TrackedValue kUnknownTrackedValue{MutabilityKind::Mutable,
                                                   reason_mask(FreezeReason::Other)};

namespace effects_internal {
inline constexpr size_t kKinds = size_t(MutabilityKind::Context) + 1;
// The join rule for every pair of kinds, looked up in the hot joins.
extern const std::array<std::array<MutabilityKind, kKinds>, kKinds> kJoinTable;
MutabilityKind join_kinds_by_rule(MutabilityKind a, MutabilityKind b);
}  // namespace effects_internal

// The join of two kinds where paths meet; symmetric. Inline: the joins of
// states call it for every entry they fold.
inline MutabilityKind join_kinds(MutabilityKind a, MutabilityKind b) {
  if (size_t(a) < effects_internal::kKinds && size_t(b) < effects_internal::kKinds) [[likely]] {
    return effects_internal::kJoinTable[size_t(a)][size_t(b)];
  }
  return effects_internal::join_kinds_by_rule(a, b);
}
// Kinds joined, reasons united.
inline TrackedValue join_values(const TrackedValue& a, const TrackedValue& b) {
  return TrackedValue{join_kinds(a.kind, b.kind), FreezeReasons(a.reasons | b.reasons)};
}

// The description of "This value cannot be modified" for a frozen value
// with these reasons.
std::string_view mutation_reason_message(FreezeReasons reasons);

// The shared list of ids behind the sets that outgrew their inline ids.
struct ValueList {
  absl::flat_hash_map<ValueId, uint32_t> position;  // id -> its index in `order`
  std::vector<ValueId> order;
};

// The shared lists of the sets of one run's states. A list lives as long as
// the store, so that a set is a plain record: copying one is copying its
// bytes and dropping one costs nothing, where a count per list would be
// touched by every copy and drop of a chunk of sixteen sets. The store is
// counted by the states holding it; the plain count keeps a store on the
// thread that made it, as the states are.
class ValueLists {
 public:
  ValueLists() = default;
  ValueLists(const ValueLists&) = delete;
  ValueLists& operator=(const ValueLists&) = delete;

  // An empty list, kept until the store goes or is emptied.
  ValueList& make() { return *lists_.emplace_back(std::make_unique<ValueList>()); }
  // Keeps `other` alive as long as this store: a set of this store's
  // states may have taken one of its lists.
  void keep(ValueLists* other);
  size_t list_count() const { return lists_.size(); }

  void retain() { ++refs_; }
  void release() {
    if (--refs_ == 0) delete this;
  }
  // Whether nothing but the one holder asking uses the store.
  bool sole() const { return refs_ == 1; }
  // Drops every list; only for a sole holder, whose sets are all gone.
  void clear();

 private:
  ~ValueLists();
  uint32_t refs_ = 1;
  std::vector<std::unique_ptr<ValueList>> lists_;
  std::vector<ValueLists*> kept_;  // each counted once
};

// A counted reference to a store; never empty.
class ValueListsRef {
 public:
  ValueListsRef() : lists_(new ValueLists()) {}
  ValueListsRef(const ValueListsRef& other) : lists_(other.lists_) { lists_->retain(); }
  ValueListsRef& operator=(const ValueListsRef& other) {
    other.lists_->retain();
    lists_->release();
    lists_ = other.lists_;
    return *this;
  }
  ~ValueListsRef() { lists_->release(); }
  ValueLists& operator*() const { return *lists_; }
  ValueLists* operator->() const { return lists_; }
  ValueLists* get() const { return lists_; }

 private:
  ValueLists* lists_;
};

// The values a variable may hold, in insertion order. Up to three ids live
// inline (most sets hold one; the unused words are zero, which no id is); a
// fourth moves them all into a list of the store, of which a set sees a
// prefix. Copies share the list; a set that reaches the list's end appends
// in place, and one that adds the id already next in the list just takes
// it, so that a set grown from another by a few ids (a phi over a loop
// after loop) costs those ids, not a copy. Any other change copies the
// prefix first. Sets whose lists come from different stores are only
// joined by states, which then keep both stores.
class ValueSet {
 public:
  static constexpr size_t kInline = 3;

  ValueSet() = default;
  explicit ValueSet(ValueId only) : words_{only, 0, 0} {}

  // Adds `id` unless present; true when it was added. A new list comes
  // from `lists`.
  bool insert(ValueId id, ValueLists& lists);
  // Adds every id of `other` missing here, in `other`'s order.
  void insert_all(const ValueSet& other, ValueLists& lists);
  bool contains(ValueId id) const;
  size_t size() const { return shared_ != nullptr ? size_t(words_[0]) : inline_count(); }
  bool empty() const { return size() == 0; }
  // A view that an insert into any set sharing the list may move: copy the
  // ids before changing sets while going through them.
  std::span<const ValueId> ids() const {
    if (shared_ != nullptr) return {shared_->order.data(), size_t(words_[0])};
    return {words_.data(), inline_count()};
  }
  // Whether both see the same prefix of one shared list, so hold the same
  // ids in the same order.
  bool shares_with(const ValueSet& other) const {
    return shared_ != nullptr && shared_ == other.shared_ && words_[0] == other.words_[0];
  }
  // Whether `other` sees a prefix of this set's shared list: it then holds
  // nothing this set lacks.
  bool holds_prefix(const ValueSet& other) const {
    return shared_ != nullptr && shared_ == other.shared_ && other.words_[0] <= words_[0];
  }
  bool is_shared_form() const { return shared_ != nullptr; }

 private:
  size_t inline_count() const {
    return size_t(words_[0] != 0) + size_t(words_[1] != 0) + size_t(words_[2] != 0);
  }
  // Gives this set a list of its own holding its prefix.
  void own_prefix(ValueLists& lists);

  // Inline: the ids, zero past the last. Shared: the length of the prefix
  // of the list this set holds, then zeros.
  std::array<ValueId, kInline> words_{};
  ValueList* shared_ = nullptr;
};
static_assert(std::is_trivially_copyable_v<ValueSet> &&
              std::is_trivially_destructible_v<ValueSet>);

// Whether `b` holds an id that `a` lacks.
bool value_set_adds_any(const ValueSet& a, const ValueSet& b);

class EffectsState;
// `a.merge_cost(b)` and `b.merge_cost(a, a.merge_cost(b))`, the two costs a
// join weighs. The chunks two states share hold the same entries seen from
// either side, so each cost is the other state's entry count less those
// shared entries: counting the cheaper side gives both, and the walk costs
// what that side costs, where counting both in full would cost the larger
// (a chain of branches each joining the last one's result would cost the
// square of its length).
struct MergeCosts {
  size_t into_a = 0;
  size_t into_b = 0;
};
// Where both counts stop first; most joins cost less on both sides.
inline constexpr size_t kFirstMergeCostLimit = 256;
MergeCosts merge_costs(const EffectsState& a, const EffectsState& b);

// The abstract state at one program point. Both maps share their shards
// between copies, so that handing a state to each successor costs little
// and a successor's changes copy only the shards they touch.
class EffectsState {
 public:
  using ValueMap = ShardedMap<ValueId, TrackedValue>;
  using VariableMap = ShardedMap<uint32_t, ValueSet>;  // by identifier index

  struct UninitializedRead {
    IdentifierId identifier{};
    OptSpan loc{};
  };

  explicit EffectsState(bool is_function_expression = false);
  // A state whose sets take their lists from `lists`; the states of one
  // run share one store.
  EffectsState(bool is_function_expression, ValueListsRef lists);

  ValueLists& lists() const { return *lists_; }

  bool is_function_expression() const { return is_function_expression_; }
  const std::optional<UninitializedRead>& first_uninitialized_read() const {
    return first_uninitialized_read_;
  }

  const ValueMap& values() const { return values_; }
  const VariableMap& variables() const { return variables_; }
  // Inline: the hot lookups of every effect, most of them answered by the
  // chunk the map looked at last.
  const TrackedValue* value(ValueId id) const { return values_.find(id); }
  const ValueSet* variable(IdentifierId identifier) const {
    return variables_.find(uint32_t(identifier.index()));
  }
  bool has_variable(IdentifierId identifier) const { return variable(identifier) != nullptr; }

  // Inserts or overwrites the value's tracked kind and reasons. Always
  // inline: most calls find the value as it is and stop at the lookup,
  // which a call out of line would cost more than.
  [[gnu::always_inline]] void initialize(ValueId id, TrackedValue tracked) {
    if (const TrackedValue* now = value(id); now != nullptr && *now == tracked) return;
    values_.insert_or_assign(id, tracked);
  }
  // Inserts the value only when it is absent.
  void initialize_if_absent(ValueId id, TrackedValue tracked);
  // The variable now holds exactly {id}.
  void define(IdentifierId identifier, ValueId id) {
    // The same test as `define_set`'s for a set of one id, without making
    // and moving the set first.
    if (const ValueSet* now = variable(identifier); now != nullptr && now->size() == 1 &&
                                                    now->ids()[0] == id) {
      return;
    }
    variables_.at(uint32_t(identifier.index())) = ValueSet(id);
  }
  // The variable now holds exactly `set`.
  void define_set(IdentifierId identifier, ValueSet set) {
    // Left alone when unchanged: a visit that repeats the last one keeps
    // sharing its chunks with the states it came from, so merges stay cheap.
    if (const ValueSet* now = variable(identifier)) {
      const auto a = now->ids(), b = set.ids();
      if (now->shares_with(set) || std::equal(a.begin(), a.end(), b.begin(), b.end())) return;
    }
    variables_.insert_or_assign(uint32_t(identifier.index()), std::move(set));
  }
  // `into` holds `from`'s set; a `from` without one gives `into` the
  // placeholder of `from`, {Mutable, {Other}}.
  void assign(IdentifierId into, IdentifierId from);
  // Adds an id to the variable's set, creating the set when absent; true
  // when something was added.
  bool add_to_variable(IdentifierId identifier, ValueId id);
  // The ids of the variable in set order; empty without an entry.
  std::vector<ValueId> values_of(IdentifierId identifier) const;
  // The join over the variable's known values. A variable without an entry
  // answers {Mutable, {Other}} and is recorded as the first uninitialized
  // read when none is yet; a set without known values answers the same.
  // These reads and the ones below are always inline: nearly every effect
  // makes one or two, and left to itself the inliner keeps one of the
  // layers out of line, which costs more than the lookup it wraps.
  [[gnu::always_inline]] TrackedValue kind_of(const Place& place) {
    return kind_recording(place.identifier, place.loc);
  }
  // The same without recording a location with the read.
  [[gnu::always_inline]] TrackedValue kind_of_without_location(IdentifierId identifier) {
    return kind_recording(identifier, kNoLocation);
  }
  // The same, recording nothing.
  TrackedValue peek_kind(IdentifierId identifier) const { return kind_of_set(variable(identifier)); }
  // The kind of a variable whose set the caller has looked up already
  // (`variable(identifier)`, null when absent): what `kind_of` of a place of
  // that identifier answers and records, without a second lookup.
  [[gnu::always_inline]] TrackedValue kind_of_found(const ValueSet* set, const Place& place) {
    // An absent variable is rare: its read is recorded by the lookup.
    return set != nullptr ? kind_of_set(set) : kind_of(place);
  }
  // `assign(into, from)` given `from`'s set as looked up by the caller.
  void assign_found(IdentifierId into, IdentifierId from, const ValueSet* set);

  // Merges `incoming` into this state; true when something was added or
  // changed. Clears the uninitialized read.
  bool merge_from(const EffectsState& incoming);
  // The entries `merge_from(incoming)` would look at, counted up to
  // `limit` at most.
  size_t merge_cost(const EffectsState& incoming, size_t limit = SIZE_MAX) const {
    const size_t values = values_.unshared_count(incoming.values_, limit);
    if (values >= limit) return limit;
    return values + variables_.unshared_count(incoming.variables_, limit - values);
  }
  // The entries of both maps.
  size_t entry_count() const { return values_.size() + variables_.size(); }

 private:
  // The location by reference: an absent one made at the call and handed
  // over in registers is written a byte at a time and read back whole,
  // which stalls the read on the writes.
  static constexpr OptSpan kNoLocation{};
  [[gnu::always_inline]] TrackedValue kind_recording(IdentifierId identifier, const OptSpan& loc) {
    const ValueSet* set = variable(identifier);
    if (set == nullptr && !first_uninitialized_read_) {
      first_uninitialized_read_ = UninitializedRead{identifier, loc};
    }
    return kind_of_set(set);
  }
  // The join over the known values of a set; {Mutable, {Other}} for none.
  [[gnu::always_inline]] TrackedValue kind_of_set(const ValueSet* set) const {
    if (set == nullptr) return kUnknownTrackedValue;
    const std::span<const ValueId> ids = set->ids();
    if (ids.size() == 1) {  // the common case: one value
      const TrackedValue* tracked = value(ids[0]);
      return tracked != nullptr ? *tracked : kUnknownTrackedValue;
    }
    return join_of_set(ids);
  }
  // The join over several ids' known values; {Mutable, {Other}} for none.
  TrackedValue join_of_set(std::span<const ValueId> ids) const;

  ValueMap values_;
  VariableMap variables_;
  ValueListsRef lists_{};
  std::optional<UninitializedRead> first_uninitialized_read_{};
  bool is_function_expression_ = false;
};

}  // namespace nuv::vavuv
