// Case conversion of names: borrowed when nothing changes, owned otherwise.
#pragma once

#include <string_view>

#include "nuv_str/cow_str/cow_str.h"

namespace nuv {

// Unicode lowercasing of the whole text (a final capital sigma becomes ς).
// The results borrow `text` when nothing changes, so `text` must outlive them.
CowStr to_lowercase_cow(std::string_view text);
// Unicode uppercasing (full mappings, one to three characters each, from a
// table generated from the Unicode data package).
CowStr to_uppercase_cow(std::string_view text);
// Lowers exactly the bytes "A" to "Z".
CowStr to_ascii_lowercase_cow(std::string_view text);

}  // namespace nuv
