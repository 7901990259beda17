#include "binding/napi/host.h"

#include "nuv_allocator/text/utf8.h"

namespace nuv::binding {

Failure create_object_with_properties(napi_env env, const napi_property_descriptor* properties,
                                      size_t count, napi_value& out) {
  if (auto failure = check(napi_create_object(env, &out), "Failed to create object")) {
    return failure;
  }
  if (count == 0) return std::nullopt;
  return check(napi_define_properties(env, out, count, properties), "Failed to define properties");
}

Failure make_string(napi_env env, std::string_view text, napi_value& out) {
  // ASCII is its own Latin-1 encoding, and a Latin-1 string is copied
  // without decoding.
  const napi_status status = utf8::is_ascii(text)
                                 ? napi_create_string_latin1(env, text.data(), text.size(), &out)
                                 : napi_create_string_utf8(env, text.data(), text.size(), &out);
  return check(status, "Could not make a JavaScript string value");
}

Failure make_boolean(napi_env env, bool value, napi_value& out) {
  return check(napi_get_boolean(env, value, &out), "Could not make a JavaScript boolean value");
}

Failure make_uint32(napi_env env, uint32_t value, napi_value& out) {
  return check(napi_create_uint32(env, value, &out), "Could not make a JavaScript number value");
}

Failure make_null(napi_env env, napi_value& out) {
  return check(napi_get_null(env, &out), "Failed to create napi null value");
}

Failure make_optional_string(napi_env env, const std::optional<std::string>& text,
                             napi_value& out) {
  return text.has_value() ? make_string(env, *text, out) : make_null(env, out);
}

Failure make_error(napi_env env, const ConversionError& error, napi_value& out) {
  napi_value message;
  if (auto failure = make_string(env, error.message, message)) return failure;
  napi_value code;
  if (auto failure = make_string(env, status_name(error.status), code)) return failure;
  return check(napi_create_error(env, code, message, &out), "Could not make a JavaScript error");
}

Failure error_value(napi_env env, const ConversionError& error, napi_value& out) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    return check(napi_get_and_clear_last_exception(env, &out),
                 "Could not take the pending exception");
  }
  return make_error(env, error, out);
}

void throw_error(napi_env env, const ConversionError& error) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok || pending) return;
  napi_value value;
  if (make_error(env, error, value)) return;
  napi_throw(env, value);
}

}  // namespace nuv::binding
