// What the syntax tree needs from the regular-expression subsystem, which
// owns the parsed form of a pattern (`regexp::Pattern`).
#pragma once

#include <cstdint>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/support.h"

namespace nuv::regexp {

// Copies a parsed pattern tree (its span and body) into `allocator`, with the
// id mask of the `RegExpLiteral` being copied. The deep copy calls it only
// for a literal whose pattern was parsed.
Pattern* clone_in_with_mask(const Pattern& pattern, uint32_t mask, Allocator& allocator);

}  // namespace nuv::regexp
