// A Node-API module for the tests only, never shipped, never loaded by
// index.js: `lowerSync(fileName, source, setName)` runs the driver's stages
// with a named set of lowering switches and returns what `transformSync`
// returns. An unknown set name throws; an internal error becomes a thrown
// `Error`, as in the module. `lowerChainWithoutOptionalLink(fileName,
// source)` raises the optional-chaining lowering's internal error on purpose.
#include <node_api.h>

#include <string>
#include <variant>

#include "binding/napi/host.h"
#include "binding/napi/js_result.h"
#include "binding/napi/read_options.h"
#include "nuv_pipeline/driver/guard.h"
#include "nuv_pipeline/testing/lowering_switches.h"

namespace nuv::binding {
namespace {

// Reads up to three text arguments, runs `run` with them, and returns its
// result as `transformSync` does.
template <typename Run>
napi_value text_call(napi_env env, napi_callback_info info, size_t count, Run run) {
  napi_value object = nullptr;
  auto outcome = pipeline::catch_internal_errors([&]() -> Failure {
    size_t argc = 3;
    napi_value argv[3];
    if (auto f = check(napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr),
                       "Failed to initialize napi function call.")) {
      return f;
    }
    std::string texts[3];
    for (size_t i = 0; i < count; ++i) {
      if (auto f = read_text(env, argv[i], texts[i])) return f;
    }
    pipeline::TransformResult result;
    if (auto f = run(texts, result)) return f;
    return to_result_object(env, std::move(result), object);
  });
  if (auto* internal = std::get_if<pipeline::InternalFailure>(&outcome)) {
    throw_error(env, ConversionError(kInternalErrorStatus, internal->message));
    return nullptr;
  }
  if (auto& failure = std::get<Failure>(outcome)) {
    throw_error(env, *failure);
    return nullptr;
  }
  return object;
}

napi_value lower_sync(napi_env env, napi_callback_info info) {
  return text_call(env, info, 3, [](std::string* texts, pipeline::TransformResult& out) -> Failure {
    const auto switches = pipeline::testing::lowering_switch_set(texts[2]);
    if (!switches.has_value()) {
      return ConversionError(NapiStatus::InvalidArg, "Unknown lowering set: " + texts[2]);
    }
    out = pipeline::testing::run_lowered(texts[0], texts[1], *switches);
    return std::nullopt;
  });
}

napi_value lower_chain_without_optional_link(napi_env env, napi_callback_info info) {
  return text_call(env, info, 2, [](std::string* texts, pipeline::TransformResult& out) -> Failure {
    out = pipeline::testing::lower_chain_without_optional_link(texts[0], texts[1]);
    return std::nullopt;
  });
}

napi_status define_function(napi_env env, napi_value exports, const char* name,
                            napi_callback callback) {
  napi_value function;
  const napi_status status =
      napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &function);
  return status != napi_ok ? status : napi_set_named_property(env, exports, name, function);
}

}  // namespace
}  // namespace nuv::binding

NAPI_MODULE_INIT() {
  using namespace nuv::binding;
  if (set_up_result_makers(env) ||
      define_function(env, exports, "lowerSync", lower_sync) != napi_ok ||
      define_function(env, exports, "lowerChainWithoutOptionalLink",
                      lower_chain_without_optional_link) != napi_ok) {
    return nullptr;
  }
  return exports;
}
