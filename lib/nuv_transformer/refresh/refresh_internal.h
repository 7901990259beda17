// Helpers shared by the registration and signature halves of Refresh.
#pragma once

#include <string_view>

#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer::refresh_internal {

// The source text under a node's span; nothing for a generated node.
inline std::string_view source_text_of(Span span, const TraverseCtx& ctx) {
  if (span.start == span.end) return {};
  return span.source_text(ctx.state->source_text);
}

}  // namespace nuv::transformer::refresh_internal
