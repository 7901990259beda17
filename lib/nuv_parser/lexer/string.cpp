// String literals, escape sequences, template chunks and JSX strings.
//
// A string or template without escapes is a view of the source. The first
// backslash (or, in a template, a CR to normalise) switches to building the
// cooked text in the arena, starting from a copy of what was read so far.
//
// A cooked text is UTF-8, which cannot hold a lone UTF-16 surrogate. A
// token that decodes one sets its lone-surrogates flag, and its text then
// writes each lone surrogate as U+FFFD followed by the four lower-case hex
// digits of the code unit; a genuine U+FFFD in such a text is written as
// U+FFFD "fffd", so the printer can tell the two apart.
#include <algorithm>
#include <cstring>

#include "nuv_allocator/text/byte_scan.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_parser/lexer/lexer.h"

namespace nuv::parser {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEscapedReplacement =
    "\xEF\xBF\xBD"
    "fffd";

inline int hex_value(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  const uint8_t lower = b | 0x20;
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

inline bool is_digit(uint8_t b) { return uint8_t(b - '0') < 10; }
inline bool is_octal_digit(uint8_t b) { return uint8_t(b - '0') < 8; }

// U+FFFD at `p`.
inline bool is_replacement_at(const uint8_t* p, const uint8_t* end) {
  return end - p >= 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBD;
}

// With lone surrogates, how many bytes at `p` (an 0xEF) become the escaped
// replacement: 3 for U+FFFD, 1 for an 0xEF that starts no well-formed
// sequence (it decodes to U+FFFD, and copied as it is it could join the
// bytes after it into an unmarked U+FFFD), 0 for any other character.
inline size_t replacement_length(const uint8_t* p, const uint8_t* end) {
  if (is_replacement_at(p, end)) return 3;
  return utf8::valid_sequence_length(p, end) == 1 ? 1 : 0;
}

inline std::string_view view(const uint8_t* from, const uint8_t* to) {
  return {reinterpret_cast<const char*>(from), size_t(to - from)};
}

inline StringBuilder builder_with(std::string_view text_so_far, Allocator& allocator) {
  StringBuilder b =
      StringBuilder::with_capacity_in(std::max<size_t>(16, 2 * text_so_far.size()), allocator);
  b.push_str(text_so_far);
  return b;
}

}  // namespace

TokenKind Lexer::unterminated_string() {
  cur_ = end_;
  error_at(DeferredErrorKind::UnterminatedString, Span(token_start(), offset(end_)));
  return TokenKind::Undetermined;
}

template <uint8_t kQuote>
TokenKind Lexer::read_string() {
  const uint8_t* body = cur_ + 1;
  const uint8_t* p = scan::find<scan::AnyOf<kQuote, '\\', '\n', '\r'>>(body, end_);
  if (p == end_) return unterminated_string();
  if (*p == kQuote) {
    cur_ = p + 1;
    return TokenKind::Str;
  }
  if (*p == '\\') return read_string_escaped<kQuote>(body, p);
  // A raw line break ends the string; U+2028 and U+2029 do not.
  cur_ = p + 1;
  error_at(DeferredErrorKind::UnterminatedString, Span(token_start(), offset(cur_)));
  return TokenKind::Undetermined;
}

template <uint8_t kQuote>
TokenKind Lexer::read_string_escaped(const uint8_t* body, const uint8_t* backslash) {
  StringBuilder text = builder_with(view(body, backslash), *allocator_);
  cur_ = backslash;
  for (;;) {
    // At a stop byte, before the end.
    const uint8_t c = *cur_;
    if (c == kQuote) {
      ++cur_;
      escaped_texts_[token_start()] = text.into_str();
      token_.escaped = true;
      return TokenKind::Str;
    }
    if (c == '\\') {
      const uint8_t* escape = cur_++;
      if (cur_ == end_) return unterminated_string();
      bool valid = true;
      read_escape(text, false, valid);
      if (!valid) {
        error_at(DeferredErrorKind::InvalidEscapeSequence, Span(offset(escape), offset(cur_)));
      }
    } else if (c == '\n' || c == '\r') {
      ++cur_;
      error_at(DeferredErrorKind::UnterminatedString, Span(token_start(), offset(cur_)));
      return TokenKind::Undetermined;
    } else {
      // 0xEF, a stop only once a lone surrogate was decoded.
      if (const size_t n = replacement_length(cur_, end_)) {
        text.push_str(kEscapedReplacement);
        cur_ += n;
      } else {
        text.push_byte(c);
        ++cur_;
      }
    }
    const uint8_t* run = cur_;
    const uint8_t* p = token_.lone_surrogates
                           ? scan::find<scan::AnyOf<kQuote, '\\', '\n', '\r', 0xEF>>(cur_, end_)
                           : scan::find<scan::AnyOf<kQuote, '\\', '\n', '\r'>>(cur_, end_);
    text.push_str(view(run, p));
    cur_ = p;
    if (p == end_) return unterminated_string();
  }
}

template TokenKind Lexer::read_string<'"'>();
template TokenKind Lexer::read_string<'\''>();

void Lexer::push_code_point(StringBuilder& text, char32_t c) {
  if (c == 0xFFFD && token_.lone_surrogates) {
    text.push_str(kEscapedReplacement);
  } else {
    text.push(c);
  }
}

void Lexer::push_lone_surrogate(StringBuilder& text, uint32_t unit) {
  if (!token_.lone_surrogates) {
    token_.lone_surrogates = true;
    // The text so far may hold genuine U+FFFD characters, which must now be
    // told apart from the marker.
    const std::string_view so_far = text.as_str();
    if (so_far.find(kReplacement) != std::string_view::npos) {
      StringBuilder rewritten =
          StringBuilder::with_capacity_in(std::max<size_t>(16, 2 * so_far.size()), *allocator_);
      size_t from = 0;
      for (size_t at; (at = so_far.find(kReplacement, from)) != std::string_view::npos;) {
        rewritten.push_str(so_far.substr(from, at - from));
        rewritten.push_str(kEscapedReplacement);
        from = at + kReplacement.size();
      }
      rewritten.push_str(so_far.substr(from));
      text = rewritten;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  text.push_str(kReplacement);
  for (int shift = 12; shift >= 0; shift -= 4) text.push_byte(uint8_t(kHex[(unit >> shift) & 0xF]));
}

void Lexer::read_escape(StringBuilder& text, bool in_template, bool& valid) {
  const uint8_t c = *cur_;
  switch (c) {
    case '\n':
      ++cur_;
      return;  // line continuation
    case '\r':
      ++cur_;
      if (cur_ < end_ && *cur_ == '\n') ++cur_;
      return;
    case 'b':
      text.push_byte(0x08);
      ++cur_;
      return;
    case 'f':
      text.push_byte(0x0C);
      ++cur_;
      return;
    case 'n':
      text.push_byte(0x0A);
      ++cur_;
      return;
    case 'r':
      text.push_byte(0x0D);
      ++cur_;
      return;
    case 't':
      text.push_byte(0x09);
      ++cur_;
      return;
    case 'v':
      text.push_byte(0x0B);
      ++cur_;
      return;
    case '0':
      if (end_ - cur_ < 2 || !is_digit(cur_[1])) {
        text.push_byte(0);
        ++cur_;
        return;
      }
      if (in_template) {
        cur_ += 2;
        valid = false;
        return;
      }
      break;  // a legacy octal escape
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      if (in_template) {
        ++cur_;
        valid = false;
        return;
      }
      break;  // a legacy octal escape
    case '8':
    case '9':
      ++cur_;
      if (in_template) {
        valid = false;
      } else {
        text.push_byte(c);
      }
      return;
    case 'x': {
      ++cur_;
      const int hi = cur_ < end_ ? hex_value(*cur_) : -1;
      if (hi < 0) {
        valid = false;
        return;
      }
      ++cur_;
      const int lo = cur_ < end_ ? hex_value(*cur_) : -1;
      if (lo < 0) {
        valid = false;
        return;
      }
      ++cur_;
      push_code_point(text, char32_t(hi * 16 + lo));
      return;
    }
    case 'u': {
      ++cur_;
      if (cur_ < end_ && *cur_ == '{') {
        ++cur_;
        if (cur_ == end_ || hex_value(*cur_) < 0) {
          valid = false;
          return;
        }
        uint32_t v = 0;
        for (int d; cur_ < end_ && (d = hex_value(*cur_)) >= 0; ++cur_) {
          // Checked before each further digit, so the value stays in range.
          if (v > 0x10FFF) {
            valid = false;
            return;
          }
          v = v * 16 + uint32_t(d);
        }
        if (cur_ == end_ || *cur_ != '}') {
          valid = false;
          return;
        }
        ++cur_;
        if (v >= 0xD800 && v <= 0xDFFF) {
          push_lone_surrogate(text, v);
        } else {
          push_code_point(text, char32_t(v));
        }
        return;
      }
      const std::optional<uint32_t> unit = read_hex4();
      if (!unit) {
        valid = false;
        return;
      }
      const uint32_t v = *unit;
      if (v >= 0xD800 && v <= 0xDBFF) {
        const uint8_t* const after_high = cur_;
        if (end_ - cur_ >= 6 && cur_[0] == '\\' && cur_[1] == 'u') {
          cur_ += 2;
          const std::optional<uint32_t> low = read_hex4();
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            push_code_point(text, char32_t(0x10000 + ((v - 0xD800) << 10) + (*low - 0xDC00)));
            return;
          }
        }
        cur_ = after_high;
        push_lone_surrogate(text, v);
        return;
      }
      if (v >= 0xDC00 && v <= 0xDFFF) {
        push_lone_surrogate(text, v);
        return;
      }
      push_code_point(text, char32_t(v));
      return;
    }
    default:
      if (c < 0x80) {
        text.push_byte(c);
        ++cur_;
        return;
      }
      if (c == 0xE2 && end_ - cur_ >= 3 && cur_[1] == 0x80 &&
          (cur_[2] == 0xA8 || cur_[2] == 0xA9)) {
        cur_ += 3;  // line continuation over U+2028 / U+2029
        return;
      }
      if (c == 0xEF && token_.lone_surrogates) {
        if (const size_t n = replacement_length(cur_, end_)) {
          text.push_str(kEscapedReplacement);
          cur_ += n;
          return;
        }
      }
      {
        // Any other character stands for itself; its bytes are copied as
        // they are.
        const uint8_t* next = cur_ + utf8::valid_sequence_length(cur_, end_);
        text.push_str(view(cur_, next));
        cur_ = next;
      }
      return;
  }
  // Legacy octal: up to three digits, at most 0o377.
  uint32_t value = uint32_t(c - '0');
  ++cur_;
  if (cur_ < end_ && is_octal_digit(*cur_)) {
    value = value * 8 + uint32_t(*cur_ - '0');
    ++cur_;
    if (c <= '3' && cur_ < end_ && is_octal_digit(*cur_)) {
      value = value * 8 + uint32_t(*cur_ - '0');
      ++cur_;
    }
  }
  push_code_point(text, char32_t(value));
}

TokenKind Lexer::read_jsx_string(uint8_t quote) {
  const uint8_t* body = cur_ + 1;
  const void* close = std::memchr(body, quote, size_t(end_ - body));
  if (!close) {
    cur_ = end_;
    error_at(DeferredErrorKind::UnterminatedString, Span(token_start(), offset(end_)));
    return TokenKind::Eof;
  }
  cur_ = static_cast<const uint8_t*>(close) + 1;
  return TokenKind::Str;
}

TokenKind Lexer::read_template_chunk(TokenKind substitution, TokenKind tail) {
  const uint8_t* chunk = cur_;
  const uint8_t* p = chunk;
  for (;;) {
    p = scan::find<scan::AnyOf<'\r', '$', '\\', '`'>>(p, end_);
    if (p == end_) return unterminated_string();
    if (*p == '$') {
      if (end_ - p >= 2 && p[1] == '{') {
        cur_ = p + 2;
        return substitution;
      }
      ++p;
      continue;
    }
    if (*p == '`') {
      cur_ = p + 1;
      return tail;
    }
    break;  // `\` or CR: the chunk needs cooking
  }
  StringBuilder text = builder_with(view(chunk, p), *allocator_);
  cur_ = p;
  return read_template_chunk_cooked(text, substitution, tail);
}

TokenKind Lexer::read_template_chunk_cooked(StringBuilder& text, TokenKind substitution,
                                            TokenKind tail) {
  bool valid = true;
  TokenKind kind;
  for (;;) {
    const uint8_t* run = cur_;
    const uint8_t* p = scan::find<scan::AnyOf<'\r', '$', '\\', '`', 0xEF>>(cur_, end_);
    text.push_str(view(run, p));
    cur_ = p;
    if (p == end_) return unterminated_string();
    const uint8_t c = *p;
    if (c == '`') {
      ++cur_;
      kind = tail;
      break;
    }
    if (c == '$') {
      if (end_ - p >= 2 && p[1] == '{') {
        cur_ += 2;
        kind = substitution;
        break;
      }
      text.push_byte('$');
      ++cur_;
    } else if (c == '\r') {
      // CR and CR LF both cook to LF.
      ++cur_;
      if (cur_ == end_) return unterminated_string();
      text.push_byte('\n');
      if (*cur_ == '\n') ++cur_;
    } else if (c == '\\') {
      ++cur_;
      if (cur_ == end_) return unterminated_string();
      read_escape(text, true, valid);
    } else if (c == 0xEF && token_.lone_surrogates && replacement_length(p, end_) != 0) {
      text.push_str(kEscapedReplacement);
      cur_ += replacement_length(p, end_);
    } else {
      text.push_byte(c);
      ++cur_;
    }
  }
  template_texts_[token_start()] =
      valid ? std::optional<std::string_view>(text.into_str()) : std::nullopt;
  token_.escaped = true;
  return kind;
}

}  // namespace nuv::parser
