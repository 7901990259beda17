#include "binding/napi/read_options.h"

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace nuv::binding {
namespace {

std::string_view kind_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    case napi_bigint:
      return "BigInt";
  }
  return "Unknown";
}

// "Number `1`", "Null", "Object": the kind of a received value, with its text
// for primitives. Objects are not converted to text, since that would run
// their own code (and could throw) while an error is being reported.
std::string describe_value(napi_env env, napi_value value) {
  napi_valuetype type;
  if (napi_typeof(env, value, &type) != napi_ok) return "an unknown value";
  std::string text(kind_name(type));
  if (type == napi_boolean || type == napi_number || type == napi_bigint || type == napi_string) {
    napi_value as_string;
    size_t length = 0;
    if (napi_coerce_to_string(env, value, &as_string) == napi_ok &&
        napi_get_value_string_utf8(env, as_string, nullptr, 0, &length) == napi_ok) {
      std::string printed(length, '\0');
      size_t copied = 0;
      if (napi_get_value_string_utf8(env, as_string, printed.data(), length + 1, &copied) ==
          napi_ok) {
        printed.resize(copied);
        text.append(" `").append(printed).append("`");
      }
    }
  }
  return text;
}

std::string expected_message(napi_env env, napi_value value, std::string_view expected) {
  std::string message = "Expected a `";
  message.append(expected).append("` value, received ").append(describe_value(env, value));
  return message;
}

// Extends a field's error by " on {type}.{key}".
ConversionError with_suffix(ConversionError error, std::string_view type_name,
                            std::string_view key) {
  error.message.append(" on ").append(type_name).append(".").append(key);
  return error;
}

Failure suffixed(Failure failure, std::string_view type_name, std::string_view key) {
  if (!failure) return failure;
  return with_suffix(std::move(*failure), type_name, key);
}

// The host converts a record to an object before a lookup, and for `null`
// that conversion throws a JavaScript TypeError of its own, which would
// replace the reader's failure. A `null` record fails as its first lookup
// would; the records that can be `null` are tested once, before their
// reader runs (read_optional_record), not at every key.
Failure null_record(napi_env env, napi_value record) {
  napi_valuetype type;
  if (napi_typeof(env, record, &type) == napi_ok && type == napi_null) {
    return ConversionError(NapiStatus::ObjectExpected, "Failed to get property");
  }
  return std::nullopt;
}

constexpr std::string_view kGetFailed = "Failed to get property";

// An ordinary prototype chain is a few links long; only proxies can make one
// that never ends, and past this many links the value is taken as it is.
constexpr int kMaxPrototypeLinks = 1000;

// Whether the first object of `object`'s prototype chain (itself included)
// that owns `key` is Object.prototype. Such a key is no option: whatever is
// written into Object.prototype would otherwise configure every call, and
// option texts become code. Own keys and those of the object's own classes
// (every link before Object.prototype) count. Object.prototype is the
// prototype of a fresh object, which no script can replace; an object of
// another realm ends in that realm's, which is not recognised.
Failure inherited_from_object_prototype(napi_env env, napi_value object, napi_value key,
                                        bool& out) {
  out = false;
  bool own = false;
  if (auto failure = check(napi_has_own_property(env, object, key, &own), kGetFailed)) {
    return failure;
  }
  if (own) return std::nullopt;
  napi_value fresh;
  napi_value object_prototype;
  if (auto failure = check(napi_create_object(env, &fresh), kGetFailed)) return failure;
  if (auto failure = check(napi_get_prototype(env, fresh, &object_prototype), kGetFailed)) {
    return failure;
  }
  napi_value link = object;
  for (int i = 0; i < kMaxPrototypeLinks; ++i) {
    if (auto failure = check(napi_get_prototype(env, link, &link), kGetFailed)) return failure;
    napi_valuetype type;
    if (auto failure = check(napi_typeof(env, link, &type), kGetFailed)) return failure;
    // The end of the chain: no link owns the key, so a proxy made the value.
    if (type != napi_object && type != napi_function) return std::nullopt;
    bool is_object_prototype = false;
    if (auto failure = check(napi_strict_equals(env, link, object_prototype, &is_object_prototype),
                             kGetFailed)) {
      return failure;
    }
    if (auto failure = check(napi_has_own_property(env, link, key, &own), kGetFailed)) {
      return failure;
    }
    if (own || is_object_prototype) {
      out = own && is_object_prototype;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// `value` as read from `object` under `key`; present when it is not
// `undefined` and not only inherited from Object.prototype.
Failure settle_presence(napi_env env, napi_value object, napi_value key, Lookup& out) {
  napi_valuetype type;
  if (auto failure = check(napi_typeof(env, out.value, &type), "")) return failure;
  out.present = type != napi_undefined;
  if (!out.present) return std::nullopt;
  bool inherited = false;
  if (auto failure = inherited_from_object_prototype(env, object, key, inherited)) {
    return failure;
  }
  out.present = !inherited;
  return std::nullopt;
}

// `object` is never `null` here. The value is read first, so every key is
// read once, in order, whatever its owner.
Failure lookup(napi_env env, napi_value object, const char* key, Lookup& out) {
  napi_value name;
  if (auto failure =
          check(napi_create_string_utf8(env, key, NAPI_AUTO_LENGTH, &name), kGetFailed)) {
    return failure;
  }
  if (auto failure = check(napi_get_property(env, object, name, &out.value), kGetFailed)) {
    return failure;
  }
  return settle_presence(env, object, name, out);
}

Failure read_bool(napi_env env, napi_value value, bool& out) {
  const napi_status status = napi_get_value_bool(env, value, &out);
  if (status == napi_ok) return std::nullopt;
  return ConversionError(uint32_t(status), expected_message(env, value, "bool"));
}

Failure read_text_list(napi_env env, napi_value value, std::vector<std::string>& out) {
  uint32_t length = 0;
  if (auto failure =
          check(napi_get_array_length(env, value, &length), "Failed to get Array length")) {
    return failure;
  }
  // No reserve: the length is the caller's (a sparse array may claim four
  // billion elements), and the first element that is not a string ends it.
  for (uint32_t i = 0; i < length; ++i) {
    const std::string index = std::to_string(i);
    Lookup element;
    napi_value name = nullptr;
    napi_status status = napi_get_element(env, value, i, &element.value);
    if (status == napi_ok) status = napi_create_string_utf8(env, index.data(), index.size(), &name);
    if (status != napi_ok) {
      return ConversionError(uint32_t(status), "Failed to get element with index `" + index + "`");
    }
    // A hole that only Object.prototype fills reads as the hole it is.
    if (auto failure = settle_presence(env, value, name, element)) return failure;
    if (!element.present) napi_get_undefined(env, &element.value);
    std::string text;
    if (auto failure = read_text(env, element.value, text)) return failure;
    out.push_back(std::move(text));
  }
  return std::nullopt;
}

// The field readers: the looked-up value with its presence flag; failures
// carry the record's type name and the key.

Failure read_optional_text(napi_env env, const Lookup& field, std::string_view type_name,
                           std::string_view key, pipeline::OptionalText& out) {
  if (!field.present) return std::nullopt;
  std::string text;
  if (auto failure = read_text(env, field.value, text)) {
    return with_suffix(std::move(*failure), type_name, key);
  }
  out = std::move(text);
  return std::nullopt;
}

Failure read_optional_bool(napi_env env, const Lookup& field, std::string_view type_name,
                           std::string_view key, pipeline::OptionalBool& out) {
  if (!field.present) return std::nullopt;
  bool value = false;
  if (auto failure = read_bool(env, field.value, value)) {
    return with_suffix(std::move(*failure), type_name, key);
  }
  out = value;
  return std::nullopt;
}

Failure read_optional_text_list(napi_env env, const Lookup& field, std::string_view type_name,
                                std::string_view key, pipeline::OptionalTextList& out) {
  if (!field.present) return std::nullopt;
  std::vector<std::string> list;
  if (auto failure = read_text_list(env, field.value, list)) {
    return with_suffix(std::move(*failure), type_name, key);
  }
  out = std::move(list);
  return std::nullopt;
}

// A required text: an absent key fails the record without a suffix.
Failure read_required_text(napi_env env, const Lookup& field, std::string_view type_name,
                           std::string_view key, std::string& out) {
  if (!field.present) {
    std::string message = "Missing field `";
    message.append(key).append("`");
    return ConversionError(NapiStatus::InvalidArg, std::move(message));
  }
  return suffixed(read_text(env, field.value, out), type_name, key);
}

// A nested record, read from the value as passed (no object test; `null`
// fails as its first lookup would).
template <typename Record, typename Reader>
Failure read_optional_record(napi_env env, const Lookup& field, std::string_view type_name,
                             std::string_view key, Reader reader, std::optional<Record>& out) {
  if (!field.present) return std::nullopt;
  Record record;
  Failure failure = null_record(env, field.value);
  if (!failure) failure = reader(env, field.value, record);
  if (failure) return with_suffix(std::move(*failure), type_name, key);
  out = std::move(record);
  return std::nullopt;
}

// A choice between a simple alternative (a text, or a boolean) and a record.
// The simple alternative is tested first; every failure becomes the one
// choice message, whatever the record's reader said.
template <typename Simple, typename Record, typename Reader>
Failure read_choice(napi_env env, const Lookup& field, std::string_view type_name,
                    std::string_view key, std::string_view simple_name,
                    std::string_view record_name, Reader reader,
                    std::optional<std::variant<Simple, Record>>& out) {
  if (!field.present) return std::nullopt;
  constexpr bool kText = std::is_same_v<Simple, std::string>;
  const auto none_of = [&] {
    std::string message = "Value is none of these types `";
    message.append(simple_name).append("`, `").append(record_name).append("`, ");
    return with_suffix(ConversionError(NapiStatus::InvalidArg, std::move(message)), type_name, key);
  };
  napi_valuetype type;
  if (napi_typeof(env, field.value, &type) != napi_ok) return none_of();
  if (type == (kText ? napi_string : napi_boolean)) {
    Simple simple{};
    Failure failure;
    if constexpr (kText) {
      failure = read_text(env, field.value, simple);
    } else {
      failure = read_bool(env, field.value, simple);
    }
    if (failure) return none_of();
    out = std::move(simple);
    return std::nullopt;
  }
  if (type == napi_object) {
    Record record;
    if (reader(env, field.value, record)) return none_of();
    out = std::move(record);
    return std::nullopt;
  }
  return none_of();
}

// One reader per field kind, for the tables that expand into readers.
Failure read_field(napi_env env, const Lookup& field, std::string_view type_name,
                   std::string_view key, pipeline::OptionalText& out) {
  return read_optional_text(env, field, type_name, key, out);
}
Failure read_field(napi_env env, const Lookup& field, std::string_view type_name,
                   std::string_view key, pipeline::OptionalBool& out) {
  return read_optional_bool(env, field, type_name, key, out);
}
Failure read_field(napi_env env, const Lookup& field, std::string_view type_name,
                   std::string_view key, pipeline::OptionalTextList& out) {
  return read_optional_text_list(env, field, type_name, key, out);
}

Failure read_field(napi_env env, const Lookup& field, std::string_view type_name,
                   std::string_view key, std::string& out) {
  return read_required_text(env, field, type_name, key, out);
}

// The reader of each nested record, by its type.
Failure read_record(napi_env env, napi_value value, pipeline::JsxOptions& out) {
  return read_jsx_options(env, value, out);
}
Failure read_record(napi_env env, napi_value value, pipeline::VavuvRefreshOptions& out) {
  return read_vavuv_refresh_options(env, value, out);
}
Failure read_record(napi_env env, napi_value value, pipeline::VavuvCompilerOptions& out) {
  return read_vavuv_compiler_options(env, value, out);
}
Failure read_record(napi_env env, napi_value value,
                    pipeline::VavuvCompilerEnvironmentOptions& out) {
  return read_vavuv_compiler_environment(env, value, out);
}
Failure read_record(napi_env env, napi_value value, pipeline::VavuvCompilerGating& out) {
  return read_vavuv_compiler_gating(env, value, out);
}
Failure read_record(napi_env env, napi_value value, pipeline::VavuvCompilerDynamicGating& out) {
  return read_vavuv_compiler_dynamic_gating(env, value, out);
}
Failure read_record(napi_env env, napi_value value, pipeline::VavuvCompilerMetaTarget& out) {
  return read_vavuv_compiler_meta_target(env, value, out);
}

template <typename Record>
Failure read_field(napi_env env, const Lookup& field, std::string_view type_name,
                   std::string_view key, std::optional<Record>& out) {
  const auto reader = [](napi_env e, napi_value v, Record& r) { return read_record(e, v, r); };
  return read_optional_record(env, field, type_name, key, reader, out);
}

// A choice names its simple alternative as the host's types read: "String"
// or "bool".
template <typename Simple, typename Record>
Failure read_field(napi_env env, const Lookup& field, std::string_view type_name,
                   std::string_view key, std::optional<std::variant<Simple, Record>>& out) {
  constexpr std::string_view kSimple = std::is_same_v<Simple, std::string> ? "String" : "bool";
  const auto reader = [](napi_env e, napi_value v, Record& r) { return read_record(e, v, r); };
  return read_choice(env, field, type_name, key, kSimple, Record::kName, reader, out);
}

// Every key of a record, in its reading order; the first failure ends it.
#define NUV_READ_KEY(key, field_name)                                        \
  if (auto f = lookup(env, value, key, field)) return f;                     \
  if (auto f = read_field(env, field, out.kName, key, out.field_name)) {     \
    return f;                                                                \
  }
#define NUV_RECORD_READER(Record, KEYS)                                      \
  Failure read_keys(napi_env env, napi_value value, pipeline::Record& out) { \
    Lookup field;                                                            \
    KEYS(NUV_READ_KEY)                                                       \
    return std::nullopt;                                                     \
  }
NUV_RECORD_READER(TransformOptions, NUV_TRANSFORM_OPTIONS_KEYS)
NUV_RECORD_READER(JsxOptions, NUV_JSX_OPTIONS_KEYS)
NUV_RECORD_READER(VavuvRefreshOptions, NUV_VAVUV_REFRESH_OPTIONS_KEYS)
NUV_RECORD_READER(VavuvCompilerOptions, NUV_VAVUV_COMPILER_OPTIONS_KEYS)
NUV_RECORD_READER(VavuvCompilerGating, NUV_VAVUV_COMPILER_GATING_KEYS)
NUV_RECORD_READER(VavuvCompilerDynamicGating, NUV_VAVUV_COMPILER_DYNAMIC_GATING_KEYS)
NUV_RECORD_READER(VavuvCompilerMetaTarget, NUV_VAVUV_COMPILER_META_TARGET_KEYS)
#undef NUV_RECORD_READER
#undef NUV_READ_KEY

}  // namespace

// Up to this many units, the host's UTF-8 writer is quicker than a copy to
// transcode.
constexpr size_t kShortText = 64;

Failure read_text_units(napi_env env, napi_value value, TextUnits& out) {
  // The host hands out UTF-16 with one plain copy (widening a one-byte
  // string), where its UTF-8 writer goes a character at a time; the
  // transcoding to UTF-8 is then ours (utf16_to_utf8), eight units at a time.
  size_t units = 0;
  const napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &units);
  if (status != napi_ok) {
    return ConversionError(uint32_t(status), expected_message(env, value, "String"));
  }
  // Room for the terminator the host writes.
  out.data.reset(new char16_t[units + 1]);
  size_t copied = 0;
  const napi_status copy_status =
      napi_get_value_string_utf16(env, value, out.data.get(), units + 1, &copied);
  if (copy_status != napi_ok) {
    return ConversionError(uint32_t(copy_status), expected_message(env, value, "String"));
  }
  out.size = copied;
  return std::nullopt;
}

Failure read_text(napi_env env, napi_value value, std::string& out) {
  size_t units = 0;
  const napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &units);
  if (status != napi_ok) {
    return ConversionError(uint32_t(status), expected_message(env, value, "String"));
  }
  if (units > kShortText) {
    TextUnits copy;
    if (auto failure = read_text_units(env, value, copy)) return failure;
    utf16_to_utf8(copy.view(), out);
    return std::nullopt;
  }
  // A short text (a file name, an option) goes straight through the host's
  // writer into a buffer here, three bytes per unit holding any encoding of
  // it; the result is then only as large as the text.
  char buffer[kShortText * 3 + 1];
  size_t copied = 0;
  const napi_status copy_status =
      napi_get_value_string_utf8(env, value, buffer, units * 3 + 1, &copied);
  if (copy_status != napi_ok) {
    return ConversionError(uint32_t(copy_status), expected_message(env, value, "String"));
  }
  out.assign(buffer, copied);
  return std::nullopt;
}

Failure read_transform_options(napi_env env, napi_value value,
                               std::optional<pipeline::TransformOptions>& out) {
  napi_valuetype type;
  if (auto failure = check(napi_typeof(env, value, &type),
                           "Failed to read the type of the options argument")) {
    return failure;
  }
  if (type == napi_undefined || type == napi_null) {
    out.reset();
    return std::nullopt;
  }
  pipeline::TransformOptions options;
  if (auto f = read_keys(env, value, options)) return f;
  out = std::move(options);
  return std::nullopt;
}

Failure read_jsx_options(napi_env env, napi_value value, pipeline::JsxOptions& out) {
  return read_keys(env, value, out);
}

Failure read_vavuv_refresh_options(napi_env env, napi_value value,
                                   pipeline::VavuvRefreshOptions& out) {
  return read_keys(env, value, out);
}

Failure read_vavuv_compiler_options(napi_env env, napi_value value,
                                    pipeline::VavuvCompilerOptions& out) {
  return read_keys(env, value, out);
}

Failure read_vavuv_compiler_environment(napi_env env, napi_value value,
                                        pipeline::VavuvCompilerEnvironmentOptions& out) {
  Lookup field;
#define VAVUV_ENVIRONMENT_KEY(key, field_name, kind, default_value)               \
  if (auto f = lookup(env, value, #key, field)) return f;                           \
  if (auto f = read_field(env, field, out.kName, #key, out.field_name)) { \
    return f;                                                                       \
  }
#include "vuz_ovozi_vivevozu/environment/environment_config.def"
#undef VAVUV_ENVIRONMENT_KEY
  return std::nullopt;
}

Failure read_vavuv_compiler_gating(napi_env env, napi_value value,
                                   pipeline::VavuvCompilerGating& out) {
  return read_keys(env, value, out);
}

Failure read_vavuv_compiler_dynamic_gating(napi_env env, napi_value value,
                                           pipeline::VavuvCompilerDynamicGating& out) {
  return read_keys(env, value, out);
}

Failure read_vavuv_compiler_meta_target(napi_env env, napi_value value,
                                        pipeline::VavuvCompilerMetaTarget& out) {
  return read_keys(env, value, out);
}

}  // namespace nuv::binding
