// The transformer's resolved JSX and Vavuv Refresh settings, made from the
// JavaScript-side `JsxOptions`. The records belong to the transformer's
// option record; the driver resolves them for every call.
#pragma once

#include "nuv_pipeline/options/options.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::pipeline {

// One definition, the transformer's.
using transformer::JsxRuntime;
using transformer::TransformerJsxOptions;
using transformer::TransformerRefreshOptions;

// The settings for a `jsx` given as an object; never fails. Only the exact
// text "classic" selects the classic runtime.
TransformerJsxOptions to_transformer_jsx_options(JsxOptions options);

}  // namespace nuv::pipeline
