/*
 * Turns a finished compilation result into the JavaScript objects a caller receives.
 * to_host_result first moves each text into host form without touching the host; the to_..._object
 * builders then create values from the inside out, labels before errors and errors before the
 * result. Result, error and label objects come from JavaScript functions held in the environment's
 * instance data, so set_up_result_makers has to succeed before to_result_object, to_error_object
 * or to_label_object is called. Source maps and the severity object are defined through property
 * descriptors and do not need it.
 */
#include "binding/napi/js_result.h"

#include <array>
#include <string_view>
#include <utility>

namespace nuv::binding {
namespace {

Failure make_array(napi_env env, size_t length, napi_value& out) {
  return check(napi_create_array_with_length(env, length, &out), "Failed to create napi Array");
}

// Tests the status directly because the message contains the index: going through check would mean
// building that string for every element, even on success.
Failure set_element(napi_env env, napi_value array, uint32_t index, napi_value value) {
  const napi_status status = napi_set_element(env, array, index, value);
  if (status == napi_ok) return std::nullopt;
  return ConversionError(uint32_t(status),
                         "Failed to set element with index `" + std::to_string(index) + "`");
}

Failure set_property(napi_env env, napi_value object, const char* name, napi_value value) {
  return check(napi_set_named_property(env, object, name, value), "Failed to set property");
}

// Indexed by the numeric value of pipeline::ErrorSeverity, so the order here must follow that
// enum. to_severity_enum_object uses the same texts as values.
constexpr std::array<std::string_view, 3> kSeverityTexts = {"Error", "Warning", "Advice"};

// The makers of the objects a call returns, one small function each, made
// once per module instance. A call into one of them builds its object from
// a literal, whose shape the host prepares once; adding the properties one
// by one through Node-API costs more than the call.
constexpr std::string_view kMakersSource = R"((function () {
  'use strict';
  return [
    (fatal, code, errors) => ({ fatal, code, errors }),
    (fatal, code, errors, map) => ({ fatal, code, errors, map }),
    (severity, message, labels, helpMessage, codeframe) =>
      ({ severity, message, labels, helpMessage, codeframe }),
    (message, start, end) => ({ message, start, end }),
  ];
})())";

// Positions in the array that kMakersSource returns, so a function added or moved there needs the
// same change here. kMakerCount stays last, since it sizes Makers::refs and bounds the setup loop.
enum Maker : uint32_t { kResult, kResultWithMap, kError, kLabel, kMakerCount };

struct Makers {
  // Starts out all null, which lets delete_makers work on a set that was only partly filled.
  napi_ref refs[kMakerCount] = {};
};

// Has the signature of a Node-API finalizer. The host calls it when the environment is torn down,
// and set_up_result_makers calls it directly when setup fails; the last parameter is unused in
// both cases.
void delete_makers(napi_env env, void* data, void*) {
  auto* makers = static_cast<Makers*>(data);
  for (napi_ref ref : makers->refs) {
    if (ref != nullptr) napi_delete_reference(env, ref);
  }
  delete makers;
}

// args must follow the parameter order of the chosen function in kMakersSource. JavaScript does
// not check the count: a missing argument would show up as an undefined property, not as a
// failure.
Failure make_with(napi_env env, Maker maker, const napi_value* args, size_t count,
                  napi_value& out) {
  void* data = nullptr;
  if (auto f = check(napi_get_instance_data(env, &data), "Failed to get instance data")) return f;
  // Instance data is null until set_up_result_makers has stored it, so calling too early gives an
  // error instead of a null dereference.
  if (data == nullptr) {
    return ConversionError(kInternalErrorStatus, "The result makers are not set up");
  }
  napi_value function;
  if (auto f =
          check(napi_get_reference_value(env, static_cast<Makers*>(data)->refs[maker], &function),
                "Failed to get reference value")) {
    return f;
  }
  // The receiver for the call. The makers are arrow functions that never use this, so undefined
  // will do.
  napi_value undefined;
  if (auto f = check(napi_get_undefined(env, &undefined), "Failed to get undefined")) return f;
  return check(napi_call_function(env, undefined, function, count, args, &out),
               "Failed to create object");
}

// Keeps absent and empty apart: an empty text stays present and becomes an empty JavaScript
// string, while an absent one stays absent.
std::optional<HostText> to_optional_host_text(std::optional<std::string> text) {
  if (!text.has_value()) return std::nullopt;
  return to_host_text(std::move(*text));
}

std::vector<HostText> to_host_texts(std::vector<std::string> texts) {
  std::vector<HostText> out;
  out.reserve(texts.size());
  for (std::string& text : texts) out.push_back(to_host_text(std::move(text)));
  return out;
}

// Takes the map by value so that its strings can be moved. An ASCII text, such as typical
// mappings, keeps its buffer and is not copied.
HostSourceMap to_host_source_map(pipeline::SourceMapObject map) {
  HostSourceMap out;
  out.mappings = to_host_text(std::move(map.mappings));
  out.names = to_host_texts(std::move(map.names));
  out.sources = to_host_texts(std::move(map.sources));
  out.file = to_optional_host_text(std::move(map.file));
  out.source_root = to_optional_host_text(std::move(map.source_root));
  // An absent list must stay absent and not become an empty one, because to_source_map_js_object
  // leaves the key out only in the absent case.
  if (map.sources_content.has_value()) {
    out.sources_content = to_host_texts(std::move(*map.sources_content));
  }
  out.ignore_list = std::move(map.ignore_list);
  out.version = map.version;
  return out;
}

}  // namespace

HostResult to_host_result(pipeline::TransformResult result) {
  HostResult out;
  out.code = to_host_text(std::move(result.code));
  out.errors.reserve(result.errors.size());
  for (pipeline::TransformError& error : result.errors) {
    // The reference stays valid while the record is filled, since nothing else is appended to
    // out.errors until the next round.
    HostError& host = out.errors.emplace_back();
    host.severity = error.severity;
    host.message = to_host_text(std::move(error.message));
    host.labels.reserve(error.labels.size());
    for (pipeline::ErrorLabel& label : error.labels) {
      host.labels.push_back(
          {to_optional_host_text(std::move(label.message)), label.start, label.end});
    }
    host.help_message = to_optional_host_text(std::move(error.help_message));
    host.codeframe = to_optional_host_text(std::move(error.codeframe));
  }
  if (result.map.has_value()) out.map = to_host_source_map(std::move(*result.map));
  out.fatal = result.fatal;
  return out;
}

Failure set_up_result_makers(napi_env env) {
  napi_value source;
  if (auto f = make_string(env, kMakersSource, source)) return f;
  napi_value list;
  // The script's completion value is the array of makers, in the order of the Maker enum.
  if (auto f = check(napi_run_script(env, source, &list), "Failed to set up the result makers")) {
    return f;
  }
  auto makers = std::make_unique<Makers>();
  for (uint32_t i = 0; i < kMakerCount; ++i) {
    napi_value function;
    if (auto f = check(napi_get_element(env, list, i, &function),
                       "Failed to set up the result makers")) {
      // Released to delete_makers because the unique_ptr alone would free the struct but leave the
      // references made so far undeleted.
      delete_makers(env, makers.release(), nullptr);
      return f;
    }
    // An initial count of 1 makes the reference strong. Without it the functions could be
    // collected once the current handle scope closes, and later calls would find nothing.
    if (auto f = check(napi_create_reference(env, function, 1, &makers->refs[i]),
                       "Failed to set up the result makers")) {
      delete_makers(env, makers.release(), nullptr);
      return f;
    }
  }
  Makers* owned = makers.release();
  // On success the environment owns the struct and frees it through delete_makers. On failure it
  // never took ownership, so it is freed here.
  if (auto f = check(napi_set_instance_data(env, owned, delete_makers, nullptr),
                     "Failed to set up the result makers")) {
    delete_makers(env, owned, nullptr);
    return f;
  }
  return std::nullopt;
}

Failure to_result_object(napi_env env, pipeline::TransformResult result, napi_value& out) {
  // to_host_result returns a HostResult, which selects the other overload, so this does not call
  // itself. The temporary lives until that call returns, by which time the host has copied its
  // texts.
  return to_result_object(env, to_host_result(std::move(result)), out);
}

Failure to_result_object(napi_env env, const HostResult& result, napi_value& out) {
  napi_value fatal;
  if (auto f = make_boolean(env, result.fatal, fatal)) return f;
  napi_value code;
  if (auto f = make_string(env, result.code, code)) return f;
  napi_value errors;
  if (auto f = make_array(env, result.errors.size(), errors)) return f;
  for (size_t i = 0; i < result.errors.size(); ++i) {
    napi_value error;
    if (auto f = to_error_object(env, result.errors[i], error)) return f;
    if (auto f = set_element(env, errors, uint32_t(i), error)) return f;
  }
  // Without a map the three-key maker is used, so the object has no map key at all, not one set to
  // undefined.
  if (!result.map.has_value()) {
    const napi_value values[] = {fatal, code, errors};
    return make_with(env, kResult, values, 3, out);
  }
  napi_value map;
  if (auto f = to_source_map_js_object(env, *result.map, map)) return f;
  const napi_value values[] = {fatal, code, errors, map};
  return make_with(env, kResultWithMap, values, 4, out);
}

Failure to_error_object(napi_env env, const HostError& error, napi_value& out) {
  napi_value severity;
  // The array access is unchecked, so severity must be one of the three enum values.
  if (auto f = make_string(env, kSeverityTexts[size_t(error.severity)], severity)) return f;
  napi_value message;
  if (auto f = make_string(env, error.message, message)) return f;
  napi_value labels;
  if (auto f = make_array(env, error.labels.size(), labels)) return f;
  for (size_t i = 0; i < error.labels.size(); ++i) {
    napi_value label;
    if (auto f = to_label_object(env, error.labels[i], label)) return f;
    if (auto f = set_element(env, labels, uint32_t(i), label)) return f;
  }
  napi_value help_message;
  // An absent help message or codeframe becomes null and its key is still present, unlike the
  // optional keys of a source map.
  if (auto f = make_optional_string(env, error.help_message, help_message)) return f;
  napi_value codeframe;
  if (auto f = make_optional_string(env, error.codeframe, codeframe)) return f;
  const napi_value values[] = {severity, message, labels, help_message, codeframe};
  return make_with(env, kError, values, 5, out);
}

Failure to_label_object(napi_env env, const HostLabel& label, napi_value& out) {
  napi_value message;
  if (auto f = make_optional_string(env, label.message, message)) return f;
  napi_value start;
  if (auto f = make_uint32(env, label.start, start)) return f;
  napi_value end;
  if (auto f = make_uint32(env, label.end, end)) return f;
  const napi_value values[] = {message, start, end};
  return make_with(env, kLabel, values, 3, out);
}

// The four keys that always exist are defined in one call. The optional ones are added afterwards,
// each only when present, so a map without a file has no file key. A failure midway leaves out
// holding an incomplete object, which the caller must drop.
Failure to_source_map_js_object(napi_env env, const HostSourceMap& map, napi_value& out) {
  napi_value mappings;
  if (auto f = make_string(env, map.mappings, mappings)) return f;
  napi_value names;
  if (auto f = string_array(env, map.names, names)) return f;
  napi_value sources;
  if (auto f = string_array(env, map.sources, sources)) return f;
  napi_value version;
  if (auto f = make_uint32(env, map.version, version)) return f;
  const napi_property_descriptor properties[] = {
      data_property("mappings", mappings, kAllAttributes),
      data_property("names", names, kAllAttributes),
      data_property("sources", sources, kAllAttributes),
      data_property("version", version, kAllAttributes),
  };
  if (auto f = create_object_with_properties(env, properties, 4, out)) return f;
  if (map.file.has_value()) {
    napi_value file;
    if (auto f = make_string(env, *map.file, file)) return f;
    if (auto f = set_property(env, out, "file", file)) return f;
  }
  if (map.source_root.has_value()) {
    napi_value source_root;
    if (auto f = make_string(env, *map.source_root, source_root)) return f;
    // The keys set here are the camel-case names of the source map format, not the C++ field
    // names.
    if (auto f = set_property(env, out, "sourceRoot", source_root)) return f;
  }
  if (map.sources_content.has_value()) {
    napi_value contents;
    if (auto f = string_array(env, *map.sources_content, contents)) return f;
    if (auto f = set_property(env, out, "sourcesContent", contents)) return f;
  }
  if (map.ignore_list.has_value()) {
    napi_value ignore_list;
    if (auto f = number_array(env, *map.ignore_list, ignore_list)) return f;
    if (auto f = set_property(env, out, "ignoreList", ignore_list)) return f;
  }
  return std::nullopt;
}

// Each key maps to its own name, so Severity.Error is the string "Error", the same text
// to_error_object puts in an error's severity.
Failure to_severity_enum_object(napi_env env, napi_value& out) {
  napi_value values[3];
  for (size_t i = 0; i < 3; ++i) {
    if (auto f = make_string(env, kSeverityTexts[i], values[i])) return f;
  }
  // No attribute bits: read-only, not enumerable, not configurable.
  const napi_property_descriptor properties[] = {
      data_property("Error", values[0], napi_default),
      data_property("Warning", values[1], napi_default),
      data_property("Advice", values[2], napi_default),
  };
  return create_object_with_properties(env, properties, 3, out);
}

// out is set before the elements are filled in, so after a failure it refers to a partly filled
// array. An empty list gives an empty array.
Failure string_array(napi_env env, const std::vector<HostText>& texts, napi_value& out) {
  if (auto f = make_array(env, texts.size(), out)) return f;
  for (size_t i = 0; i < texts.size(); ++i) {
    napi_value text;
    if (auto f = make_string(env, texts[i], text)) return f;
    if (auto f = set_element(env, out, uint32_t(i), text)) return f;
  }
  return std::nullopt;
}

Failure number_array(napi_env env, const std::vector<uint32_t>& numbers, napi_value& out) {
  if (auto f = make_array(env, numbers.size(), out)) return f;
  for (size_t i = 0; i < numbers.size(); ++i) {
    napi_value number;
    if (auto f = make_uint32(env, numbers[i], number)) return f;
    if (auto f = set_element(env, out, uint32_t(i), number)) return f;
  }
  return std::nullopt;
}

}  // namespace nuv::binding
