#include "nuv_ast/ast/regexp_services.h"

#include "nuv_allocator/check/internal_error.h"

namespace nuv::regexp {

// Only the regular-expression subsystem creates parsed patterns, and it is not
// part of the build yet: a tree that holds one is a broken invariant. The
// subsystem's own copy replaces this definition when it lands.
Pattern* clone_in_with_mask(const Pattern&, uint32_t, Allocator&) { NUV_UNREACHABLE(); }

}  // namespace nuv::regexp
