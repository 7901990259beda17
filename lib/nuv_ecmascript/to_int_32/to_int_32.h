// ECMAScript ToInt32.
#pragma once

#include <cstdint>

namespace nuv {

int32_t to_int_32(double x);

// The portable computation from the IEEE fields; `to_int_32` uses the
// processor's JavaScript-conversion instruction instead where it has one.
int32_t to_int_32_portable(double x);

}  // namespace nuv
