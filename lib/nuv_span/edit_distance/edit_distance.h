// Levenshtein distance over Unicode scalar values, for "Did you mean"
// suggestions.
#pragma once

#include <cstddef>
#include <string_view>

namespace nuv {

size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace nuv
