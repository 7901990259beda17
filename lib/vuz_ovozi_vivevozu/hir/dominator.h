// Post-dominators against a virtual exit that only `Return` reaches, the
// blocks that run whenever the function runs, and the blocks whose branch
// decides whether a block runs (post-dominance frontiers).
#pragma once

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

inline constexpr std::string_view kUnknownDominatorNode = "Unknown node in dominator graph";
inline constexpr std::string_view kDominatorNotSet =
    "Expected dominator to be set for processed node";
inline constexpr std::string_view kUnknownPostDominatorNode = "Unknown node in post-dominator tree";
inline constexpr std::string_view kNonTerminatingUnconditional =
    "Internal error: non-terminating loop in ComputeUnconditionalBlocks";

struct PostDominatorTree {
  BlockId exit;
  std::vector<std::optional<BlockId>> ipdom;  // by block index

  // The immediate post-dominator; a block the tree does not hold is an
  // internal error.
  BlockId get(BlockId block) const;
};

using ControlDependencies = FastHashMap<BlockId, FastHashSet<BlockId>>;

// The same facts as flat lists: the blocks whose branch decides whether
// block `b` runs are one slice of `deciders`, in no particular order and
// possibly repeated.
struct ControlDependencyLists {
  std::vector<uint32_t> first;  // by block index, one past the last too
  std::vector<BlockId> deciders;

  std::span<const BlockId> of(BlockId block) const {
    const size_t index = block.index();
    if (index + 1 >= first.size()) return {};
    return std::span<const BlockId>(deciders).subspan(first[index], first[index + 1] - first[index]);
  }
};

// The blocks that run whenever the function runs, marked by block index.
struct UnconditionalBlocks {
  std::vector<uint8_t> marks;

  bool contains(BlockId block) const {
    return block.index() < marks.size() && marks[block.index()] != 0;
  }
  size_t kept_size() const { return marks.size(); }
};

template <typename T>
using OrDiagnostic = std::variant<T, NuvDiagnostic>;

// `exit` is a fresh block id, larger than every block of the body.
OrDiagnostic<PostDominatorTree> compute_post_dominator_tree(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit);
// Fills `out`, whose earlier marks it clears; none, or a diagnostic.
std::optional<NuvDiagnostic> compute_unconditional_blocks(const HIRFunction& function,
                                                          BlockId exit, UnconditionalBlocks& out);
OrDiagnostic<ControlDependencies> compute_control_dependencies(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit);
// Fills `out`, whose earlier lists it replaces; none, or a diagnostic.
std::optional<NuvDiagnostic> compute_control_dependency_lists(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit, ControlDependencyLists& out);

}  // namespace nuv::vavuv
