// Levenshtein distance over Unicode scalar values, for "Did you mean"
// suggestions.
#pragma once

#include <cstddef>
#include <string_view>

namespace nuv {

size_t edit_distance(std::string_view a, std::string_view b);

// The distance of `a` and `b` when it is at most `limit`, else `limit + 1`.
// Only the diagonal band that can stay within the limit is computed, so that
// long texts cost linear time.
size_t bounded_edit_distance(std::u32string_view a, std::u32string_view b, size_t limit);

}  // namespace nuv
