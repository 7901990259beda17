/*
 * Brings identifiers' ranges back in step with their scopes after scopes have been merged.
 * `merge_scope_ranges` first folds the absorbed scopes into one pending range per root, then
 * writes each root's range and calls `copy_scope_range`, which reads that range back from the
 * table, so the write has to come first. The first such call builds the index, and later calls
 * reuse it.
 */
#include "vuz_ovozi_vivevozu/inference/range_sharers.h"

#include <algorithm>

namespace nuv::vavuv {

void RangeSharers::build() const {
  built_ = true;
  const HirTables& tables = *tables_;
  const size_t count = tables.identifiers.size();
  const auto range_of = [&](size_t i) {
    return size_t(tables.identifiers[IdentifierId::from_usize(i)].mutable_range.range_id);
  };
  size_t max_range = 0;
  for (size_t i = 0; i < count; ++i) max_range = std::max(max_range, range_of(i));
  // A counting sort by identity: counts, their running sums, then the ids.
  starts_.assign(count == 0 ? 1 : max_range + 2, 0);
  // Counting one slot to the right makes the sums below give where each slice begins: identities
  // 1, 0, 1, 2 give `starts_` 0, 1, 3, 4 and sharers 1, 0, 2, 3.
  for (size_t i = 0; i < count; ++i) ++starts_[range_of(i) + 1];
  for (size_t r = 1; r < starts_.size(); ++r) starts_[r] += starts_[r - 1];
  sharers_.resize(count);
  std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (size_t i = 0; i < count; ++i) sharers_[next[range_of(i)]++] = IdentifierId::from_usize(i);
}

void RangeSharers::copy_scope_range(HirTables& tables, ReactiveScopeId scope) const {
  if (!built_) build();
  const MutableRange& range = tables.scopes[scope].range;
  // An identity above those seen by `build`, or an index over no identifiers, has no slice to
  // read.
  if (size_t(range.range_id) + 1 >= starts_.size()) return;
  const uint32_t begin = starts_[range.range_id];
  const uint32_t end = starts_[size_t(range.range_id) + 1];
  for (uint32_t k = begin; k < end; ++k) {
    const IdentifierId id = sharers_[k];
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
  // `find` of an entered item enters nothing: the list stays as it is.
  const std::vector<ReactiveScopeId>& items = merged.items();
  for (const ReactiveScopeId scope : items) {
    const ReactiveScopeId root = merged.find(scope);
    if (root == scope) continue;
    // The copy keeps the root's range identity, by which its sharers are found later; only start
    // and end are widened.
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
