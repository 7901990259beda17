// Temporaries that stand for a property path: the unnamed values a chain
// like props.user.name is lowered into, each mapped to its named root and
// the property steps read from it, so that scopes depend on whole paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// One optional path per identifier of the compilation, indexed by
// `IdentifierId`; sized once per run, nested functions share it. Few
// identifiers have a path, so the table holds a slot number per identifier
// and the paths apart.
class TemporaryTable {
 public:
  TemporaryTable() = default;
  explicit TemporaryTable(size_t identifier_count)
      : slots_(identifier_count, 0), limit_(identifier_count) {}

  // The identifiers the table is sized for.
  size_t size() const { return limit_; }
  // The slots it holds, kept past `size()` from larger runs.
  size_t kept_size() const { return slots_.size(); }
  // None for an identifier without an entry or past the table.
  const ReactiveScopeDependency* find(IdentifierId id) const {
    if (id.is_none() || id.index() >= limit_) return nullptr;
    const uint32_t slot = slots_[id.index()];
    return slot == 0 ? nullptr : &entries_[slot - 1];
  }
  // An id past the table is an internal error: the table is sized for the
  // whole run.
  void set(IdentifierId id, const ReactiveScopeDependency& dependency);
  // Takes back the entry of `id`, which must be the newest entry.
  void pop(IdentifierId id);
  // Empties the table and sizes it for `identifier_count` identifiers,
  // keeping its storage for the next run.
  void reset(size_t identifier_count);
  // The identifiers with an entry, in the order each first got one.
  const std::vector<IdentifierId>& ids() const { return ids_; }

 private:
  // By identifier: 0, or 1 + the entry's position. Never shrinks, so that
  // a run after a smaller one fills nothing again; past `limit_` every slot
  // is 0.
  std::vector<uint32_t> slots_;
  size_t limit_ = 0;
  std::vector<ReactiveScopeDependency> entries_;
  std::vector<IdentifierId> ids_;  // by entry position
};

// What `merge_paths` replaced, one per entry merged: the entry before, or
// none for an identifier that had none.
using ReplacedPaths = std::vector<std::optional<ReactiveScopeDependency>>;

// Writes every entry of `over` over `table`, keeping in `replaced` (emptied
// first) what it replaced.
void merge_paths(TemporaryTable& table, const TemporaryTable& over, ReplacedPaths& replaced);
// Undoes that merge: `table` is as it was before it, `ids()` included.
void unmerge_paths(TemporaryTable& table, const TemporaryTable& over,
                   const ReplacedPaths& replaced);

// The declarations of temporaries read after the scope that produced them
// ended; such temporaries keep their own identity as dependencies.
class DeclarationSet {
 public:
  bool contains(DeclarationId id) const { return !ids_.empty() && ids_.contains(id.index()); }
  void insert(DeclarationId id) { ids_.insert(id.index()); }
  size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }

 private:
  absl::flat_hash_set<uint32_t> ids_;
};
using EscapingSet = DeclarationSet;

// The longest path a temporary stands for. A chain read further than this
// goes on from the temporary holding the value, as an escaping temporary
// would; without a cap the copied paths of a long chain grow with the
// square of its length.
inline constexpr uint32_t kMaxPathSteps = 32;

// The text of a static property; a number is written as JavaScript prints
// it (into the arena), so `a[0]` and `a["0"]` name the same step.
std::string_view property_name_text(const PropertyLiteral& property, Allocator& arena);

// The step a property load adds: its property, `optional`, its computed flag,
// and the location of the property name (of the whole load without one).
DependencyPathEntry property_load_step(const PropertyLoad& load, bool optional,
                                       Allocator& arena);

// The path of `object` (its table entry, else the object itself) followed
// by the step of `load`, as a new path list; located at the whole load.
ReactiveScopeDependency extend_path(const Place& object, const PropertyLoad& load, bool optional,
                                    const TemporaryTable& table, Allocator& arena);

// Fills `table` for `fn` and every function nested in it, in block and
// instruction order; paths stop at `kMaxPathSteps`. `inner_function` is the id of the outermost function
// instruction being walked into; none for the compiled function itself.
void collect_temporary_paths(const HIRFunction& fn, const Environment& env,
                             const EscapingSet& escaping, TemporaryTable& table,
                             std::optional<InstructionId> inner_function = std::nullopt);

}  // namespace nuv::vavuv
