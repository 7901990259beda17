// The 256-entry dispatch table on a token's first byte, and the handlers of
// white space, line breaks and punctuators. The handlers of identifiers,
// strings, comments and numbers call into identifier.cpp, string.cpp,
// comment.cpp and number.cpp.
//
// Every handler is entered with the cursor on the token's first byte (so at
// least one byte remains) and the token start set to it. It returns the
// kind it read, or Skip after trivia.
#include <array>

#include "nuv_allocator/text/byte_scan.h"
#include "nuv_ecmascript/white_space/white_space.h"
#include "nuv_parser/lexer/lexer.h"
#include "nuv_syntax/identifier/identifier.h"

namespace nuv::parser {
namespace {

// The kind of each single-byte punctuator.
constexpr std::array<TokenKind, 128> kSinglePunctuator = [] {
  std::array<TokenKind, 128> t{};
  t['('] = TokenKind::LParen;
  t[')'] = TokenKind::RParen;
  t[','] = TokenKind::Comma;
  t[':'] = TokenKind::Colon;
  t[';'] = TokenKind::Semicolon;
  t['>'] = TokenKind::RAngle;
  t['@'] = TokenKind::At;
  t['['] = TokenKind::LBrack;
  t[']'] = TokenKind::RBrack;
  t['{'] = TokenKind::LCurly;
  t['}'] = TokenKind::RCurly;
  t['~'] = TokenKind::Tilde;
  return t;
}();

}  // namespace

// Consumes `b` when it is the next byte.
#define NUV_EAT(lx, b) ((lx).cur_ < (lx).end_ && *(lx).cur_ == (b) ? (++(lx).cur_, true) : false)

TokenKind Lexer::handle_invalid_byte(Lexer& lx) {
  const uint8_t b = *lx.cur_++;
  lx.push_error(DeferredParseError::with_char(DeferredErrorKind::InvalidCharacter, b,
                                              Span(lx.token_start(), lx.offset(lx.cur_))));
  return TokenKind::Undetermined;
}

TokenKind Lexer::handle_space(Lexer& lx) {
  ++lx.cur_;
  return TokenKind::Skip;
}

TokenKind Lexer::handle_line_break(Lexer& lx) {
  lx.token_.is_on_new_line = true;
  ++lx.cur_;
  lx.line_break_seen();
  // Indentation and blank lines follow a line break; take them in one run.
  lx.cur_ = scan::find<scan::NoneOf<'\t', '\n', '\r', ' '>>(lx.cur_, lx.end_);
  return TokenKind::Skip;
}

TokenKind Lexer::handle_irregular_space(Lexer& lx) {
  ++lx.cur_;
  lx.record_irregular_whitespace(lx.cur_);
  return TokenKind::Skip;
}

TokenKind Lexer::handle_bang(Lexer& lx) {
  ++lx.cur_;
  if (NUV_EAT(lx, '=')) return NUV_EAT(lx, '=') ? TokenKind::Neq2 : TokenKind::Neq;
  return TokenKind::Bang;
}

TokenKind Lexer::handle_percent(Lexer& lx) {
  ++lx.cur_;
  return NUV_EAT(lx, '=') ? TokenKind::PercentEq : TokenKind::Percent;
}

TokenKind Lexer::handle_amp(Lexer& lx) {
  ++lx.cur_;
  if (NUV_EAT(lx, '&')) return NUV_EAT(lx, '=') ? TokenKind::Amp2Eq : TokenKind::Amp2;
  return NUV_EAT(lx, '=') ? TokenKind::AmpEq : TokenKind::Amp;
}

TokenKind Lexer::handle_star(Lexer& lx) {
  ++lx.cur_;
  if (NUV_EAT(lx, '*')) return NUV_EAT(lx, '=') ? TokenKind::Star2Eq : TokenKind::Star2;
  return NUV_EAT(lx, '=') ? TokenKind::StarEq : TokenKind::Star;
}

TokenKind Lexer::handle_plus(Lexer& lx) {
  ++lx.cur_;
  if (NUV_EAT(lx, '+')) return TokenKind::Plus2;
  return NUV_EAT(lx, '=') ? TokenKind::PlusEq : TokenKind::Plus;
}

TokenKind Lexer::handle_minus(Lexer& lx) {
  const uint8_t* p = lx.cur_;
  if (lx.end_ - p >= 3 && p[1] == '-' && p[2] == '>' && lx.token_.is_on_new_line &&
      !lx.source_type_.is_module()) {
    // `-->` at the start of a line is a comment outside module code.
    if (lx.source_type_.is_unambiguous()) {
      lx.module_only_errors_.push_back(DeferredParseError::at(
          DeferredErrorKind::HtmlCommentInModule, Span(lx.token_start(), lx.token_start() + 3)));
    }
    lx.read_line_comment(CommentKind::HtmlClose, p + 3);
    return TokenKind::Skip;
  }
  ++lx.cur_;
  if (NUV_EAT(lx, '-')) return TokenKind::Minus2;
  return NUV_EAT(lx, '=') ? TokenKind::MinusEq : TokenKind::Minus;
}

TokenKind Lexer::handle_less(Lexer& lx) {
  const uint8_t* p = lx.cur_;
  if (lx.end_ - p >= 4 && p[1] == '!' && p[2] == '-' && p[3] == '-') {
    const Span opener(lx.token_start(), lx.token_start() + 4);
    bool comment = true;
    if (lx.source_type_.is_module()) {
      // Module code has no HTML-like comments: `a<!--b` is `a < ! -- b`.
      // At the start of a line the comment is still read, with an error.
      comment = lx.token_.is_on_new_line;
      if (comment) lx.error_at(DeferredErrorKind::HtmlCommentInModule, opener);
    } else if (lx.source_type_.is_unambiguous()) {
      lx.module_only_errors_.push_back(
          DeferredParseError::at(DeferredErrorKind::HtmlCommentInModule, opener));
    }
    if (comment) {
      lx.read_line_comment(CommentKind::HtmlOpen, p + 4);
      return TokenKind::Skip;
    }
  }
  ++lx.cur_;
  if (NUV_EAT(lx, '<')) return NUV_EAT(lx, '=') ? TokenKind::ShiftLeftEq : TokenKind::ShiftLeft;
  return NUV_EAT(lx, '=') ? TokenKind::LtEq : TokenKind::LAngle;
}

TokenKind Lexer::handle_eq(Lexer& lx) {
  ++lx.cur_;
  if (NUV_EAT(lx, '>')) return TokenKind::Arrow;
  if (NUV_EAT(lx, '=')) return NUV_EAT(lx, '=') ? TokenKind::Eq3 : TokenKind::Eq2;
  return TokenKind::Eq;
}

TokenKind Lexer::handle_question(Lexer& lx) {
  ++lx.cur_;
  if (NUV_EAT(lx, '?')) return NUV_EAT(lx, '=') ? TokenKind::Question2Eq : TokenKind::Question2;
  const uint8_t* p = lx.cur_;
  if (p < lx.end_ && *p == '.') {
    // `a?.5:b` is a conditional: `?.` before a digit is `?` and a number.
    if (lx.end_ - p >= 2 && uint8_t(p[1] - '0') < 10) return TokenKind::Question;
    ++lx.cur_;
    return TokenKind::QuestionDot;
  }
  return TokenKind::Question;
}

TokenKind Lexer::handle_caret(Lexer& lx) {
  ++lx.cur_;
  return NUV_EAT(lx, '=') ? TokenKind::CaretEq : TokenKind::Caret;
}

TokenKind Lexer::handle_pipe(Lexer& lx) {
  ++lx.cur_;
  if (NUV_EAT(lx, '|')) return NUV_EAT(lx, '=') ? TokenKind::Pipe2Eq : TokenKind::Pipe2;
  return NUV_EAT(lx, '=') ? TokenKind::PipeEq : TokenKind::Pipe;
}

TokenKind Lexer::handle_single_punctuator(Lexer& lx) { return kSinglePunctuator[*lx.cur_++]; }

TokenKind Lexer::handle_dot(Lexer& lx) {
  const uint8_t* p = lx.cur_;
  if (lx.end_ - p >= 3 && p[1] == '.' && p[2] == '.') {
    lx.cur_ += 3;
    return TokenKind::Dot3;
  }
  ++lx.cur_;
  if (lx.cur_ < lx.end_ && uint8_t(*lx.cur_ - '0') < 10) return lx.read_fraction_and_exponent();
  return TokenKind::Dot;
}

TokenKind Lexer::handle_slash(Lexer& lx) {
  const uint8_t* p = lx.cur_;
  if (lx.end_ - p >= 2) {
    switch (p[1]) {
      case '/':
        lx.read_line_comment(CommentKind::Line, p + 2);
        return TokenKind::Skip;
      case '*':
        return lx.read_block_comment(p + 2);
      case '=':
        lx.cur_ += 2;
        return TokenKind::SlashEq;
      default:
        break;
    }
  }
  ++lx.cur_;
  return TokenKind::Slash;
}

TokenKind Lexer::handle_double_quote(Lexer& lx) { return lx.read_string<'"'>(); }

TokenKind Lexer::handle_single_quote(Lexer& lx) { return lx.read_string<'\''>(); }

TokenKind Lexer::handle_backquote(Lexer& lx) {
  ++lx.cur_;
  return lx.read_template_chunk(TokenKind::TemplateHead, TokenKind::NoSubstitutionTemplate);
}

TokenKind Lexer::handle_backslash(Lexer& lx) { return lx.read_escaped_identifier_start(); }

TokenKind Lexer::handle_unicode(Lexer& lx) {
  size_t length;
  const char32_t c = lx.peek_char(lx.cur_, &length);
  const uint8_t* after = lx.cur_ + length;
  if (c == 0xFFFD) return lx.report_binary_file();
  if (is_non_ascii_id_start(c)) {
    lx.identifier_tail_slow(lx.cur_, after);
    return TokenKind::Ident;
  }
  if (c == 0x2028 || c == 0x2029) return lx.handle_line_separator(after);
  // Only ECMAScript white space is skipped. U+0085 (NEL) and U+200B (zero
  // width space) are not white space there, nor identifier characters, so
  // they fall through to the invalid-character error below.
  if (is_ecmascript_white_space(c)) {
    lx.cur_ = after;
    lx.record_irregular_whitespace(after);
    return TokenKind::Skip;
  }
  return lx.report_invalid_character(c, after);
}

// Bytes that cannot start a UTF-8 character. The binding hands over valid
// UTF-8, so these mean the text is not source code; they are reported like
// a decoded U+FFFD rather than asserted, since the lexer is also reachable
// with raw bytes.
TokenKind Lexer::handle_broken_utf8(Lexer& lx) { return lx.report_binary_file(); }

#undef NUV_EAT

constexpr std::array<Lexer::Handler, 256> Lexer::build_handler_table() {
  std::array<Handler, 256> t{};
  for (int b = 0; b < 256; ++b) {
    Handler h = &handle_invalid_byte;
    if (b >= 0x80) {
      h = (b >= 0xC2 && b <= 0xF4) ? &handle_unicode : &handle_broken_utf8;
    } else if ((b >= 'A' && b <= 'Z') || b == '$' || b == '_') {
      h = &handle_identifier;
    } else if (b >= 'a' && b <= 'z') {
      // Letters that begin no keyword or contextual word.
      const bool plain = b == 'h' || b == 'j' || b == 'q' || b == 'x' || b == 'z';
      h = plain ? &handle_identifier : &handle_keyword_letter;
    } else if (b >= '1' && b <= '9') {
      h = &handle_digit;
    } else {
      switch (b) {
        case '\t':
        case ' ':
          h = &handle_space;
          break;
        case '\n':
        case '\r':
          h = &handle_line_break;
          break;
        case 0x0B:
        case 0x0C:
          h = &handle_irregular_space;
          break;
        case '!':
          h = &handle_bang;
          break;
        case '"':
          h = &handle_double_quote;
          break;
        case '\'':
          h = &handle_single_quote;
          break;
        case '#':
          h = &handle_hash;
          break;
        case '%':
          h = &handle_percent;
          break;
        case '&':
          h = &handle_amp;
          break;
        case '*':
          h = &handle_star;
          break;
        case '+':
          h = &handle_plus;
          break;
        case '-':
          h = &handle_minus;
          break;
        case '<':
          h = &handle_less;
          break;
        case '=':
          h = &handle_eq;
          break;
        case '?':
          h = &handle_question;
          break;
        case '^':
          h = &handle_caret;
          break;
        case '|':
          h = &handle_pipe;
          break;
        case '(':
        case ')':
        case ',':
        case ':':
        case ';':
        case '>':
        case '@':
        case '[':
        case ']':
        case '{':
        case '}':
        case '~':
          h = &handle_single_punctuator;
          break;
        case '.':
          h = &handle_dot;
          break;
        case '/':
          h = &handle_slash;
          break;
        case '0':
          h = &handle_zero;
          break;
        case '\\':
          h = &handle_backslash;
          break;
        case '`':
          h = &handle_backquote;
          break;
        default:
          break;  // the remaining controls and DEL
      }
    }
    t[size_t(b)] = h;
  }
  return t;
}

constinit const std::array<Lexer::Handler, 256> Lexer::kHandlers = Lexer::build_handler_table();

}  // namespace nuv::parser
