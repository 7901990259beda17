// The module's JavaScript entry points, `transformSync` and `transform`, and
// the registration of the module's exports.
//
// The entry points read their arguments on the JavaScript thread, run the
// driver (on that thread, or for `transform` on a thread of the host's worker
// pool) and turn its result into JavaScript objects. Nothing thrown inside the
// module crosses into the host: wrong argument types are thrown as JavaScript
// errors, and internal errors become a thrown `Error` (or a rejected promise)
// carrying their fixed text.
#pragma once

#include <node_api.h>

#include <optional>
#include <string_view>

#include "nuv_pipeline/driver/driver.h"

namespace nuv::binding {

// The compilation the entry points run: `run_transform` in the module.
struct TransformPipeline {
  pipeline::TransformResult (*run)(std::string_view file_name, std::string_view source_text,
                                   std::optional<pipeline::TransformOptions> options);
};

// Defines `transform`, `transformSync`, `TransformTask` and `Severity` on
// `exports`, in that order, with entry points that run `pipeline` (which
// must outlive the module). Throws into the host and returns null when a
// definition fails.
napi_value register_exports(napi_env env, napi_value exports, const TransformPipeline& pipeline);

}  // namespace nuv::binding
