// Dead-code elimination: drops the phis, instructions and captured places
// whose values nothing reads, and shrinks declarations and destructuring
// patterns whose targets nothing reads. Nested functions are left to their
// own runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

void dead_code_elimination(HIRFunction& fn, Environment& env);

// One byte per instruction-table entry: 1 for an instruction that may throw
// inside a handled `try` block and whose result nothing reads, else 0. None
// at all when the function has no such instruction to judge.
std::optional<std::vector<uint8_t>> unused_instruction_mask(const HIRFunction& fn,
                                                            const Environment& env);

}  // namespace nuv::vavuv
