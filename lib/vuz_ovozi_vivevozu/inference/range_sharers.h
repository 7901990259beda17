// The identifiers that share a reactive scope's range: after a scope pass
// changes a scope's range, they take it too. Indexed by range identity once
// per pass, on the first update (most functions need none), so an update
// touches only the sharers. Range identities are dense counters, so the
// index is two flat arrays (each identity's sharers are one slice of the
// second) rather than a list per identity.
#pragma once

#include <cstdint>
#include <vector>

#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"

namespace nuv::vavuv {

class RangeSharers {
 public:
  // The index is built from `tables` by one walk over its identifiers when
  // first needed; identities must not change while it is in use.
  explicit RangeSharers(const HirTables& tables) : tables_(&tables) {}

  // Copies the scope's start and end into every identifier in that scope
  // whose range carries the scope's range identity. `tables` is the table
  // given at construction.
  void copy_scope_range(HirTables& tables, ReactiveScopeId scope) const;

 private:
  void build() const;

  const HirTables* tables_;
  mutable bool built_ = false;
  // Sharers of identity `r`: `sharers_[starts_[r] .. starts_[r + 1])`, in
  // identifier order.
  mutable std::vector<uint32_t> starts_;
  mutable std::vector<IdentifierId> sharers_;
};

// After unions of scopes: each root's range becomes the span of its set's
// ranges (plain numbers, so an unset start of 0 wins), and its sharers take
// it. The absorbed scopes are left as they were.
void merge_scope_ranges(DisjointSet<ReactiveScopeId>& merged, HirTables& tables,
                        const RangeSharers& sharers);

}  // namespace nuv::vavuv
