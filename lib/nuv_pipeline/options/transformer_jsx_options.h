// The transformer's resolved JSX and Vavuv Refresh settings, made from the
// JavaScript-side `JsxOptions`.
//
// These are the `jsx` part of the transformer's option record. They live here
// until the transformer component exists and owns that record; the driver
// already resolves and validates them for every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nuv_pipeline/options/options.h"

namespace nuv::pipeline {

enum class JsxRuntime : uint8_t { Classic = 0, Automatic = 1 };

struct TransformerRefreshOptions {
  std::string refresh_reg = "$RefreshReg$";
  std::string refresh_sig = "$RefreshSig$";
  bool emit_full_signatures = false;

  friend bool operator==(const TransformerRefreshOptions&,
                         const TransformerRefreshOptions&) = default;
};

struct TransformerJsxOptions {
  std::optional<std::string> import_source;
  std::optional<std::string> pragma;
  std::optional<std::string> pragma_frag;
  std::optional<TransformerRefreshOptions> refresh;
  bool jsx_lowering = true;
  bool display_name = true;
  bool self_attribute = false;
  bool source_attribute = false;
  JsxRuntime runtime = JsxRuntime::Automatic;
  bool development = false;
  bool throw_if_namespace = true;
  bool pure = true;

  friend bool operator==(const TransformerJsxOptions&, const TransformerJsxOptions&) = default;
};

// The settings for a `jsx` given as an object; never fails. Only the exact
// text "classic" selects the classic runtime.
TransformerJsxOptions to_transformer_jsx_options(JsxOptions options);

}  // namespace nuv::pipeline
