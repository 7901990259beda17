// The texts of the transformer's diagnostics, from transformer_diagnostics.def.
#pragma once

#include <string_view>

namespace nuv::transformer {

#define NUV_TRANSFORMER_MESSAGE(name, text) inline constexpr std::string_view name = text;
#include "nuv_transformer/common/transformer_diagnostics.def"
#undef NUV_TRANSFORMER_MESSAGE

}  // namespace nuv::transformer
