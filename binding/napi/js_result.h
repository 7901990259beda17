// The JavaScript half of the result conversion: result, error, label and
// source-map objects, and the `Severity` enum.
//
// A result is first brought into host form (`to_host_result`, any thread:
// `transform` does it on the worker), so that the JavaScript thread only
// copies its texts. The builders run on the JavaScript thread; each stops at
// its first failing Node-API step, and values made so far are left to the
// host's garbage collector.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/napi/host.h"
#include "nuv_pipeline/driver/driver.h"

namespace nuv::binding {

// The records of driver.h with every text in host form.
struct HostLabel {
  std::optional<HostText> message;
  uint32_t start = 0;
  uint32_t end = 0;
};

struct HostError {
  pipeline::ErrorSeverity severity = pipeline::ErrorSeverity::Error;
  HostText message;
  std::vector<HostLabel> labels;
  std::optional<HostText> help_message;
  std::optional<HostText> codeframe;
};

struct HostSourceMap {
  HostText mappings;
  std::vector<HostText> names;
  std::vector<HostText> sources;
  std::optional<HostText> file;
  std::optional<HostText> source_root;
  std::optional<std::vector<HostText>> sources_content;
  std::optional<std::vector<uint32_t>> ignore_list;
  uint8_t version = 3;
};

struct HostResult {
  HostText code;
  std::vector<HostError> errors;
  std::optional<HostSourceMap> map;
  bool fatal = false;
};

// Makes the functions the result objects are built with, once per module
// instance (kept as the instance's data), before any result is built.
Failure set_up_result_makers(napi_env env);

// Any thread; touches no JavaScript value.
HostResult to_host_result(pipeline::TransformResult result);

Failure to_result_object(napi_env env, const HostResult& result, napi_value& out);
// Both steps on the calling thread.
Failure to_result_object(napi_env env, pipeline::TransformResult result, napi_value& out);
Failure to_error_object(napi_env env, const HostError& error, napi_value& out);
Failure to_label_object(napi_env env, const HostLabel& label, napi_value& out);
Failure to_source_map_js_object(napi_env env, const HostSourceMap& map, napi_value& out);
Failure to_severity_enum_object(napi_env env, napi_value& out);

Failure string_array(napi_env env, const std::vector<HostText>& texts, napi_value& out);
Failure number_array(napi_env env, const std::vector<uint32_t>& numbers, napi_value& out);

}  // namespace nuv::binding
