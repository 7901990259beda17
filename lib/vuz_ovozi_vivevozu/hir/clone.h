// Deep copies of HIR records into a given arena. Lists are duplicated with
// exact capacity, ordered maps and sets rebuilt in the same order; texts,
// the TypeScript types of casts and unsupported syntax nodes are shared,
// nested functions are kept by id and ids are never renumbered.
#pragma once

#include <vector>

#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The source's elements in a new array of exactly its length; an empty list
// owns no storage.
template <typename T>
ArenaVec<T> clone_in_list(const ArenaVec<T>& list, Allocator& allocator) {
  ArenaVec<T> copy = ArenaVec<T>::with_capacity_in(list.len(), allocator);
  copy.extend(list);
  return copy;
}

AliasingEffect clone_in(const AliasingEffect& effect, Allocator& allocator);
ReactiveScopeDependency clone_in(const ReactiveScopeDependency& dependency, Allocator& allocator);
ArenaVec<ReactiveScopeDependency> clone_in_scope_dependencies(
    const ArenaVec<ReactiveScopeDependency>& dependencies, Allocator& allocator);
ArenaVec<ManualMemoDependency> clone_in_manual_memo_dependencies(
    const ArenaVec<ManualMemoDependency>& dependencies, Allocator& allocator);

InstructionValue clone_in(const InstructionValue& value, Allocator& allocator);
std::vector<Instruction> clone_in_instructions(const std::vector<Instruction>& instructions,
                                               Allocator& allocator);
Terminal clone_in(const Terminal& terminal, Allocator& allocator);
Phi clone_in(const Phi& phi, Allocator& allocator);
OrderedSet<BlockId> clone_in_id_list(const OrderedSet<BlockId>& ids, Allocator& allocator);
BasicBlock clone_in(const BasicBlock& block, Allocator& allocator);
// Nested functions stay in the table: the copy names them by the same ids.
HIRFunction clone_in(const HIRFunction& function, Allocator& allocator);

}  // namespace nuv::vavuv
