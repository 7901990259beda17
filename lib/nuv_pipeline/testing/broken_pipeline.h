// A pipeline for tests only: the real driver followed by the conversion of a
// source map whose tokens break the encoder's ordering invariant. The
// conversion raises the encoder's real internal error, so the tests can watch
// an internal error travel through the entry points without any hook in the
// shipped module.
//
// A file name starting with "compiler-fault/" runs the Vavuv compiler alone
// instead, with a fault switched on: "compiler-fault/pass..." raises
// `kCompilerFault` inside a pass (the function gets an Invariant, the call
// goes on); "compiler-fault/program..." raises it in the program entry,
// outside any function.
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

}  // namespace nuv::pipeline::testing
