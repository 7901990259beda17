// Comments, line breaks and the non-token characters of the lexer.
#include <string_view>

#include "nuv_allocator/text/byte_scan.h"
#include "nuv_parser/lexer/lexer.h"

namespace nuv::parser {
namespace {

// U+2028 or U+2029 at `p` (whose first byte is 0xE2).
inline bool is_line_separator_at(const uint8_t* p, const uint8_t* end) {
  return end - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
}

}  // namespace

TokenKind Lexer::handle_line_separator(const uint8_t* after) {
  cur_ = after;
  token_.is_on_new_line = true;
  line_break_seen();
  record_irregular_whitespace(after);
  return TokenKind::Skip;
}

void Lexer::record_irregular_whitespace(const uint8_t* after) {
  trivia_.record_irregular_whitespace(Span(token_start(), offset(after)));
}

TokenKind Lexer::report_binary_file() {
  error_at(DeferredErrorKind::BinaryFile, Span::empty_at(token_start()));
  cur_ = end_;
  return TokenKind::Eof;
}

TokenKind Lexer::report_invalid_character(char32_t c, const uint8_t* after) {
  cur_ = after;
  push_error(DeferredParseError::with_char(DeferredErrorKind::InvalidCharacter, c,
                                           Span(token_start(), offset(after))));
  return TokenKind::Undetermined;
}

void Lexer::read_line_comment(CommentKind kind, const uint8_t* body) {
  const uint8_t* p = body;
  size_t terminator = 1;
  for (;;) {
    p = scan::find<scan::JsLineTerminatorLead>(p, end_);
    if (p == end_) {
      add_comment(token_start(), offset(end_), kind);
      cur_ = end_;
      return;
    }
    if (*p != 0xE2) break;
    if (is_line_separator_at(p, end_)) {
      terminator = 3;
      break;
    }
    ++p;  // another character led by 0xE2; its continuation bytes never stop the scan
  }
  add_comment(token_start(), offset(p), kind);
  // A CR's LF is left to the line-break handler.
  cur_ = p + terminator;
  token_.is_on_new_line = true;
}

TokenKind Lexer::read_block_comment(const uint8_t* body) {
  const uint8_t* p = body;
  for (;;) {
    p = scan::find<scan::AnyOf<'*', '\n', '\r', 0xE2>>(p, end_);
    if (p == end_) break;
    switch (*p) {
      case '*':
        if (end_ - p >= 2 && p[1] == '/') {
          cur_ = p + 2;
          add_comment(token_start(), offset(cur_), CommentKind::SingleLineBlock);
          return TokenKind::Skip;
        }
        ++p;
        continue;
      case '\n':
      case '\r':
        token_.is_on_new_line = true;
        return read_multi_line_comment(p + 1);
      default:  // 0xE2
        if (is_line_separator_at(p, end_)) {
          token_.is_on_new_line = true;
          return read_multi_line_comment(p + 3);
        }
        ++p;
        continue;
    }
  }
  error_at(DeferredErrorKind::UnterminatedMultiLineComment, Span(token_start(), offset(end_)));
  cur_ = end_;
  return TokenKind::Eof;
}

TokenKind Lexer::read_multi_line_comment(const uint8_t* after_line_break) {
  // The rest of a multi-line comment needs no line tracking: only the end
  // marker matters, found with the library's substring search.
  const std::string_view rest(reinterpret_cast<const char*>(after_line_break),
                              size_t(end_ - after_line_break));
  const size_t at = rest.find("*/");
  if (at == std::string_view::npos) {
    error_at(DeferredErrorKind::UnterminatedMultiLineComment, Span(token_start(), offset(end_)));
    cur_ = end_;
    return TokenKind::Eof;
  }
  cur_ = after_line_break + at + 2;
  add_comment(token_start(), offset(cur_), CommentKind::MultiLineBlock);
  return TokenKind::Skip;
}

}  // namespace nuv::parser
