// The result of a lowering step: its value, or the one diagnostic that ends
// the lowering of the whole function.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "nuv_diagnostics/diagnostic/diagnostic.h"

namespace nuv::vavuv {

template <typename T>
using Lowered = std::variant<T, NuvDiagnostic>;

// Success, or the diagnostic that ends the lowering.
using LoweringStatus = std::optional<NuvDiagnostic>;

template <typename T>
bool failed(const Lowered<T>& result) {
  return result.index() == 1;
}
template <typename T>
NuvDiagnostic take_failure(Lowered<T>& result) {
  return std::move(std::get<1>(result));
}
template <typename T>
T take_value(Lowered<T>& result) {
  return std::move(std::get<0>(result));
}

#define VAVUV_CONCAT_INNER(a, b) a##b
#define VAVUV_CONCAT(a, b) VAVUV_CONCAT_INNER(a, b)

// `VAVUV_TRY(Place p, lower_x(...));` binds the value or returns the failure.
#define VAVUV_TRY(declaration, expression)                                         \
  auto VAVUV_CONCAT(lowered_, __LINE__) = (expression);                            \
  if (::nuv::vavuv::failed(VAVUV_CONCAT(lowered_, __LINE__)))                      \
    return ::nuv::vavuv::take_failure(VAVUV_CONCAT(lowered_, __LINE__));           \
  declaration = ::nuv::vavuv::take_value(VAVUV_CONCAT(lowered_, __LINE__))

// Returns the failure of a status.
#define VAVUV_TRY_STATUS(expression)                              \
  if (auto VAVUV_CONCAT(status_, __LINE__) = (expression))        \
  return std::move(*VAVUV_CONCAT(status_, __LINE__))

}  // namespace nuv::vavuv
