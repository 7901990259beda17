// Shared helpers of the component's tests only.
#pragma once

#include <ostream>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/check/internal_error_testing.h"
#include "nuv_sourcemap/sourcemap/token.h"

namespace nuv::sourcemap {

// GoogleTest prints tokens through this when an expectation fails.
inline void PrintTo(const SourceMapToken& t, std::ostream* os) {
  const auto id = [](uint32_t v) { return v == kNoId ? std::string("-") : std::to_string(v); };
  *os << "{dst " << t.dst_line << ":" << t.dst_col << ", src " << t.src_line << ":" << t.src_col
      << ", source " << id(t.source_id) << ", name " << id(t.name_id) << "}";
}

}  // namespace nuv::sourcemap
