// Test support: what internal error a piece of code raises.
#pragma once

#include <string>

#include "nuv_allocator/check/internal_error.h"

namespace nuv {

inline constexpr const char kNoInternalError[] = "<no internal error>";

// The message of the internal error `f` raises, or `kNoInternalError`.
template <typename F>
std::string internal_error_text(F&& f) {
  try {
    f();
  } catch (const InternalError& e) {
    return std::string(e.message());
  }
  return kNoInternalError;
}

}  // namespace nuv
