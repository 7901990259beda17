// Identifiers, keywords and private names.
//
// The common identifier is ASCII and escape-free: one block scan finds its
// end and the token text is the source slice; keyword letters then look the
// text up in the keyword table. Unicode characters and `\u` escapes leave
// that path; escapes build the decoded text in the arena, stored under the
// token start.
#include "nuv_syntax/identifier/identifier.h"

#include <algorithm>

#include "nuv_allocator/text/byte_scan.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_parser/lexer/keyword_table.h"
#include "nuv_parser/lexer/lexer.h"

namespace nuv::parser {
namespace {

// Gives 0 to 15, or -1 for a byte that is no hex digit. Setting bit 0x20 folds upper case to
// lower: `F` is 0x46, becomes 0x66 and yields 15.
inline int hex_value(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  const uint8_t lower = b | 0x20;
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

inline bool is_high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool is_low_surrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// The dispatch on the first byte has already accepted it, so the scan starts one byte later. The
// caller must have checked that `cur_` is not at the end.
TokenKind Lexer::handle_identifier(Lexer& lx) {
  const uint8_t* start = lx.cur_;
  const uint8_t* p = scan::find<scan::IdentifierStop>(start + 1, lx.end_);
  if (p != lx.end_ && (*p >= 0x80 || *p == '\\')) [[unlikely]] {
    lx.identifier_tail_slow(start, p);
    return TokenKind::Ident;
  }
  lx.cur_ = p;
  return TokenKind::Ident;
}

// Serves words whose first letter can begin a keyword. The slow path is taken only when the scan
// stops at a non-ASCII byte or a backslash.
TokenKind Lexer::handle_keyword_letter(Lexer& lx) {
  const uint8_t* start = lx.cur_;
  const uint8_t* p = scan::find<scan::IdentifierStop>(start + 1, lx.end_);
  if (p != lx.end_ && (*p >= 0x80 || *p == '\\')) [[unlikely]] {
    const std::string_view text = lx.identifier_tail_slow(start, p);
    // Keywords are ASCII: a word that took in a non-ASCII character is none.
    // It may still be one when it ended right at that character (`if\u00A0(`)
    // or was written with escapes.
    if (lx.token_.escaped || lx.cur_ == p) return keyword_kind_from_text(text);
    return TokenKind::Ident;
  }
  lx.cur_ = p;
  // The distance to the end of the source is passed along so that the lookup can tell whether
  // reading 16 bytes from the word's start stays inside the source.
  return keyword_detail::lookup</*kStartsLower=*/true>(
      std::string_view(reinterpret_cast<const char*>(start), size_t(p - start)),
      size_t(lx.end_ - start));
}

// Returns the first position that cannot continue a name: the end, an ASCII stop byte such as a
// backslash, or a non-ASCII character outside the identifier set. Escapes are left to the caller.
const uint8_t* Lexer::skip_identifier_parts(const uint8_t* p) const {
  for (;;) {
    p = scan::find<scan::IdentifierStop>(p, end_);
    if (p == end_ || *p < 0x80) return p;
    size_t length;
    if (!is_non_ascii_id_continue(peek_char(p, &length))) return p;
    p += length;
  }
}

// Finishes a name whose prefix up to `tail` is already accepted and leaves `cur_` behind it.
// Without an escape the result is a slice of the source and nothing is stored.
std::string_view Lexer::identifier_tail_slow(const uint8_t* name_start, const uint8_t* tail) {
  const uint8_t* p = skip_identifier_parts(tail);
  if (p == end_ || *p != '\\') {
    cur_ = p;
    return {reinterpret_cast<const char*>(name_start), size_t(p - name_start)};
  }
  const size_t so_far = size_t(p - name_start);
  // The builder starts at twice the prefix but at least 16 bytes: a prefix of 5 gives 16, one of
  // 20 gives 40.
  StringBuilder text =
      StringBuilder::with_capacity_in(std::max<size_t>(16, 2 * so_far), *allocator_);
  text.push_str({reinterpret_cast<const char*>(name_start), so_far});
  cur_ = p;
  // False, because the prefix already supplies the first character; escaped ones need only be
  // valid later in a name.
  identifier_escapes(text, false);
  store_identifier_text(text);
  return text.as_str();
}

// The table entry and the `escaped` flag go together: `token_value_text` looks in the table only
// when the flag is set, and then requires an entry. For a private name the key is the offset of
// the `#`, while the text leaves the `#` out.
void Lexer::store_identifier_text(StringBuilder& text) {
  const std::string_view cooked = text.into_str();
  escaped_texts_[token_start()] = cooked;
  token_.escaped = true;
}

// On failure `cur_` stays at the byte that is no digit, so a caller either reports up to there or
// restores its own saved position.
std::optional<uint32_t> Lexer::read_hex4() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (cur_ == end_) return std::nullopt;
    const int d = hex_value(*cur_);
    if (d < 0) return std::nullopt;
    value = value * 16 + uint32_t(d);
    ++cur_;
  }
  return value;
}

// Expects `cur_` on a backslash. Each round decodes one escape and then appends the plain
// characters after it, until no further backslash follows. Errors are recorded and reading goes
// on.
void Lexer::identifier_escapes(StringBuilder& text, bool first_is_start) {
  bool first = first_is_start;
  while (cur_ < end_ && *cur_ == '\\') {
    ++cur_;
    // Error spans begin just after the backslash and end at `cur_`, so `cur_` has to be moved over
    // the bad part before `invalid_escape` is called.
    const uint8_t* const after_backslash = cur_;
    auto invalid_escape = [&] {
      error_at(DeferredErrorKind::InvalidUnicodeEscapeSequence,
               Span(offset(after_backslash), offset(cur_)));
    };
    if (cur_ == end_) {
      invalid_escape();
      break;
    }
    if (*cur_ != 'u') {
      // Steps over a whole character so that the cursor never lands inside a UTF-8 sequence.
      cur_ += utf8::valid_sequence_length(cur_, end_);
      invalid_escape();
    } else {
      ++cur_;
      std::optional<uint32_t> value;
      if (cur_ < end_ && *cur_ == '{') {
        ++cur_;
        uint32_t v = 0;
        int digits = 0;
        bool ok = false;
        for (;;) {
          if (cur_ == end_) break;
          const int d = hex_value(*cur_);
          if (d < 0) {
            if (*cur_ == '}' && digits > 0) {
              ++cur_;
              ok = true;
            }
            break;
          }
          // Checked before each further digit, so the value stays in range.
          if (digits > 0 && v > 0x10FFF) break;
          // With v at 0x10FFF one more digit gives at most 0x10FFFF, the last code point. For
          // `110000` the loop stops at 0x11000, before the sixth digit, and the escape is reported
          // as invalid.
          v = v * 16 + uint32_t(d);
          ++digits;
          ++cur_;
        }
        if (ok) value = v;
      } else {
        value = read_hex4();
        if (value && is_high_surrogate(*value) && end_ - cur_ >= 6 && cur_[0] == '\\' &&
            cur_[1] == 'u') {
          // A written surrogate pair is one error over both escapes.
          const uint8_t* const save = cur_;
          cur_ += 2;
          const std::optional<uint32_t> low = read_hex4();
          // A second escape that is no low surrogate is given back, and the loop then handles it
          // on its own. If it is one, `cur_` stays past both while `value` remains the high
          // surrogate, so the check below reports the pair.
          if (!low || !is_low_surrogate(*low)) cur_ = save;
        }
      }
      if (!value || (*value >= 0xD800 && *value <= 0xDFFF)) {
        invalid_escape();
      } else {
        const char32_t c = char32_t(*value);
        if (first ? is_identifier_start(c) : is_identifier_part(c)) {
          text.push(c);
        } else {
          push_error(DeferredParseError::with_char(DeferredErrorKind::InvalidCharacter, c,
                                                   Span::empty_at(offset(cur_))));
        }
      }
    }
    // Cleared even when the first escape was bad, so what follows is judged as a later part of the
    // name.
    first = false;
    // The plain run after the escape.
    const uint8_t* run = cur_;
    cur_ = skip_identifier_parts(cur_);
    text.push_str({reinterpret_cast<const char*>(run), size_t(cur_ - run)});
  }
}

TokenKind Lexer::read_escaped_identifier_start() {
  StringBuilder text = StringBuilder::with_capacity_in(16, *allocator_);
  identifier_escapes(text, true);
  store_identifier_text(text);
  return keyword_kind_from_text(text.as_str());
}

// The token starts at the `#`, and the name scan begins after it.
TokenKind Lexer::handle_hash(Lexer& lx) {
  ++lx.cur_;
  if (lx.cur_ == lx.end_) {
    lx.error_at(DeferredErrorKind::UnexpectedEnd, Span::empty_at(lx.offset(lx.end_)));
    return TokenKind::Undetermined;
  }
  const uint8_t b = *lx.cur_;
  // The range test comes first so that the class table is indexed with ASCII bytes only.
  if (b < 0x80 && (ASCII_ID_CLASS[b] & kIdStartBit)) {
    const uint8_t* name = lx.cur_;
    const uint8_t* p = scan::find<scan::IdentifierStop>(name + 1, lx.end_);
    if (p != lx.end_ && (*p >= 0x80 || *p == '\\')) {
      lx.identifier_tail_slow(name, p);
    } else {
      lx.cur_ = p;
    }
    return TokenKind::PrivateIdentifier;
  }
  return lx.read_private_name_slow();
}

TokenKind Lexer::read_private_name_slow() {
  if (*cur_ == '\\') {
    // The keyword kind is dropped, since a private name may spell a keyword, as in `#if`.
    read_escaped_identifier_start();
    return TokenKind::PrivateIdentifier;
  }
  size_t length;
  const char32_t c = peek_char(cur_, &length);
  if (*cur_ >= 0x80 && is_non_ascii_id_start(c)) {
    identifier_tail_slow(cur_, cur_ + length);
    return TokenKind::PrivateIdentifier;
  }
  push_error(DeferredParseError::with_char(DeferredErrorKind::InvalidCharacter, c,
                                           Span(offset(cur_), offset(cur_ + length))));
  // Jumping to the end makes later reads return Eof, so nothing after the bad character is lexed.
  cur_ = end_;
  return TokenKind::Eof;
}

}  // namespace nuv::parser
