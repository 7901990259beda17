// The identifiers that share a reactive scope's range: after a scope pass
// changes a scope's range, they take it too. Indexed by range identity once
// per pass, so an update touches only the sharers.
#pragma once

#include <cstdint>
#include <vector>

#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"

namespace nuv::vavuv {

class RangeSharers {
 public:
  // One walk over the identifier table; identities must not change while
  // the index is in use.
  explicit RangeSharers(const HirTables& tables);

  // Copies the scope's start and end into every identifier in that scope
  // whose range carries the scope's range identity.
  void copy_scope_range(HirTables& tables, ReactiveScopeId scope) const;

 private:
  // (range identity << 32 | identifier index), sorted: the sharers of one
  // range are one run, in identifier order.
  std::vector<uint64_t> by_range_;
};

// After unions of scopes: each root's range becomes the span of its set's
// ranges (plain numbers, so an unset start of 0 wins), and its sharers take
// it. The absorbed scopes are left as they were.
void merge_scope_ranges(DisjointSet<ReactiveScopeId>& merged, HirTables& tables,
                        const RangeSharers& sharers);

}  // namespace nuv::vavuv
