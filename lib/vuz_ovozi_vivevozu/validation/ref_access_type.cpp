/*
 * Describes how a value relates to refs as a small tree of RefAccessType and keeps one such type
 * per identifier in RefAccessEnv. Types are built by the factories, merged by the join functions
 * and stored through set_entry, which joins a new type into the one already there. Two comparisons
 * serve different ends: `identical` decides whether an entry must be rewritten, the looser
 * ref_types_equal whether `changed` is set. The nested parts of a Structure live in RefBoxes and
 * are shared by pointer, so reset clears the entries and their boxes together.
 */
#include "vuz_ovozi_vivevozu/validation/ref_access_type.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

std::atomic<uint64_t> g_next_ref_id{0};
// Counts this thread's draws only. The difference of two readings gives the ids drawn in between,
// which the shared counter cannot tell while other threads advance it.
thread_local uint64_t t_drawn = 0;

// Equal in every part.
bool identical(const RefAccessType& a, const RefAccessType& b) {
  // Comparing the presence of the boxes here is what allows the recursion below to dereference
  // both sides.
  if (a.kind != b.kind || a.ref_id != b.ref_id || a.loc != b.loc || a.ref_loc != b.ref_loc ||
      a.depth != b.depth || bool(a.value) != bool(b.value) ||
      bool(a.function) != bool(b.function)) {
    return false;
  }
  // Shared boxes are the same tree.
  if (a.value != b.value && !identical(*a.value, *b.value)) return false;
  if (a.function == b.function) return true;
  return a.function->reads_ref == b.function->reads_ref &&
         a.function->access_loc == b.function->access_loc &&
         identical(a.function->return_type, b.function->return_type);
}

// Looks one level down and relies on the depths stored in the boxes. A value of depth 2 beside a
// return type of depth 4 gives max(3, 5) = 5; a structure with neither part has depth 0.
uint32_t depth_of(const RefAccessType& t) {
  uint32_t depth = 0;
  if (t.value) depth = std::max(depth, t.value->depth + 1);
  if (t.function) depth = std::max(depth, t.function->return_type.depth + 1);
  return depth;
}

}  // namespace

// Ids are unique across threads. Relaxed order is enough, since nothing but the counter itself is
// synchronized through it.
RefId fresh_ref_id() {
  ++t_drawn;
  return g_next_ref_id.fetch_add(1, std::memory_order_relaxed);
}

uint64_t ref_ids_drawn_on_this_thread() { return t_drawn; }

RefAccessType RefAccessType::nullish() {
  RefAccessType t;
  t.kind = RefAccessKind::Nullish;
  return t;
}

RefAccessType RefAccessType::null_check(RefId id) {
  RefAccessType t;
  t.kind = RefAccessKind::NullCheck;
  t.ref_id = id;
  return t;
}

RefAccessType RefAccessType::ref(RefId id) {
  RefAccessType t;
  t.kind = RefAccessKind::Ref;
  t.ref_id = id;
  return t;
}

RefAccessType RefAccessType::ref_value(std::optional<RefId> id, OptSpan loc, OptSpan ref_loc) {
  RefAccessType t;
  t.kind = RefAccessKind::RefValue;
  t.ref_id = id;
  t.loc = loc;
  t.ref_loc = ref_loc;
  return t;
}

RefAccessType RefAccessType::structure(RefBoxes& boxes, std::optional<RefAccessType> value,
                                       std::optional<RefFunctionInfo> function) {
  RefAccessType t;
  t.kind = RefAccessKind::Structure;
  if (value) t.value = boxes.value(*value);
  if (function) t.function = boxes.function(*function);
  t.depth = depth_of(t);
  return t;
}

// Each call for a ref shape draws a new id, so two calls for the same identifier give two
// different refs.
RefAccessType ref_type_of_shape(const Environment& env, IdentifierId id) {
  if (has_object_shape(env, id, "BuiltInRefValue")) return RefAccessType::ref_value(std::nullopt);
  if (has_object_shape(env, id, "BuiltInUseRefId")) return RefAccessType::ref(fresh_ref_id());
  return RefAccessType::none();
}

// RefValue wins over Ref and Structure. Two RefValues with the same id give `a` with its
// locations; with different ids the result has neither id nor location.
RefAccessType join_ref_like(RefBoxes& boxes, const RefAccessType& a, const RefAccessType& b) {
  if (a.is(RefAccessKind::RefValue)) {
    if (!b.is(RefAccessKind::RefValue) || b.ref_id == a.ref_id) return a;
    return RefAccessType::ref_value(std::nullopt);
  }
  if (b.is(RefAccessKind::RefValue)) return b;
  if (a.is(RefAccessKind::Ref) && b.is(RefAccessKind::Ref) && a.ref_id == b.ref_id) return a;
  if (a.is(RefAccessKind::Structure) && b.is(RefAccessKind::Structure)) {
    // A box only one side has is shared, not copied. The function part is
    // joined first: its joins may draw ref identities.
    RefAccessType t;
    t.kind = RefAccessKind::Structure;
    if (a.function && b.function) {
      t.function = boxes.function(
          RefFunctionInfo{a.function->access_loc ? a.function->access_loc : b.function->access_loc,
                          join_ref_types(boxes, a.function->return_type, b.function->return_type),
                          a.function->reads_ref || b.function->reads_ref});
    } else {
      t.function = a.function ? a.function : b.function;
    }
    if (a.value && b.value) {
      // The boxed value is joined as ref-like without a check, while a return type may be of any
      // kind and goes through join_ref_types.
      t.value = boxes.value(join_ref_like(boxes, *a.value, *b.value));
    } else {
      t.value = a.value ? a.value : b.value;
    }
    t.depth = depth_of(t);
    return t;
  }
  // Reached by two Refs with different ids and by a Ref meeting a Structure: the result is a ref
  // that matches neither side.
  return RefAccessType::ref(fresh_ref_id());
}

// A ref-like type wins over one that is not, and None gives way to the other side. A Nullish
// meeting a NullCheck, or two NullChecks of different refs, end as None.
RefAccessType join_ref_types(RefBoxes& boxes, const RefAccessType& a, const RefAccessType& b) {
  if (a.ref_like() && b.ref_like()) return join_ref_like(boxes, a, b);
  if (a.ref_like()) return a;
  if (b.ref_like()) return b;
  if (a.is(RefAccessKind::None)) return b;
  if (b.is(RefAccessKind::None)) return a;
  if (a.is(RefAccessKind::Nullish) && b.is(RefAccessKind::Nullish)) return a;
  if (a.is(RefAccessKind::NullCheck) && b.is(RefAccessKind::NullCheck) && a.ref_id == b.ref_id) {
    return a;
  }
  return RefAccessType::none();
}

RefAccessType join_ref_type_list(RefBoxes& boxes, const std::vector<RefAccessType>& values) {
  RefAccessType acc;
  for (const RefAccessType& value : values) acc = join_ref_types(boxes, acc, value);
  return acc;
}

// Two Refs count as equal whatever their ids. A join of different refs draws a new id each time,
// so comparing ids would see a change on every repetition.
bool ref_types_equal(const RefAccessType& a, const RefAccessType& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case RefAccessKind::None:
    case RefAccessKind::Nullish:
    case RefAccessKind::Ref:
      return true;
    case RefAccessKind::NullCheck:
      return a.ref_id == b.ref_id;
    case RefAccessKind::RefValue:
      return a.loc == b.loc;
    case RefAccessKind::Structure:
      break;
  }
  if (bool(a.value) != bool(b.value) || bool(a.function) != bool(b.function)) return false;
  if (a.value != b.value && !ref_types_equal(*a.value, *b.value)) return false;
  if (a.function == b.function) return true;
  return a.function->reads_ref == b.function->reads_ref &&
         a.function->access_loc == b.function->access_loc &&
         ref_types_equal(a.function->return_type, b.function->return_type);
}

// Stops at the first type that is no Structure, or at a Structure with only a function part.
RefAccessType unwrap_structure(const RefAccessType& t) {
  const RefAccessType* at = &t;
  while (at->is(RefAccessKind::Structure) && at->value) at = at->value;
  return *at;
}

void RefAccessEnv::grow(size_t size) {
  if (size <= slots_.size()) return;
  slots_.resize(size, kNone);
  read_marks_.resize(size, 0);
  alias_of_.resize(size, kNone);
}

void RefAccessEnv::reserve(size_t identifier_count) {
  grow(identifier_count);
  // Entries are never more than the identifiers, so they stay in place.
  entries_.reserve(identifier_count);
}

// Slots, read marks and aliases are parallel arrays indexed by identifier, so they are reset to
// the same size; the clock restarts along with the marks.
void RefAccessEnv::reset(size_t identifier_count) {
  changed = false;
  too_deep = false;
  modifications_ = 0;
  boxes.clear();
  entries_.clear();
  assign_kept(slots_, identifier_count, kNone);
  assign_kept(read_marks_, identifier_count, uint32_t{0});
  clock_ = 0;
  watch_starts_.clear();
  stale_watches_ = 0;
  assign_kept(alias_of_, identifier_count, kNone);
  if (identifier_count > entries_.capacity()) {
    // At least doubles: with a capacity of 100, a count of 101 reserves 200.
    entries_.reserve(std::max(identifier_count, 2 * entries_.capacity()));
  }
}

// On false no watch was opened, so end_watch must not be called for it. Stopping at the maximum
// keeps the clock from wrapping to 0.
bool RefAccessEnv::begin_watch() {
  if (clock_ == UINT32_MAX) return false;
  watch_starts_.push_back(++clock_);
  return true;
}

// Needs an open watch. The stale ones are the outermost `stale_watches_`: with three open and a
// count of 2, closing gives false, then true, then true.
bool RefAccessEnv::end_watch() {
  const size_t depth = watch_starts_.size() - 1;
  const bool stale = depth < stale_watches_;
  watch_starts_.pop_back();
  stale_watches_ = std::min(stale_watches_, depth);
  return stale;
}

void RefAccessEnv::set_entry(IdentifierId id, const RefAccessType& value) {
  const uint32_t key = resolve(id).index();
  const uint32_t slot = slot_of(key);
  if (slot == kNone) {
    if (key >= slots_.size() || entries_.size() == entries_.capacity()) {
      // Growing may move the entry `value` is.
      RefAccessType copy(value);
      // After growing there is room for the key and one more entry, so the second call does not
      // come back here.
      grow(size_t(key) + 1);
      entries_.reserve(std::max<size_t>(entries_.size() + 1, 2 * entries_.capacity()));
      set_entry(id, copy);
      return;
    }
    slots_[key] = uint32_t(entries_.size());
    Entry& entry = entries_.emplace_back();
    modified(entry);
    // A new entry starts as None, which most stores leave it.
    if (value.is(RefAccessKind::None)) return;
    changing(key);
    changed = true;
    if (value.depth > kMaxRefTypeDepth) too_deep = true;
    entry.type = value;
    return;
  }
  Entry& entry = entries_[slot];
  RefAccessType& current = entry.type;
  // Joining a value with itself, or None into anything, leaves the entry as
  // it is.
  if (&value == &current || value.is(RefAccessKind::None)) return;
  if (current.is(RefAccessKind::None)) {
    modified(entry);
    changing(key);
    changed = true;
    if (value.depth > kMaxRefTypeDepth) too_deep = true;
    current = value;
    return;
  }
  // A value joined with an equal one in every part is that value.
  if (identical(value, current)) return;
  // `value` goes first, so for two RefValues of the same ref the newer location is kept, and a
  // different location counts as a change.
  RefAccessType widened = join_ref_types(boxes, value, current);
  if (!ref_types_equal(current, widened)) changed = true;
  if (widened.depth > kMaxRefTypeDepth) too_deep = true;
  // Refs 3 and 5 join to a new id: `changed` stays as it was, yet the entry is still rewritten.
  if (identical(current, widened)) return;
  modified(entry);
  changing(key);
  current = std::move(widened);
}

}  // namespace nuv::vavuv
