// The texts of the transformer's diagnostics, from transformer_diagnostics.def.
#pragma once

#include <string_view>

#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv::transformer {

// None inserts a value: each is reported as written.
#define NUV_TRANSFORMER_TEXT(name, text)         \
  inline constexpr std::string_view name = text; \
  static_assert(placeholder_set(name) == 0, #name " inserts nothing");
#include "nuv_transformer/common/transformer_diagnostics.def"
#undef NUV_TRANSFORMER_TEXT

}  // namespace nuv::transformer
