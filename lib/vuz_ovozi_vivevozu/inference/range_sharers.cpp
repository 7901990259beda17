#include "vuz_ovozi_vivevozu/inference/range_sharers.h"

#include <algorithm>

namespace nuv::vavuv {

RangeSharers::RangeSharers(const HirTables& tables) {
  by_range_.reserve(tables.identifiers.size());
  for (size_t i = 0; i < tables.identifiers.size(); ++i) {
    const IdentifierId id = IdentifierId::from_usize(i);
    by_range_.push_back((uint64_t(tables.identifiers[id].mutable_range.range_id) << 32) |
                        uint64_t(id.index()));
  }
  std::sort(by_range_.begin(), by_range_.end());
}

void RangeSharers::copy_scope_range(HirTables& tables, ReactiveScopeId scope) const {
  const MutableRange& range = tables.scopes[scope].range;
  const uint64_t first = uint64_t(range.range_id) << 32;
  for (auto it = std::lower_bound(by_range_.begin(), by_range_.end(), first);
       it != by_range_.end() && (*it >> 32) == range.range_id; ++it) {
    Identifier& identifier = tables.identifiers[IdentifierId::from_usize(uint32_t(*it))];
    if (identifier.scope != scope || identifier.mutable_range.range_id != range.range_id) continue;
    identifier.mutable_range.start = range.start;
    identifier.mutable_range.end = range.end;
  }
}

void merge_scope_ranges(DisjointSet<ReactiveScopeId>& merged, HirTables& tables,
                        const RangeSharers& sharers) {
  FastHashMap<ReactiveScopeId, MutableRange> pending;
  std::vector<ReactiveScopeId> roots;  // in the order first met
  const std::vector<ReactiveScopeId> items = merged.items();
  for (const ReactiveScopeId scope : items) {
    const ReactiveScopeId root = merged.find(scope);
    if (root == scope) continue;
    auto [it, fresh] = pending.try_emplace(root, tables.scopes[root].range);
    if (fresh) roots.push_back(root);
    MutableRange& range = it->second;
    const MutableRange& other = tables.scopes[scope].range;
    range.start = std::min(range.start, other.start);
    range.end = std::max(range.end, other.end);
  }
  for (const ReactiveScopeId root : roots) {
    tables.scopes[root].range = pending[root];
    sharers.copy_scope_range(tables, root);
  }
}

}  // namespace nuv::vavuv
