// A Node-API module for the JavaScript tests only, never shipped: the real
// entry points over the broken pipelines.
#include <node_api.h>

#include "binding/napi/entry.h"
#include "nuv_pipeline/testing/broken_pipeline.h"

namespace {
constexpr nuv::binding::TransformPipeline kPipeline{
    &nuv::pipeline::testing::run_broken_pipeline};
}  // namespace

NAPI_MODULE_INIT() { return nuv::binding::register_exports(env, exports, kPipeline); }
