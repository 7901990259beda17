#include "nuv_ecmascript/to_int_32/to_int_32.h"

#include <cstring>

#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#ifndef HWCAP_JSCVT
#define HWCAP_JSCVT (1 << 13)
#endif
#endif

namespace nuv {

int32_t to_int_32_portable(double x) {
  if (x >= -2147483648.0 && x <= 2147483647.0) {
    // Whole values in range convert directly; the others truncate the same
    // way (NaN fails both comparisons and takes the field path).
    return int32_t(x);
  }
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int exponent = int((bits >> 52) & 0x7FF);
  uint64_t significand = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  uint32_t magnitude;
  if (exponent < 1023) {
    // |x| < 1 (and subnormals, zero): truncates to 0.
    return 0;
  } else if (exponent <= 1074) {
    magnitude = uint32_t(significand >> (1075 - exponent));
  } else if (exponent <= 1106) {
    magnitude = uint32_t(significand << (exponent - 1075));
  } else {
    return 0;  // includes NaN and the infinities (exponent 2047)
  }
  const bool negative = bits >> 63;
  return int32_t(negative ? (0u - magnitude) : magnitude);
}

#if defined(__aarch64__) && defined(__linux__)
namespace {
const bool kHasJscvt = (getauxval(AT_HWCAP) & HWCAP_JSCVT) != 0;

__attribute__((target("arch=armv8.3-a"))) int32_t jscvt(double x) {
  int32_t result;
  asm("fjcvtzs %w0, %d1" : "=r"(result) : "w"(x) : "cc");
  return result;
}
}  // namespace

int32_t to_int_32(double x) { return kHasJscvt ? jscvt(x) : to_int_32_portable(x); }
#else
int32_t to_int_32(double x) { return to_int_32_portable(x); }
#endif

}  // namespace nuv
