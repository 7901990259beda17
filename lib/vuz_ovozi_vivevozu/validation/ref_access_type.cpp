#include "vuz_ovozi_vivevozu/validation/ref_access_type.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

std::atomic<uint64_t> g_next_ref_id{0};

uint32_t depth_of(const RefAccessType& t) {
  uint32_t depth = 0;
  if (t.value) depth = std::max(depth, t.value->depth + 1);
  if (t.function) depth = std::max(depth, t.function->return_type.depth + 1);
  return depth;
}

}  // namespace

RefId fresh_ref_id() { return g_next_ref_id.fetch_add(1, std::memory_order_relaxed); }

RefAccessType::RefAccessType(const RefAccessType& other)
    : kind(other.kind),
      ref_id(other.ref_id),
      loc(other.loc),
      ref_loc(other.ref_loc),
      value(other.value ? std::make_unique<RefAccessType>(*other.value) : nullptr),
      function(other.function ? std::make_unique<RefFunctionInfo>(*other.function) : nullptr),
      depth(other.depth) {}

RefAccessType& RefAccessType::operator=(const RefAccessType& other) {
  if (this != &other) *this = RefAccessType(other);
  return *this;
}

RefAccessType::~RefAccessType() = default;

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

RefAccessType RefAccessType::structure(std::optional<RefAccessType> value,
                                       std::optional<RefFunctionInfo> function) {
  RefAccessType t;
  t.kind = RefAccessKind::Structure;
  if (value) t.value = std::make_unique<RefAccessType>(std::move(*value));
  if (function) t.function = std::make_unique<RefFunctionInfo>(std::move(*function));
  t.depth = depth_of(t);
  return t;
}

RefAccessType ref_type_of_shape(const Environment& env, IdentifierId id) {
  if (has_object_shape(env, id, "BuiltInRefValue")) return RefAccessType::ref_value(std::nullopt);
  if (has_object_shape(env, id, "BuiltInUseRefId")) return RefAccessType::ref(fresh_ref_id());
  return RefAccessType::none();
}

RefAccessType join_ref_like(const RefAccessType& a, const RefAccessType& b) {
  if (a.is(RefAccessKind::RefValue)) {
    if (!b.is(RefAccessKind::RefValue) || b.ref_id == a.ref_id) return a;
    return RefAccessType::ref_value(std::nullopt);
  }
  if (b.is(RefAccessKind::RefValue)) return b;
  if (a.is(RefAccessKind::Ref) && b.is(RefAccessKind::Ref) && a.ref_id == b.ref_id) return a;
  if (a.is(RefAccessKind::Structure) && b.is(RefAccessKind::Structure)) {
    std::optional<RefFunctionInfo> function;
    if (a.function && b.function) {
      function =
          RefFunctionInfo{a.function->access_loc ? a.function->access_loc : b.function->access_loc,
                          join_ref_types(a.function->return_type, b.function->return_type),
                          a.function->reads_ref || b.function->reads_ref};
    } else if (a.function || b.function) {
      function = a.function ? *a.function : *b.function;
    }
    std::optional<RefAccessType> value;
    if (a.value && b.value) {
      value = join_ref_like(*a.value, *b.value);
    } else if (a.value || b.value) {
      value = a.value ? *a.value : *b.value;
    }
    return RefAccessType::structure(std::move(value), std::move(function));
  }
  return RefAccessType::ref(fresh_ref_id());
}

RefAccessType join_ref_types(const RefAccessType& a, const RefAccessType& b) {
  if (a.ref_like() && b.ref_like()) return join_ref_like(a, b);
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

RefAccessType join_ref_type_list(const std::vector<RefAccessType>& values) {
  RefAccessType acc;
  for (const RefAccessType& value : values) acc = join_ref_types(acc, value);
  return acc;
}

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
  if (a.value && !ref_types_equal(*a.value, *b.value)) return false;
  if (!a.function) return true;
  return a.function->reads_ref == b.function->reads_ref &&
         a.function->access_loc == b.function->access_loc &&
         ref_types_equal(a.function->return_type, b.function->return_type);
}

RefAccessType unwrap_structure(const RefAccessType& t) {
  const RefAccessType* at = &t;
  while (at->is(RefAccessKind::Structure) && at->value) at = at->value.get();
  return *at;
}

void RefAccessEnv::grow(size_t size) {
  if (size <= has_type_.size()) return;
  types_.resize(size);
  has_type_.resize(size, 0);
  alias_of_.resize(size, kNoAlias);
  alias_places_.resize(size);
}

void RefAccessEnv::reserve(size_t identifier_count) { grow(identifier_count); }

Place RefAccessEnv::lookup_place(const Place& place) const {
  const uint32_t i = place.identifier.index();
  return i < alias_of_.size() && alias_of_[i] != kNoAlias ? alias_places_[i] : place;
}

void RefAccessEnv::define_alias(IdentifierId id, const Place& place) {
  grow(size_t(id.index()) + 1);
  alias_of_[id.index()] = place.identifier.index();
  alias_places_[id.index()] = place;
}

void RefAccessEnv::set(IdentifierId id, const RefAccessType& value) {
  const uint32_t key = resolve(id).index();
  if (key >= has_type_.size()) {
    // Growing moves the entries `value` may point into.
    RefAccessType copy(value);
    grow(size_t(key) + 1);
    set(id, copy);
    return;
  }
  RefAccessType& current = types_[key];
  if (!has_type_[key]) {
    has_type_[key] = 1;
    if (!value.is(RefAccessKind::None)) changed = true;
    if (value.depth > kMaxRefTypeDepth) too_deep = true;
    current = value;
    return;
  }
  // Joining a value with itself, or None into anything, leaves the entry as
  // it is.
  if (&value == &current || value.is(RefAccessKind::None)) return;
  if (current.is(RefAccessKind::None)) {
    changed = true;
    if (value.depth > kMaxRefTypeDepth) too_deep = true;
    current = value;
    return;
  }
  RefAccessType widened = join_ref_types(value, current);
  if (!ref_types_equal(current, widened)) changed = true;
  if (widened.depth > kMaxRefTypeDepth) too_deep = true;
  current = std::move(widened);
}

}  // namespace nuv::vavuv
