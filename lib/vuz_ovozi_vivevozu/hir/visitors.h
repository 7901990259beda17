// The places an instruction or terminal reads and assigns and the blocks a
// terminal leads to, each in one fixed order that every pass shares; and the
// walk that tracks the reactive scopes enclosing each block.
#pragma once

#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/functional/function_ref.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Room for the operands of all but the widest calls, objects and JSX.
using PlaceList = absl::InlinedVector<Place, 8>;
using BlockIdList = absl::InlinedVector<BlockId, 5>;
using FunctionTable = IndexVec<FunctionId, HIRFunction>;

PlaceList each_instruction_value_operand(const InstructionValue& value,
                                         const FunctionTable& functions);
PlaceList each_instruction_value_lvalue(const InstructionValue& value);
PlaceList each_pattern_operand(const Pattern& pattern);
PlaceList each_terminal_operand(const Terminal& terminal);
BlockIdList each_terminal_successor(const Terminal& terminal);

// The places of `each_instruction_value_operand` and `each_terminal_operand`,
// in the same order, handed to `f` one by one instead of gathered in a list.
void for_each_instruction_value_operand(const InstructionValue& value,
                                        const FunctionTable& functions,
                                        absl::FunctionRef<void(const Place&)> f);
void for_each_terminal_operand(const Terminal& terminal, absl::FunctionRef<void(const Place&)> f);

// The same places, each handed to `f` for rewriting in place, in the order
// of the iterators above.
void map_instruction_value_operands(InstructionValue& value, FunctionTable& functions,
                                    absl::FunctionRef<void(Place&)> f);
void map_instruction_value_lvalues(InstructionValue& value, absl::FunctionRef<void(Place&)> f);
void map_pattern_operands(Pattern& pattern, absl::FunctionRef<void(Place&)> f);
void map_terminal_operands(Terminal& terminal, absl::FunctionRef<void(Place&)> f);
BlockIdList terminal_block_targets(const Terminal& terminal);

absl::InlinedVector<IdentifierId, 4> terminal_operand_ids(const Terminal& terminal);
absl::InlinedVector<IdentifierId, 4> instruction_lvalue_ids(const Instruction& instruction);
absl::InlinedVector<IdentifierId, 4> instruction_value_operand_ids(const InstructionValue& value,
                                                                   const FunctionTable& functions);

inline constexpr std::string_view kScopeFallthroughMismatch =
    "Expected traversed block fallthrough to match top-most active scope";
inline constexpr std::string_view kScopeBlocksNotUnique =
    "Expected unique scope blocks and fallthroughs";

// Call `record_scopes` for each block in body order before visiting it.
struct ScopeBlockTraversal {
  enum class InfoKind : uint8_t { Begin, End };
  struct BlockInfo {
    InfoKind kind;
    bool pruned;
    ReactiveScopeId scope;
  };
  OrderedMap<BlockId, BlockInfo> block_infos;
  std::vector<ReactiveScopeId> active_scopes;  // innermost last

  void record_scopes(const BasicBlock& block);
};

}  // namespace nuv::vavuv
