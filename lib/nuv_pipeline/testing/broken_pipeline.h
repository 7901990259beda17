// Pipelines for tests only, each hitting a genuine internal error of a later
// stage, so the tests can watch an internal error travel through the entry
// points without any hook in the shipped module:
// - the real driver followed by the conversion of a source map whose tokens
//   break the encoder's ordering invariant;
// - the real stages with a `for` loop that lost the scope the analysis gave
//   it, so the transformer's hook for the loop finds no scope.
//
// A file name starting with "compiler-fault/" runs the Vavuv compiler alone
// instead, with a fault switched on: "compiler-fault/pass..." raises
// `kCompilerFault` inside a pass, compiling every top-level function (the
// function gets an Invariant, the call goes on); "compiler-fault/program..."
// raises it in the program entry, outside any function.
#pragma once

#include <optional>
#include <string_view>

#include "nuv_pipeline/driver/driver.h"

namespace nuv::pipeline::testing {

inline constexpr std::string_view kBrokenMapError =
    "sourcemap tokens should be ordered by generated line";

inline constexpr std::string_view kCompilerFault = "injected compiler fault";

TransformResult run_transform_with_broken_map(std::string_view file_name,
                                              std::string_view source_text,
                                              std::optional<TransformOptions> options);

// Raises the internal error of a missing value when the program has a
// top-level `for (;;)` loop; otherwise the real driver's result.
TransformResult run_transform_with_broken_loop_scope(std::string_view file_name,
                                                     std::string_view source_text,
                                                     std::optional<TransformOptions> options);

// Files whose name starts with "hook" take the broken loop scope, the others
// the broken map (or the compiler fault).
TransformResult run_broken_pipeline(std::string_view file_name, std::string_view source_text,
                                    std::optional<TransformOptions> options);

}  // namespace nuv::pipeline::testing
