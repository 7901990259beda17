// The binding's thin layer over the host's Node-API: status checks that
// become `ConversionError`s, JavaScript value makers, and throwing.
//
// The Node-API functions are the host process's own: the module is linked
// with its Node-API symbols left undefined, and the dynamic loader binds them
// to the `node` executable that loads the module.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "binding/napi/status.h"

namespace nuv::binding {

// A failed step; absent on success.
using Failure = std::optional<ConversionError>;

// The message is copied only on failure: this runs for every value made.
inline Failure check(napi_status status, std::string_view message) {
  if (status == napi_ok) [[likely]]
    return std::nullopt;
  return ConversionError(uint32_t(status), std::string(message));
}

// Writable, enumerable and configurable.
inline constexpr napi_property_attributes kAllAttributes =
    napi_property_attributes(napi_writable | napi_enumerable | napi_configurable);

inline napi_property_descriptor data_property(const char* name, napi_value value,
                                              napi_property_attributes attributes) {
  return {name, nullptr, nullptr, nullptr, nullptr, value, attributes, nullptr};
}

// `napi_create_object`, then `napi_define_properties` (skipped without
// descriptors).
Failure create_object_with_properties(napi_env env, const napi_property_descriptor* properties,
                                      size_t count, napi_value& out);

// `out` becomes the UTF-8 of the UTF-16 `units` in two passes over them (the
// length, then the bytes), eight ASCII units at a time; a lone surrogate
// becomes U+FFFD, as the host's own UTF-8 writer does.
void utf16_to_utf8(std::u16string_view units, std::string& out);

// A text in a form the host copies as it is, without decoding: one byte a
// character (Latin-1, which ASCII text already is), or UTF-16 units. Made on
// any thread, so that a worker does the scanning and transcoding and the
// JavaScript thread only the copy.
struct HostText {
  enum class Form : uint8_t {
    Latin1,
    Utf16,
    // Not well-formed UTF-8: left to the host's decoder and its replacement
    // rules.
    Utf8,
  };
  Form form = Form::Latin1;
  // Latin1 and Utf8.
  std::string bytes;
  // Utf16: `unit_count` units.
  std::unique_ptr<char16_t[]> units;
  size_t unit_count = 0;
};

// The host form of UTF-8 `text`: ASCII text is kept as it is, text whose
// characters all fit in a byte is narrowed in its own buffer, other text is
// transcoded once to UTF-16.
HostText to_host_text(std::string text);

// Value makers; each failure names the kind of value.
Failure make_string(napi_env env, const HostText& text, napi_value& out);
Failure make_string(napi_env env, std::string_view text, napi_value& out);
Failure make_boolean(napi_env env, bool value, napi_value& out);
Failure make_uint32(napi_env env, uint32_t value, napi_value& out);
Failure make_null(napi_env env, napi_value& out);
// A string, or `null` when absent.
Failure make_optional_string(napi_env env, const std::optional<HostText>& text, napi_value& out);

// A JavaScript `Error` with `message` and the status name as `code`.
Failure make_error(napi_env env, const ConversionError& error, napi_value& out);

// The value to reject a promise with for `error`: the pending JavaScript
// exception when there is one (taken out of the host), else a new `Error`.
Failure error_value(napi_env env, const ConversionError& error, napi_value& out);

// Throws `error` into the host, unless a JavaScript exception is already
// pending: then that exception is what the caller sees.
void throw_error(napi_env env, const ConversionError& error);

// The status internal errors are reported with.
inline constexpr NapiStatus kInternalErrorStatus = NapiStatus::GenericFailure;

}  // namespace nuv::binding
