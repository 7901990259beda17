// What the syntax tree needs from the regular-expression subsystem, which
// owns the parsed form of a pattern (`regexp::Pattern`).
#pragma once

#include <cstdint>
#include <optional>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/support.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"

namespace nuv::regexp {

// Copies a parsed pattern tree (its span and body) into `allocator`, with the
// id mask of the `RegExpLiteral` being copied. The deep copy calls it only
// for a literal whose pattern was parsed. Defined by the subsystem.
Pattern* clone_in_with_mask(const Pattern& pattern, uint32_t mask, Allocator& allocator);

}  // namespace nuv::regexp

namespace nuv::ast {

struct RegExpLiteral;

// A pattern parsed on demand: the tree in the arena, or its one diagnostic.
struct ParsedPattern {
  regexp::Pattern* pattern = nullptr;
  std::optional<NuvDiagnostic> error;
};

// Parses the literal's pattern with its flags, as the literal sits in the
// source: the pattern at span start + 1, the flags after the closing slash.
// The flag set is turned into letters here, the one place where the tree's
// flag bits meet the pattern parser.
ParsedPattern parse_pattern(const RegExpLiteral& literal, Allocator& allocator);

}  // namespace nuv::ast
