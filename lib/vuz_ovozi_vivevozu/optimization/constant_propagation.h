// Learns which identifiers always hold one primitive or one global, folds
// operators over such values, makes constant computed keys static and turns
// constant `If` tests into jumps, cleaning the graph after each such sweep.
#pragma once

#include <cstddef>
#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Folded strings and templates longer than this many bytes keep their
// expression, so doubling a string in a loop of statements cannot grow
// memory without bound.
inline constexpr size_t kMaxFoldedStringBytes = 1024;

// Runs on the SSA form; nested functions share what the outer one learned.
// The error is the first failed graph check of a clean-up.
std::optional<NuvDiagnostic> constant_propagation(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
