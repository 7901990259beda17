/*
 * Converts text between UTF-8 and UTF-16 and turns C++ values into JavaScript ones. Outgoing text
 * passes through to_host_text, which picks one of three forms, and make_string then selects the
 * matching Node-API call. Incoming text goes through utf16_to_utf8, which measures first and
 * writes second. A failed Node-API step travels back as a Failure, and the output value is then
 * not to be used. make_error builds on make_string, while error_value and throw_error look for a
 * pending exception before falling back to make_error. No state is kept between calls.
 */
#include "binding/napi/host.h"

#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nuv_allocator/text/utf8.h"

namespace nuv::binding {
namespace {

// Transcodes UTF-8 into `out` (room for text.size() units) in one pass, runs
// of ASCII eight bytes at a time. Returns the unit count and the largest
// unit, or nothing on a sequence that is not well-formed UTF-8, which is
// left to the host's own decoder and its replacement rules.
struct Transcoded {
  size_t units = 0;
  // Only compared with 0xFF by to_host_text, so it need not be exact above that: a surrogate pair
  // records 0xDC00 whatever its real units are.
  char16_t largest = 0;
  bool ok = false;
};

Transcoded utf8_to_utf16(std::string_view text, char16_t* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  char16_t* const first = out;
  char16_t largest = 0;
  while (p != end) {
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      // A byte with its top bit set is not ASCII. All eight bytes get the same test, so the byte
      // order of the machine does not matter.
      if ((word & 0x8080808080808080ull) == 0) {
        for (int k = 0; k < 8; ++k) out[k] = char16_t(p[k]);
        p += 8;
        out += 8;
        continue;
      }
    }
    const uint8_t b0 = *p;
    if (b0 < 0x80) {
      *out++ = b0;
      ++p;
      continue;
    }
    // Overlong forms, encoded surrogates and values past 0x10FFFF all end in the empty result,
    // whose ok is false. The bytes C1 81, for instance, would decode to 0x41, which is below 0x80
    // and so refused.
    const size_t n = utf8::valid_sequence_length(p, end);
    char32_t c;
    if (n == 2) {
      c = char32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F);
      if (c < 0x80) return {};
    } else if (n == 3) {
      c = char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return {};
    } else if (n == 4) {
      c = char32_t(b0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
          (p[3] & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) return {};
    } else {
      return {};
    }
    p += n;
    if (c >= 0x10000) {
      // Splits the 20 bits left after the subtraction into two halves. U+1F600 leaves 0xF600,
      // whose upper ten bits are 0x3D and lower ten 0x200, giving D83D DE00.
      c -= 0x10000;
      *out++ = char16_t(0xD800 + (c >> 10));
      *out++ = char16_t(0xDC00 + (c & 0x3FF));
      largest = 0xDC00 > largest ? char16_t(0xDC00) : largest;
    } else {
      *out++ = char16_t(c);
      if (char16_t(c) > largest) largest = char16_t(c);
    }
  }
  return {size_t(out - first), largest, true};
}

inline bool high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Eight UTF-16 units at a time: whether all are ASCII, and their bytes.
#if defined(__SSE2__)
inline bool ascii_block(const char16_t* p) {
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Units below 0x80 become zero under the mask and compare equal. The movemask has one bit per
  // byte, so 0xFFFF means all eight units passed.
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(int16_t(0xFF80))),
                                           _mm_setzero_si128())) == 0xFFFF;
}
inline void narrow_block(const char16_t* p, char* out) {
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // The pack saturates instead of truncating, so the result is right only for a block that
  // ascii_block has accepted.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
}
#else
inline bool ascii_block(const char16_t* p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 4, 8);
  return ((a | b) & 0xFF80FF80FF80FF80ull) == 0;
}
inline void narrow_block(const char16_t* p, char* out) {
  for (int k = 0; k < 8; ++k) out[k] = char(p[k]);
}
#endif
constexpr size_t kBlock = 8;

// The UTF-8 length of `units`, a lone surrogate counted as U+FFFD.
size_t utf8_length(const char16_t* units, size_t n) {
  // Starts at one byte per unit, and the loop adds just the excess: one for a unit below 0x800,
  // two for any other single unit, two for a whole surrogate pair.
  size_t length = n;
  size_t i = 0;
  while (i < n) {
    if (n - i >= kBlock && ascii_block(units + i)) {
      i += kBlock;
      continue;
    }
    const char16_t c = units[i];
    if (c < 0x80) {
      i += 1;
    } else if (c < 0x800) {
      length += 1;
      i += 1;
    } else if (high_surrogate(c) && i + 1 < n && low_surrogate(units[i + 1])) {
      length += 2;  // two units, four bytes
      i += 2;
    } else {
      // Three bytes in total. That fits both an ordinary unit from 0x800 up and the U+FFFD that
      // write_utf8 puts in place of a lone surrogate.
      length += 2;
      i += 1;
    }
  }
  return length;
}

// Writes the UTF-8 of `units` to `out`, which has room for exactly
// utf8_length(units, n) bytes.
void write_utf8(const char16_t* units, size_t n, char* out) {
  size_t i = 0;
  while (i < n) {
    if (n - i >= kBlock && ascii_block(units + i)) {
      narrow_block(units + i, out);
      out += kBlock;
      i += kBlock;
      continue;
    }
    char32_t c = units[i];
    i += 1;
    if (c < 0x80) {
      *out++ = char(c);
      continue;
    }
    // i has already moved past c, so units[i] is the following unit. D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600.
    if (high_surrogate(char16_t(c)) && i < n && low_surrogate(units[i])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i] - 0xDC00);
      i += 1;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out += utf8::encode(c, out);
  }
}

}  // namespace

void utf16_to_utf8(std::u16string_view units, std::string& out) {
  // Both passes must pair surrogates by the same rule. If the count came out smaller than what
  // write_utf8 produces, the second pass would write past the end of the string.
  const size_t length = utf8_length(units.data(), units.size());
  out.resize(length);
  write_utf8(units.data(), units.size(), out.data());
}

Failure create_object_with_properties(napi_env env, const napi_property_descriptor* properties,
                                      size_t count, napi_value& out) {
  if (auto failure = check(napi_create_object(env, &out), "Failed to create object")) {
    return failure;
  }
  if (count == 0) return std::nullopt;
  return check(napi_define_properties(env, out, count, properties), "Failed to define properties");
}

HostText to_host_text(std::string text) {
  HostText host;
  // ASCII is its own Latin-1 encoding, and a Latin-1 string is copied
  // without decoding.
  if (utf8::is_ascii(text)) {
    host.bytes = std::move(text);
    return host;
  }
  // Otherwise one pass to UTF-16, which the host copies as it is, instead of
  // the host measuring and then decoding the UTF-8. Text whose characters
  // all fit in a byte becomes a one-byte string.
  std::unique_ptr<char16_t[]> units(new char16_t[text.size()]);
  // One unit per input byte is enough room: sequences of one to three bytes give one unit, and
  // four bytes give two.
  const Transcoded done = utf8_to_utf16(text, units.get());
  // The transcoder leaves text untouched, so the original bytes can still be handed over; the
  // partly filled units are freed on return.
  if (!done.ok) {
    host.form = HostText::Form::Utf8;
    host.bytes = std::move(text);
  } else if (done.largest <= 0xFF) {
    // Fewer characters than bytes: the narrowed text fits where it was.
    for (size_t i = 0; i < done.units; ++i) text[i] = char(units[i]);
    // The bytes 63 61 66 C3 A9 become 63 61 66 E9: five bytes shrink to four.
    text.resize(done.units);
    host.bytes = std::move(text);
  } else {
    host.form = HostText::Form::Utf16;
    host.units = std::move(units);
    host.unit_count = done.units;
  }
  return host;
}

Failure make_string(napi_env env, const HostText& text, napi_value& out) {
  napi_status status;
  switch (text.form) {
    case HostText::Form::Latin1:
      status = napi_create_string_latin1(env, text.bytes.data(), text.bytes.size(), &out);
      break;
    case HostText::Form::Utf16:
      status = napi_create_string_utf16(env, text.units.get(), text.unit_count, &out);
      break;
    case HostText::Form::Utf8:
    default:
      status = napi_create_string_utf8(env, text.bytes.data(), text.bytes.size(), &out);
      break;
  }
  return check(status, "Could not make a JavaScript string value");
}

// ASCII goes to the host straight from the view. Other text is copied first, because to_host_text
// takes ownership of a string it may rewrite.
Failure make_string(napi_env env, std::string_view text, napi_value& out) {
  if (utf8::is_ascii(text)) {
    return check(napi_create_string_latin1(env, text.data(), text.size(), &out),
                 "Could not make a JavaScript string value");
  }
  return make_string(env, to_host_text(std::string(text)), out);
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

Failure make_optional_string(napi_env env, const std::optional<HostText>& text, napi_value& out) {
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
  // If the query itself fails, control falls through to make_error as though nothing were pending.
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
  // A Failure tests true when it holds an error. The value was then not made, so nothing is
  // thrown.
  if (make_error(env, error, value)) return;
  napi_throw(env, value);
}

}  // namespace nuv::binding
