// The transform driver: one complete compilation of one file.
//
// `run_transform` derives the source type, decides whether the Vavuv compiler
// runs and with which settings, resolves the JSX settings, then runs the
// stages in their fixed order with the options of stage_options.h, stopping
// at the first one that reports a fatal problem. It touches no JavaScript
// value, so `transform` runs it on a worker thread. Problems in the input are
// diagnostics in the result; only broken invariants raise (`InternalError`),
// and the entry points catch those.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_pipeline/options/options.h"
#include "nuv_pipeline/options/transformer_jsx_options.h"
#include "nuv_pipeline/result/source_map_object.h"
#include "nuv_pipeline/result/transform_error.h"
#include "nuv_span/source_type/source_type.h"
#include "vuz_ovozi_vivevozu/entrypoint/options.h"

namespace nuv::pipeline {

struct TransformResult {
  // The printed JavaScript; empty when `fatal`.
  std::string code;
  // Every diagnostic of the call, in collection order.
  std::vector<TransformError> errors;
  // Only after a successful call with `sourcemap` true.
  std::optional<SourceMapObject> map;
  bool fatal = false;
};

TransformResult run_transform(std::string_view file_name, std::string_view source_text,
                              std::optional<TransformOptions> options);

// CPU seconds of the calling thread spent in each stage of one call. A stage that did not run (the call
// ended before it) adds nothing.
struct StageTimings {
  double parse = 0;
  double semantic = 0;
  double transform = 0;
  // The printer, with the encoding of the source map when one is asked for.
  double print = 0;
};

// The same call, adding the time of each stage to `timings`; without this
// argument no clock is read.
TransformResult run_transform(std::string_view file_name, std::string_view source_text,
                              std::optional<TransformOptions> options, StageTimings& timings);

// Language and variant from a known `lang`, else from the file name; then a
// known `sourceType` replaces the module kind. Unknown texts are ignored.
SourceType resolve_source_type(std::string_view file_name, const std::optional<std::string>& lang,
                               const std::optional<std::string>& source_type);

// "Invalid Vavuv Compiler `{name}` option: `{value}`."
NuvDiagnostic vavuv_compiler_option_error(std::string_view name, std::string_view value);
// "Invalid `jsx` option: `{value}`."
NuvDiagnostic jsx_option_error(std::string_view value);

struct VavuvCompilerDecision {
  bool enabled = false;
  // The compiler's diagnostics of a successful run are returned only when set.
  bool report_diagnostics = vavuv::kDefaultReportDiagnostics;
  // The compiler's defaults with every given value laid over them, the
  // texts decoded.
  vavuv::PluginOptions options = vavuv::default_compiler_options();
};

// Whether the Vavuv compiler runs for `file_name`, and with what; or the
// diagnostic of the first rejected value. Values are examined only when an
// options object enabled the compiler for this file.
std::variant<VavuvCompilerDecision, NuvDiagnostic> resolve_vavuv_compiler(
    std::string_view file_name, std::optional<VavuvCompilerChoice> choice);

// The transformer's JSX settings for the `jsx` option, or the diagnostic of a
// text other than "preserve".
std::variant<TransformerJsxOptions, NuvDiagnostic> resolve_jsx_options(
    std::optional<JsxChoice> jsx);

}  // namespace nuv::pipeline
