// The nested functions the non-null analysis may assume to run: called
// directly, handed to a hook or to JSX, returned, and whatever those call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Function ids, ascending and without duplicates: the sets are small, and
// a function's answer holds every function it reaches.
class FunctionIdSet {
 public:
  using Storage = absl::InlinedVector<uint32_t, 4>;

  bool contains(FunctionId id) const {
    return std::binary_search(ids_.begin(), ids_.end(), id.index());
  }
  // Whether it was new.
  bool insert(FunctionId id) {
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id.index());
    if (it != ids_.end() && *it == id.index()) return false;
    ids_.insert(it, id.index());
    return true;
  }
  // The set of `ids`, which are reordered.
  static FunctionIdSet from_ids(std::span<uint32_t> ids);
  // Adds every member of `other`.
  void insert_all(const FunctionIdSet& other);
  size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  const Storage& raw() const { return ids_; }

 private:
  Storage ids_;
};

// What a temporary holding a function expression stands for, with the
// functions its body may call.
struct FunctionTemporary {
  FunctionId function{};
  FunctionIdSet may_call;
  // When the entry was made, counted per walk.
  uint64_t made = 0;
};
// Keyed by `IdentifierId` index; one map serves the whole walk.
using FunctionTemporaryMap = absl::flat_hash_map<uint32_t, FunctionTemporary>;

// The answers for nested functions met on earlier walks, each exactly what
// a walk of that function on its own gives: a nested function's walk whose
// lookups found nothing made outside it is kept here, so asking again about
// a function deeper down does not walk its body once more.
class InvokedFunctionsMemo {
 public:
  // The kept answer for `function`, handed over (it is kept once).
  std::optional<FunctionIdSet> take(FunctionId function);
  void keep(FunctionId function, FunctionIdSet invoked);
  // Forgets every answer, keeping the storage for the next function's.
  void clear() { by_function_.clear(); }

 private:
  absl::flat_hash_map<uint32_t, FunctionIdSet> by_function_;
};

FunctionIdSet find_invoked_functions(const HIRFunction& fn, const Environment& env,
                                     InvokedFunctionsMemo* memo = nullptr);

}  // namespace nuv::vavuv
