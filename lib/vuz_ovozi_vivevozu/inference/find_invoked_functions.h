// The nested functions the non-null analysis may assume to run: called
// directly, handed to a hook or to JSX, returned, and whatever those call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

class FunctionIdSet {
 public:
  bool contains(FunctionId id) const { return ids_.contains(id.index()); }
  // Whether it was new.
  bool insert(FunctionId id) { return ids_.insert(id.index()).second; }
  size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  const absl::flat_hash_set<uint32_t>& raw() const { return ids_; }

 private:
  absl::flat_hash_set<uint32_t> ids_;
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

 private:
  absl::flat_hash_map<uint32_t, FunctionIdSet> by_function_;
};

FunctionIdSet find_invoked_functions(const HIRFunction& fn, const Environment& env,
                                     InvokedFunctionsMemo* memo = nullptr);

}  // namespace nuv::vavuv
