// A pipeline for tests only: the real driver followed by the conversion of a
// source map whose tokens break the encoder's ordering invariant. The
// conversion raises the encoder's real internal error, so the tests can watch
// an internal error travel through the entry points without any hook in the
// shipped module.
#pragma once

#include <optional>
#include <string_view>

#include "nuv_pipeline/driver/driver.h"

namespace nuv::pipeline::testing {

inline constexpr std::string_view kBrokenMapError =
    "sourcemap tokens should be ordered by generated line";

TransformResult run_transform_with_broken_map(std::string_view file_name,
                                              std::string_view source_text,
                                              std::optional<TransformOptions> options);

}  // namespace nuv::pipeline::testing
