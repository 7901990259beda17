#include "vuz_ovozi_vivevozu/inference/range_sharers.h"

#include <algorithm>

namespace nuv::vavuv {

RangeSharers::RangeSharers(const HirTables& tables) {
  for (size_t i = 0; i < tables.identifiers.size(); ++i) {
    const IdentifierId id = IdentifierId::from_usize(i);
    by_range_[tables.identifiers[id].mutable_range.range_id].push_back(id);
  }
}

void RangeSharers::copy_scope_range(HirTables& tables, ReactiveScopeId scope) const {
  const MutableRange& range = tables.scopes[scope].range;
  const auto it = by_range_.find(range.range_id);
  if (it == by_range_.end()) return;
  for (const IdentifierId id : it->second) {
    Identifier& identifier = tables.identifiers[id];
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
