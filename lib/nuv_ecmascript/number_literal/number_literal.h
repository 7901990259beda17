// The text the printer writes for a number literal: the shortest of the
// Number::toString text, a hexadecimal form and exponent forms.
#pragma once

#include "nuv_data_structures/inline_string/inline_string.h"

namespace nuv {

InlineString shortest_number_text(double x);

}  // namespace nuv
