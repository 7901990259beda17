/*
 * Turns a failed invariant check into a throw.
 */
#include "nuv_allocator/check/internal_error.h"

namespace nuv {

// Copied, so the exception may outlive the viewed text.
void internal_error(std::string_view message) { throw InternalError(std::string(message)); }

}  // namespace nuv
