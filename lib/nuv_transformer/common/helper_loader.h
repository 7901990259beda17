// Runtime helpers: the small functions lowered code calls. A transform asks
// for a helper and gets an expression that refers to it; in Runtime mode the
// first request in a file also registers its default import.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nuv_ast/ast/ast.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_transformer/common/transformer_options.h"
#include "nuv_traverse/traverse_ctx.h"

namespace nuv::transformer {

struct TransformCtx;
using TraverseCtx = traverse::TraverseCtx<TransformCtx>;
using semantic::ReferenceFlags;
using semantic::ScopeFlags;
using semantic::SymbolFlags;
using traverse::BoundIdentifier;

enum class Helper : uint8_t {
#define NUV_HELPER(name, text) name,
#include "nuv_transformer/common/helpers.def"
#undef NUV_HELPER
};

inline constexpr size_t kHelperCount = 0
#define NUV_HELPER(name, text) +1
#include "nuv_transformer/common/helpers.def"
#undef NUV_HELPER
    ;

// The helper's text ("defineProperty").
std::string_view helper_name(Helper helper);

inline constexpr std::string_view kInlineHelpersUnsupported =
    "Inline helpers are not supported yet";

struct HelperLoaderState {
  std::string module_name;
  HelperLoaderMode mode = HelperLoaderMode::Runtime;
  // Runtime mode: the root-scope binding made for each helper loaded.
  FastHashMap<Helper, BoundIdentifier> helper_bindings;
};

struct HelperLoader {
  // A new expression referring to the helper: a read of its binding
  // (Runtime) or `babelHelpers.<name>` (External). Inline mode is an
  // internal error.
  static ast::Expression load(Helper helper, TraverseCtx& ctx);
};

}  // namespace nuv::transformer
