// The nested functions the non-null analysis may assume to run: called
// directly, handed to a hook or to JSX, returned, and whatever those call.
#pragma once

#include <cstddef>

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
};
// Keyed by `IdentifierId` index; one map serves the whole walk.
using FunctionTemporaryMap = absl::flat_hash_map<uint32_t, FunctionTemporary>;

FunctionIdSet find_invoked_functions(const HIRFunction& fn, const Environment& env);

}  // namespace nuv::vavuv
