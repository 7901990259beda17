// The Node-API module: `napi_register_module_v1` defines the exports.
#include <node_api.h>

#include "binding/napi/entry.h"
#include "nuv_pipeline/driver/driver.h"

namespace {
constexpr nuv::binding::TransformPipeline kPipeline{&nuv::pipeline::run_transform};
}  // namespace

NAPI_MODULE_INIT() { return nuv::binding::register_exports(env, exports, kPipeline); }
