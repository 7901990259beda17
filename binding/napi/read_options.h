// Readers of the options argument and of the call's text arguments.
//
// They test JavaScript types only and copy every value out of the host; the
// first value of a wrong type ends the reading (later keys are never looked
// up) with a `ConversionError` whose message names the record and key:
// "... on TransformOptions.lang". JavaScript thread only.
#pragma once

#include <node_api.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "binding/napi/host.h"
#include "nuv_pipeline/options/options.h"

namespace nuv::binding {

// A looked-up key: present exactly when its value is not `undefined`.
struct Lookup {
  napi_value value = nullptr;
  bool present = false;
};

// A string argument or element; no key suffix.
// A string argument as UTF-8.
Failure read_text(napi_env env, napi_value value, std::string& out);
// A string's UTF-16 units, in storage that is not filled before the copy.
struct TextUnits {
  std::unique_ptr<char16_t[]> data;
  size_t size = 0;
  std::u16string_view view() const { return {data.get(), size}; }
};

// A string argument as the host's UTF-16 units: one copy on the calling
// thread, for a caller that transcodes them (utf16_to_utf8) elsewhere.
Failure read_text_units(napi_env env, napi_value value, TextUnits& out);

// `undefined` or `null` give no options.
Failure read_transform_options(napi_env env, napi_value value,
                               std::optional<pipeline::TransformOptions>& out);

Failure read_jsx_options(napi_env env, napi_value value, pipeline::JsxOptions& out);
Failure read_vavuv_refresh_options(napi_env env, napi_value value,
                                   pipeline::VavuvRefreshOptions& out);
Failure read_vavuv_compiler_options(napi_env env, napi_value value,
                                    pipeline::VavuvCompilerOptions& out);
Failure read_vavuv_compiler_environment(napi_env env, napi_value value,
                                        pipeline::VavuvCompilerEnvironmentOptions& out);
Failure read_vavuv_compiler_gating(napi_env env, napi_value value,
                                   pipeline::VavuvCompilerGating& out);
Failure read_vavuv_compiler_dynamic_gating(napi_env env, napi_value value,
                                           pipeline::VavuvCompilerDynamicGating& out);
Failure read_vavuv_compiler_meta_target(napi_env env, napi_value value,
                                        pipeline::VavuvCompilerMetaTarget& out);

}  // namespace nuv::binding
