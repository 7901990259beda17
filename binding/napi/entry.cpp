/*
 * Exposes a transform pipeline to JavaScript through Node-API, as a blocking call and as one that
 * returns a promise. Both entries read their arguments with the same reader and get the pipeline
 * from the callback data set at registration. The blocking entry runs it in place; the other moves
 * the arguments into a heap record, which a worker thread computes on and the JavaScript thread
 * then settles and frees. Entry steps run under a guard that turns exceptions into values, which
 * become a thrown error or a rejection.
 */
#include "binding/napi/entry.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "binding/napi/host.h"
#include "binding/napi/js_result.h"
#include "binding/napi/read_options.h"
#include "nuv_pipeline/driver/guard.h"

namespace nuv::binding {
namespace {

// The host statuses after which the completion step makes no error of its
// own: a JavaScript exception is pending, or JavaScript cannot run.
constexpr uint32_t kCannotRunJs = 23;

struct CallArguments {
  std::string file_name;
  std::string source_text;
  // Instead of `source_text` when the source is transcoded later.
  TextUnits source_units;
  std::optional<pipeline::TransformOptions> options;
};

// With `source_as_units`, the source stays UTF-16 in `source_units`: the
// worker thread transcodes it, not the JavaScript thread.
Failure read_arguments(napi_env env, napi_callback_info info, CallArguments& out,
                       const TransformPipeline*& pipeline, bool source_as_units = false) {
  // Node-API fills the slots of omitted arguments with undefined, so all three entries of argv are
  // set even when the call passes fewer. The readers below then decide what undefined means for
  // each.
  size_t argc = 3;
  napi_value argv[3];
  void* data = nullptr;
  if (auto f = check(napi_get_cb_info(env, info, &argc, argv, nullptr, &data),
                     "Failed to initialize napi function call.")) {
    return f;
  }
  // The pointer register_exports attached to the function; it is borrowed, never freed here.
  pipeline = static_cast<const TransformPipeline*>(data);
  if (auto f = read_text(env, argv[0], out.file_name)) return f;
  if (auto f = source_as_units ? read_text_units(env, argv[1], out.source_units)
                               : read_text(env, argv[1], out.source_text)) {
    return f;
  }
  return read_transform_options(env, argv[2], out.options);
}

// Shared by the throwing and the rejecting paths, so an internal failure carries the same status
// and message in both.
ConversionError internal_error_value(const pipeline::InternalFailure& failure) {
  return ConversionError(kInternalErrorStatus, failure.message);
}

// Throws the failure of a guarded entry step, if any.
void throw_outcome(napi_env env, std::variant<Failure, pipeline::InternalFailure> outcome) {
  if (auto* internal = std::get_if<pipeline::InternalFailure>(&outcome)) {
    throw_error(env, internal_error_value(*internal));
  } else if (auto& failure = std::get<Failure>(outcome)) {
    throw_error(env, *failure);
  }
}

// Runs entirely on the calling JavaScript thread. The lambda has three ways out: an empty Failure
// with the object set, a filled Failure, or an exception the guard turns into an InternalFailure.
// The last two end in a pending JavaScript exception and a null return.
napi_value transform_sync_entry(napi_env env, napi_callback_info info) {
  napi_value object = nullptr;
  auto outcome = pipeline::catch_internal_errors([&]() -> Failure {
    CallArguments args;
    const TransformPipeline* pipeline = nullptr;
    if (auto f = read_arguments(env, info, args, pipeline)) return f;
    pipeline::TransformResult result =
        pipeline->run(args.file_name, args.source_text, std::move(args.options));
    return to_result_object(env, std::move(result), object);
  });
  // The order of the two tests matters: std::get<Failure> throws when the variant holds an
  // InternalFailure, and the short circuit keeps it from being reached then.
  const bool failed = std::holds_alternative<pipeline::InternalFailure>(outcome) ||
                      std::get<Failure>(outcome).has_value();
  if (failed) {
    throw_outcome(env, std::move(outcome));
    return nullptr;
  }
  return object;
}

// The asynchronous work record of one `transform` call, owned by the host's
// asynchronous work from queueing to completion.
struct TransformWork {
  // The task: the call's three arguments.
  std::string file_name;
  // The source as read on the JavaScript thread; `compute` transcodes it.
  TextUnits source_units;
  std::optional<pipeline::TransformOptions> options;
  const TransformPipeline* pipeline = nullptr;
  napi_deferred deferred = nullptr;
  // The result in host form: the worker transcodes its texts.
  std::variant<std::monostate, HostResult, pipeline::InternalFailure> result;
  // Written by napi_create_async_work and needed again in complete, which deletes the handle
  // before the record is freed.
  napi_async_work work = nullptr;
};

// Worker thread: runs the driver on owned data; touches no JavaScript value.
void compute(napi_env, void* data) {
  auto* work = static_cast<TransformWork*>(data);
  try {
    // Moving from an optional leaves it engaged with a moved-from value, so the reset is what
    // empties the record's copy.
    std::optional<pipeline::TransformOptions> options = std::move(work->options);
    work->options.reset();
    auto outcome = pipeline::catch_internal_errors([&] {
      std::string source_text;
      utf16_to_utf8(work->source_units.view(), source_text);
      // Gives up the UTF-16 source once it is transcoded, before the pipeline starts; no view of
      // it may be used past this line.
      work->source_units = TextUnits();
      return to_host_result(work->pipeline->run(work->file_name, source_text, std::move(options)));
    });
    if (auto* internal = std::get_if<pipeline::InternalFailure>(&outcome)) {
      work->result = std::move(*internal);
    } else {
      work->result = std::move(std::get<HostResult>(outcome));
    }
  } catch (...) {
    // Only reporting the failure itself can land here.
    work->result = pipeline::InternalFailure{std::string(pipeline::kOutOfMemory)};
  }
}

// Must run on the JavaScript thread, since it creates a value. If building the error fails, the
// deferred is untouched and the failure goes back to the caller.
Failure reject_with(napi_env env, napi_deferred deferred, const ConversionError& error) {
  napi_value value;
  if (auto f = error_value(env, error, value)) return f;
  return check(napi_reject_deferred(env, deferred, value), "Reject promise failed");
}

// JavaScript thread: settles the promise from the work's status and result.
Failure settle(napi_env env, napi_status status, TransformWork& work) {
  // Cancelled work never ran compute, so its result is still monostate; the status has to be
  // examined before the result.
  if (status == napi_cancelled) {
    napi_value error;
    if (auto f = make_error(env, ConversionError(NapiStatus::Cancelled, "AbortError"), error)) {
      return f;
    }
    // Sets the name property as well, so JavaScript code can recognise a cancellation by
    // error.name.
    napi_value name;
    if (auto f = make_string(env, "AbortError", name)) return f;
    if (auto f =
            check(napi_set_named_property(env, error, "name", name), "Failed to set property")) {
      return f;
    }
    return check(napi_reject_deferred(env, work.deferred, error), "Reject AbortError failed");
  }
  if (status != napi_ok) {
    return reject_with(env, work.deferred, ConversionError(uint32_t(status), ""));
  }
  if (auto* internal = std::get_if<pipeline::InternalFailure>(&work.result)) {
    return reject_with(env, work.deferred, internal_error_value(*internal));
  }
  auto* result = std::get_if<HostResult>(&work.result);
  // After the InternalFailure test above, a null here means the record still holds monostate. Both
  // normal paths of compute store a result, so this branch only guards that invariant.
  if (result == nullptr) {
    return reject_with(env, work.deferred,
                       ConversionError(kInternalErrorStatus, std::string(kUnreachable)));
  }
  napi_value object;
  // A result that cannot be converted still settles the promise, as a rejection with the
  // conversion's own error.
  if (auto f = to_result_object(env, *result, object)) {
    return reject_with(env, work.deferred, *f);
  }
  return check(napi_resolve_deferred(env, work.deferred, object), "Resolve promise failed");
}

// Takes back the ownership transform_entry released, so the record is freed on every path out.
// Settling comes first because it needs the deferred and the result, then the handle is deleted,
// then the record goes.
void complete(napi_env env, napi_status status, void* data) {
  std::unique_ptr<TransformWork> work(static_cast<TransformWork*>(data));
  auto outcome = pipeline::catch_internal_errors([&] { return settle(env, status, *work); });
  Failure failure;
  if (auto* internal = std::get_if<pipeline::InternalFailure>(&outcome)) {
    failure = reject_with(env, work->deferred, internal_error_value(*internal));
  } else {
    failure = std::move(std::get<Failure>(outcome));
  }
  Failure deleted = check(napi_delete_async_work(env, work->work), "Delete async work failed");
  // The first failure wins: a failed deletion is reported only when settling went well.
  if (!failure) failure = std::move(deleted);
  work.reset();
  if (failure && failure->status != uint32_t(NapiStatus::PendingException) &&
      failure->status != kCannotRunJs) {
    throw_error(env, *failure);
  }
}

// Reads the arguments and queues the work on the JavaScript thread, then returns the promise at
// once. Until the work is queued, a failure is thrown synchronously and does not reject the
// promise.
napi_value transform_entry(napi_env env, napi_callback_info info) {
  napi_value promise = nullptr;
  auto outcome = pipeline::catch_internal_errors([&]() -> Failure {
    // Held by unique_ptr so that each early return below frees the record.
    auto work = std::make_unique<TransformWork>();
    CallArguments args;
    if (auto f = read_arguments(env, info, args, work->pipeline, /*source_as_units=*/true)) {
      return f;
    }
    work->file_name = std::move(args.file_name);
    work->source_units = std::move(args.source_units);
    work->options = std::move(args.options);
    napi_value undefined;
    if (auto f =
            check(napi_get_undefined(env, &undefined), "Get undefined failed in async_work::run")) {
      return f;
    }
    if (auto f = check(napi_create_promise(env, &work->deferred, &promise),
                       "Create promise failed in async_work::run")) {
      return f;
    }
    // Both callbacks receive this raw pointer as their data. The record sits on the heap and keeps
    // its address when ownership is released.
    if (auto f = check(napi_create_async_work(env, promise, undefined, compute, complete,
                                              work.get(), &work->work),
                       "Create async work failed in async_work::run")) {
      return f;
    }
    if (auto f = check(napi_queue_async_work(env, work->work),
                       "Queue async work failed in async_work::run")) {
      // Work that was not queued will not reach complete, so the handle is deleted here and the
      // unique_ptr frees the record. The queueing error is the one reported.
      napi_delete_async_work(env, work->work);
      return f;
    }
    work.release();  // the host's asynchronous work owns it until `complete`
    return std::nullopt;
  });
  const bool failed = std::holds_alternative<pipeline::InternalFailure>(outcome) ||
                      std::get<Failure>(outcome).has_value();
  if (failed) {
    throw_outcome(env, std::move(outcome));
    return nullptr;
  }
  return promise;
}

// `TransformTask` has no members and no constructor logic of its own.
napi_value task_constructor(napi_env env, napi_callback_info info) {
  napi_value self = nullptr;
  napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
  return self;
}

Failure define_export(napi_env env, napi_value exports, const char* name, napi_value value,
                      const char* failure_message) {
  return check(napi_set_named_property(env, exports, name, value), failure_message);
}

}  // namespace

// The functions keep the pipeline's address, not a copy, so the pipeline must outlive every call
// to them. The const_cast only fits the void pointer parameter; read_arguments casts back to
// const.
napi_value register_exports(napi_env env, napi_value exports, const TransformPipeline& pipeline) {
  void* data = const_cast<TransformPipeline*>(&pipeline);
  auto outcome = pipeline::catch_internal_errors([&]() -> Failure {
    constexpr const char* kTransformFailed = "Failed to register function `transform`";
    constexpr const char* kTransformSyncFailed = "Failed to register function `transform_sync`";
    constexpr const char* kTaskFailed = "Failed to register class `TransformTask`";
    constexpr const char* kSeverityFailed = "Failed to register enum `Severity`";
    napi_value transform;
    // The number is the name's length in bytes: transform has 9, and transformSync and
    // TransformTask have 13 each. Change it together with the name.
    if (auto f = check(napi_create_function(env, "transform", 9, transform_entry, data, &transform),
                       kTransformFailed)) {
      return f;
    }
    if (auto f = define_export(env, exports, "transform", transform, kTransformFailed)) return f;
    napi_value transform_sync;
    if (auto f = check(napi_create_function(env, "transformSync", 13, transform_sync_entry, data,
                                            &transform_sync),
                       kTransformSyncFailed)) {
      return f;
    }
    if (auto f =
            define_export(env, exports, "transformSync", transform_sync, kTransformSyncFailed)) {
      return f;
    }
    napi_value task;
    if (auto f = check(napi_define_class(env, "TransformTask", 13, task_constructor, nullptr, 0,
                                         nullptr, &task),
                       kTaskFailed)) {
      return f;
    }
    if (auto f = define_export(env, exports, "TransformTask", task, kTaskFailed)) return f;
    if (auto f = set_up_result_makers(env)) return f;
    napi_value severity;
    if (auto f = to_severity_enum_object(env, severity)) return f;
    return define_export(env, exports, "Severity", severity, kSeverityFailed);
  });
  const bool failed = std::holds_alternative<pipeline::InternalFailure>(outcome) ||
                      std::get<Failure>(outcome).has_value();
  if (failed) {
    throw_outcome(env, std::move(outcome));
    return nullptr;
  }
  return exports;
}

}  // namespace nuv::binding
