/*
 * Builds the transform context from a path and the options, and derives the file name it carries.
 * Both `new_` overloads go through `new_ctx` and then fill in the helper loader's module name, by
 * copy or by move. The source text is not set here and the source type starts at its default, so a
 * caller with real values has to store them afterwards.
 */
#include "nuv_transformer/common/transform_ctx.h"

#include <utility>

#include "nuv_allocator/text/utf8.h"
#include "nuv_transformer/common/transformer_diagnostics.h"

namespace nuv::transformer {

bool reject_import_meta_outside_module(TransformCtx& state) {
  if (!state.source_type.is_script() && !state.source_type.is_commonjs()) return false;
  state.errors.push_back(NuvDiagnostic::error(kImportMetaOutsideModule));
  return true;
}

std::string file_stem(std::string_view path) {
  // The last normal component: trailing separators and "." components do
  // not count.
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Stripping "/." can expose another separator, hence the outer loop: "dir/./" becomes "dir/.",
    // then "dir". A path ending in ".." does not match and falls through to "unknown".
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(2);
    } else {
      break;
    }
  }
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "unknown";
  // A leading dot starts a name, not an extension.
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);

  std::string stem;
  stem.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const size_t start = i;
    const char32_t c = utf8::decode(name, &i);
    // A malformed byte decodes to U+FFFD after one byte, while a real U+FFFD in the name takes
    // three. The length tells them apart, so valid text is copied byte for byte.
    if (c == 0xFFFD && i - start == 1) {
      stem += "\xEF\xBF\xBD";
    } else {
      stem.append(name.substr(start, i - start));
    }
  }
  return stem;
}

namespace {

// Everything but the helper loader's module name.
TransformCtx new_ctx(std::string_view source_path, const TransformerOptions& options) {
  TransformCtx ctx;
  ctx.filename = file_stem(source_path);
  ctx.source_path = std::string(source_path);
  ctx.helper_loader.mode = options.helper_loader.mode;
  ctx.source_type = SourceType::default_();
  ctx.assumptions = options.assumptions;
  ctx.class_properties_present = options.env.class_properties.has_value();
  ctx.module_target = options.env.module_target;
  return ctx;
}

}  // namespace

TransformCtx TransformCtx::new_(std::string_view source_path, const TransformerOptions& options) {
  TransformCtx ctx = new_ctx(source_path, options);
  ctx.helper_loader.module_name = options.helper_loader.module_name;
  return ctx;
}

TransformCtx TransformCtx::new_(std::string_view source_path, TransformerOptions&& options) {
  TransformCtx ctx = new_ctx(source_path, options);
  // Only this string is moved from; `new_ctx` has read the other options through a const
  // reference.
  ctx.helper_loader.module_name = std::move(options.helper_loader.module_name);
  return ctx;
}

}  // namespace nuv::transformer
