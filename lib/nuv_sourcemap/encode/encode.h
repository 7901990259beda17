// The Base64 VLQ encoder of a version 3 source map's "mappings" text.
//
// Every number is written relative to the same field of an earlier token, so
// the encoder carries a running state; a range of tokens can be encoded on
// its own from the state left by the token before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "nuv_sourcemap/sourcemap/token.h"

namespace nuv::sourcemap {

// The values the next token is encoded against.
struct MappingsState {
  uint32_t prev_dst_line = 0;
  uint32_t prev_dst_col = 0;
  uint32_t prev_src_line = 0;
  uint32_t prev_src_col = 0;
  uint32_t prev_name_id = 0;
  uint32_t prev_source_id = 0;
};

// Appends the encoding of `tokens[first, end)` to `out`, starting from
// `state`. The whole map is one range from token 0 and the zero state.
// Generated lines must not decrease; a range outside `tokens` or a
// decreasing line is an internal error.
void encode_mappings(std::span<const SourceMapToken> tokens, size_t first, size_t end,
                     MappingsState state, std::string& out);

}  // namespace nuv::sourcemap
