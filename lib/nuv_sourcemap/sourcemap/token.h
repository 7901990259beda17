// One mapping of a source map: a position in the generated code and,
// optionally, the source position and name it came from.
#pragma once

#include <cstdint>

namespace nuv::sourcemap {

// The id stored for "none" in `SourceMapToken::source_id` and `name_id`.
inline constexpr uint32_t kNoId = 0xFFFFFFFFu;

// Lines and columns are zero-based; columns count UTF-16 code units.
struct SourceMapToken {
  uint32_t dst_line = 0;
  uint32_t dst_col = 0;
  uint32_t src_line = 0;
  uint32_t src_col = 0;
  // Index into `SourceMap::sources`; `kNoId`: no source position.
  uint32_t source_id = kNoId;
  // Index into `SourceMap::names`; `kNoId`: no name.
  uint32_t name_id = kNoId;

  friend bool operator==(const SourceMapToken&, const SourceMapToken&) = default;
};

static_assert(sizeof(SourceMapToken) == 24);

}  // namespace nuv::sourcemap
