// Keeps internal errors inside the module.
//
// A broken invariant anywhere in the pipeline raises `InternalError` with its
// fixed text. A C++ exception must never unwind into the host's frames (that
// would terminate the host process), so every entry point runs its work
// through `catch_internal_errors` and turns the failure into a JavaScript
// `Error` (or a rejected promise) carrying the text.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::pipeline {

// The fixed text of the failure that ended a call.
struct InternalFailure {
  std::string message;
};

inline constexpr std::string_view kOutOfMemory = "out of memory";
inline constexpr std::string_view kUnknownInternalError = "internal error: unknown exception";

// The text of the exception being handled; call only inside a catch block.
std::string current_exception_text();

// Runs `f` and returns its value, or the failure that stopped it. Memory
// exhaustion of ordinary containers is reported like the arena's own.
template <typename F>
auto catch_internal_errors(F&& f) -> std::variant<std::invoke_result_t<F>, InternalFailure> {
  try {
    return std::forward<F>(f)();
  } catch (...) {
    return InternalFailure{current_exception_text()};
  }
}

}  // namespace nuv::pipeline
