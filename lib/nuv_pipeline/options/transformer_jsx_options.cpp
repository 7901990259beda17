#include "nuv_pipeline/options/transformer_jsx_options.h"

#include <utility>

#include "nuv_pipeline/options/option_texts.h"

namespace nuv::pipeline {
namespace {

template <typename T>
void take(std::optional<T>& from, T& to) {
  if (from) to = std::move(*from);
}

}  // namespace

TransformerJsxOptions to_transformer_jsx_options(JsxOptions options) {
  // The transformer's defaults, with every given value laid over them.
  TransformerJsxOptions out;
  if (options.runtime.has_value()) {
    // These settings have no way to fail: an unknown text keeps the default.
    static_assert(kJsxRuntimeOption.unknown == UnknownText::Ignore);
    if (auto runtime = kJsxRuntimeOption.find(*options.runtime)) out.runtime = *runtime;
  }
  take(options.development, out.development);
  take(options.throw_if_namespace, out.throw_if_namespace);
  take(options.pure, out.pure);
  out.import_source = std::move(options.import_source);
  out.pragma = std::move(options.pragma);
  out.pragma_frag = std::move(options.pragma_frag);
  if (options.refresh.has_value()) {
    if (auto* on = std::get_if<bool>(&*options.refresh)) {
      if (*on) out.refresh = TransformerRefreshOptions{};
    } else {
      auto& given = std::get<VavuvRefreshOptions>(*options.refresh);
      TransformerRefreshOptions refresh;
      take(given.refresh_reg, refresh.refresh_reg);
      take(given.refresh_sig, refresh.refresh_sig);
      take(given.emit_full_signatures, refresh.emit_full_signatures);
      out.refresh = std::move(refresh);
    }
  }
  return out;
}

}  // namespace nuv::pipeline
