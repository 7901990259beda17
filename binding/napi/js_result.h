// The JavaScript half of the result conversion: result, error, label and
// source-map objects, and the `Severity` enum. JavaScript thread only.
//
// Each builder stops at its first failing Node-API step; values made so far
// are left to the host's garbage collector.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/napi/host.h"
#include "nuv_pipeline/driver/driver.h"

namespace nuv::binding {

Failure to_result_object(napi_env env, pipeline::TransformResult result, napi_value& out);
Failure to_error_object(napi_env env, pipeline::TransformError error, napi_value& out);
Failure to_label_object(napi_env env, const pipeline::ErrorLabel& label, napi_value& out);
Failure to_source_map_js_object(napi_env env, pipeline::SourceMapObject map, napi_value& out);
Failure to_severity_enum_object(napi_env env, napi_value& out);

Failure string_array(napi_env env, std::vector<std::string> texts, napi_value& out);
Failure number_array(napi_env env, std::vector<uint32_t> numbers, napi_value& out);

}  // namespace nuv::binding
