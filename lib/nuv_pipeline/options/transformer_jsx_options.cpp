#include "nuv_pipeline/options/transformer_jsx_options.h"

#include <utility>

namespace nuv::pipeline {

TransformerJsxOptions to_transformer_jsx_options(JsxOptions options) {
  TransformerJsxOptions out;
  out.runtime = options.runtime.has_value() && *options.runtime == "classic"
                    ? JsxRuntime::Classic
                    : JsxRuntime::Automatic;
  out.development = options.development.value_or(false);
  out.throw_if_namespace = options.throw_if_namespace.value_or(true);
  out.pure = options.pure.value_or(true);
  out.import_source = std::move(options.import_source);
  out.pragma = std::move(options.pragma);
  out.pragma_frag = std::move(options.pragma_frag);
  if (options.refresh.has_value()) {
    if (auto* on = std::get_if<bool>(&*options.refresh)) {
      if (*on) out.refresh = TransformerRefreshOptions{};
    } else {
      auto& given = std::get<VavuvRefreshOptions>(*options.refresh);
      TransformerRefreshOptions refresh;
      if (given.refresh_reg) refresh.refresh_reg = std::move(*given.refresh_reg);
      if (given.refresh_sig) refresh.refresh_sig = std::move(*given.refresh_sig);
      if (given.emit_full_signatures) refresh.emit_full_signatures = *given.emit_full_signatures;
      out.refresh = std::move(refresh);
    }
  }
  out.jsx_lowering = true;
  out.display_name = true;
  out.self_attribute = false;
  out.source_attribute = false;
  return out;
}

}  // namespace nuv::pipeline
