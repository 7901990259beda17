// Fuses a labelled block that nothing breaks out of early with its body and
// the code after it: such a label only adds blocks.
#pragma once

#include <string_view>

#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

inline constexpr std::string_view kLabelMergePhis = "Unexpected phis when merging label blocks";
inline constexpr std::string_view kLabelMergePredecessors =
    "Unexpected block predecessors when merging label blocks";

// Successor ids in terminals and phi operands keep the ids of the removed
// blocks; only predecessor sets name the absorbing block.
void prune_unused_labels_hir(HIRFunction& fn);

}  // namespace nuv::vavuv
