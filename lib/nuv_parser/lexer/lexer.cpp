/*
 * Turns source bytes into tokens one at a time. The read loop picks a handler by the current byte;
 * the handler moves `cur_` and returns a kind, and `finish_token` completes the pending `token_`,
 * reports it to the trivia builder and resets it. The rescan methods set the cursor from an
 * earlier token's offsets and finish a new token with the same start. Going back restores the
 * cursor, the line-break flag, both error lists and the trivia together, as they must agree. Text
 * of escaped tokens is kept aside, keyed by token start.
 */
#include "nuv_parser/lexer/lexer.h"

#include <cstring>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/byte_scan.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_syntax/identifier/identifier.h"

namespace nuv::parser {
namespace {

const uint8_t* bytes_of(std::string_view source) {
  // An empty view may carry a null pointer; offsets are taken from a real
  // address so that pointer arithmetic stays defined.
  static const uint8_t kEmpty[1] = {0};
  return source.data() ? reinterpret_cast<const uint8_t*>(source.data()) : kEmpty;
}

// Where a JSX name run stops: anything but ASCII identifier parts and `-`.
struct JsxNameStop {
  // An entry is true where the scan stops, so clearing `-` lets a run such as `data-id` pass in
  // one go.
  static constexpr scan::ByteTable kTable = [] {
    scan::ByteTable t = scan::IdentifierStop::kTable;
    t['-'] = false;
    return t;
  }();
};

}  // namespace

// Members are initialised in the order the class declares them, and `end_` and `cur_` are computed
// from `begin_`, so `begin_` has to be declared before both.
Lexer::Lexer(Allocator& allocator, std::string_view source, SourceType source_type)
    : allocator_(&allocator),
      source_(source),
      begin_(bytes_of(source)),
      end_(begin_ + source.size()),
      cur_(begin_),
      source_type_(source_type),
      trivia_(allocator) {
  // Token offsets are 32 bits wide, so a longer source could not be addressed.
  NUV_CHECK(source.size() < kMaxSourceLength, "Source length exceeds 4 GiB limit");
  // The first token counts as being at the start of a line, though no line break comes before it.
  token_.is_on_new_line = true;
}

// Decodes the character at `p` without moving `cur_` and sets `length` to its size in bytes.
// Callers make sure that `p` is before the end.
char32_t Lexer::peek_char(const uint8_t* p, size_t* length) const {
  size_t pos = size_t(p - begin_);
  const char32_t c = utf8::decode(source_, &pos);
  *length = pos - size_t(p - begin_);
  return c;
}

// Running out of input and meeting a wrong character are different errors. The cursor is not
// moved, so the caller decides where lexing goes on.
void Lexer::invalid_character_or_end_at(const uint8_t* p) {
  if (p == end_) {
    error_at(DeferredErrorKind::UnexpectedEnd, Span::empty_at(offset(end_)));
    return;
  }
  size_t length;
  const char32_t c = peek_char(p, &length);
  push_error(DeferredParseError::with_char(DeferredErrorKind::InvalidCharacter, c,
                                           Span::empty_at(offset(p))));
}

// A hashbang counts only at byte 0 and before anything has been read. The cursor is left on the
// line terminator, which is not part of the span.
std::optional<Span> Lexer::read_hashbang() {
  if (cur_ != begin_ || end_ - begin_ < 2 || begin_[0] != '#' || begin_[1] != '!') {
    return std::nullopt;
  }
  const uint8_t* p = begin_ + 2;
  for (;;) {
    p = scan::find<scan::JsLineTerminatorLead>(p, end_);
    // 0xE2 begins the separators U+2028 and U+2029 but many other characters too. An en dash is E2
    // 80 93, for example, so the next two bytes decide and the scan otherwise moves on by one.
    if (p == end_ || *p != 0xE2) break;
    if (end_ - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) break;
    ++p;
  }
  cur_ = p;
  return Span(0, offset(p));
}

// Inlined into the token loop: it runs once per token.
[[gnu::always_inline]] inline Token Lexer::finish_token(TokenKind kind) {
  // The caller has set `token_.start` and left `cur_` at the token's end.
  token_.end = offset(cur_);
  token_.kind = kind;
  const Token token = token_;
  trivia_.on_token(token.start, token.end, kind);
  // The reset keeps `escaped` and the line-break flag from leaking into the next token, so the
  // copy has to be taken before it.
  token_ = Token();
  return token;
}

template <bool kJsxAttribute>
Token Lexer::read_token_loop() {
  // The annotation ranges describe the comments before one token, so they are emptied before the
  // next is read.
  trivia_.clear_annotation_range_ends();
  for (;;) {
    // The cursor stays at the end, so reading on after Eof gives Eof again.
    if (cur_ == end_) [[unlikely]] {
      token_.start = offset(end_);
      return finish_token(TokenKind::Eof);
    }
    const uint8_t b = *cur_;
    // One space between tokens is the common case; it needs no handler.
    if (b == ' ') {
      ++cur_;
      continue;
    }
    // Set anew in each round, so skipped white space and comments are not part of the token.
    token_.start = offset(cur_);
    TokenKind kind;
    if constexpr (kJsxAttribute) {
      kind = (b == '"' || b == '\'') ? read_jsx_string(b) : kHandlers[b](*this);
    } else {
      kind = kHandlers[b](*this);
    }
    // Skip means the handler consumed something that is no token. `token_` is not reset then, so
    // flags set on it while skipping reach the token that follows.
    if (kind != TokenKind::Skip) return finish_token(kind);
  }
}

Token Lexer::read_token() { return read_token_loop<false>(); }

Token Lexer::read_jsx_attribute_value() { return read_token_loop<true>(); }

Token Lexer::peek_token() {
  // What `checkpoint` and `rewind` would save and restore, held in locals:
  // a lookahead is frequent, and needs no checkpoint record with its list.
  const uint32_t position = offset(cur_);
  const size_t error_count = errors_.size();
  const size_t module_only_count = module_only_errors_.size();
  // Reading the token resets `token_`, so the flag is saved first. It may have been set before the
  // peek.
  const bool is_on_new_line = token_.is_on_new_line;
  const TriviaBuilder::Checkpoint trivia = trivia_.checkpoint();
  const Token token = read_token();
  // The same errors are reported again when the token is really read, so those of the lookahead
  // are dropped.
  if (errors_.size() > error_count) [[unlikely]] {
    errors_.erase(errors_.begin() + ptrdiff_t(error_count), errors_.end());
  }
  if (module_only_errors_.size() > module_only_count) [[unlikely]] {
    module_only_errors_.erase(module_only_errors_.begin() + ptrdiff_t(module_only_count),
                              module_only_errors_.end());
  }
  // `escaped_texts_` is not rolled back, so `token_value_text` still finds the text of a peeked
  // token with escapes.
  cur_ = at_offset(position);
  token_ = Token();
  token_.is_on_new_line = is_on_new_line;
  trivia_.rewind(trivia);
  return token;
}

// Stores list sizes, not contents. That is enough as long as errors are only added after the
// checkpoint.
LexerCheckpoint Lexer::checkpoint() const {
  LexerCheckpoint cp;
  cp.position = offset(cur_);
  cp.error_count = uint32_t(errors_.size());
  cp.module_only_count = uint32_t(module_only_errors_.size());
  cp.is_on_new_line = token_.is_on_new_line;
  cp.trivia = trivia_.checkpoint();
  return cp;
}

// For callers that may remove earlier errors before rewinding, for instance with
// `take_last_error`. A stored count can cut the list back but cannot bring a removed entry back.
LexerCheckpoint Lexer::checkpoint_with_error_copy() const {
  LexerCheckpoint cp = checkpoint();
  // An empty list needs no copy: the count is 0, and rewinding to it erases everything.
  if (!errors_.empty()) {
    cp.has_error_copy = true;
    cp.error_copy.reserve(errors_.size());
    for (const DeferredParseError& e : errors_) cp.error_copy.push_back(e.clone());
  }
  return cp;
}

void Lexer::rewind(const LexerCheckpoint& cp) {
  if (cp.has_error_copy) {
    errors_.clear();
    // Cloned rather than moved, so one checkpoint can be rewound to more than once.
    for (const DeferredParseError& e : cp.error_copy) errors_.push_back(e.clone());
  } else if (errors_.size() > cp.error_count) {
    errors_.erase(errors_.begin() + cp.error_count, errors_.end());
  }
  // An HTML-like comment re-read after a rewind must not be reported twice.
  if (module_only_errors_.size() > cp.module_only_count) {
    module_only_errors_.erase(module_only_errors_.begin() + cp.module_only_count,
                              module_only_errors_.end());
  }
  cur_ = at_offset(cp.position);
  // Drops whatever was set on the pending token before its saved line-break flag is put back.
  token_ = Token();
  token_.is_on_new_line = cp.is_on_new_line;
  trivia_.rewind(cp.trivia);
}

DeferredParseError Lexer::take_last_error() {
  NUV_CHECK(!errors_.empty(), kUnwrapNone);
  DeferredParseError last = std::move(errors_.back());
  errors_.pop_back();
  return last;
}

// Joins as many characters as possible from the one after `current.start`: `>>>=` becomes
// ShiftRight3Eq, `>=` becomes GtEq, and a lone `>` stays RAngle.
Token Lexer::rescan_right_angle(Token current) {
  const uint8_t* p = at_offset(current.start + 1);
  auto next_is = [&](uint8_t b) { return p < end_ && *p == b; };
  TokenKind kind = TokenKind::RAngle;
  if (next_is('>')) {
    ++p;
    kind = TokenKind::ShiftRight;
    if (next_is('>')) {
      ++p;
      kind = TokenKind::ShiftRight3;
      if (next_is('=')) {
        ++p;
        kind = TokenKind::ShiftRight3Eq;
      }
    } else if (next_is('=')) {
      ++p;
      kind = TokenKind::ShiftRightEq;
    }
  } else if (next_is('=')) {
    ++p;
    kind = TokenKind::GtEq;
  }
  cur_ = p;
  // Finishing `current` reset `token_`, so start and line-break flag are copied back from it.
  token_.start = current.start;
  token_.is_on_new_line = current.is_on_new_line;
  return finish_token(kind);
}

// Cuts `<=`, `<<` or `<<=` down to its first `<`, and the rest is read again as new tokens. A
// plain `<` returns true with nothing changed; for other kinds the result is false and the lexer
// is untouched.
bool Lexer::rescan_left_angle(Token& current) {
  switch (current.kind) {
    case TokenKind::LAngle:
      return true;
    case TokenKind::LtEq:
    case TokenKind::ShiftLeft:
    case TokenKind::ShiftLeftEq:
      cur_ = at_offset(current.start + 1);
      token_.start = current.start;
      token_.is_on_new_line = current.is_on_new_line;
      current = finish_token(TokenKind::LAngle);
      return true;
    default:
      return false;
  }
}

// Resumes template text right after the `}` that closes a substitution. The new token starts at
// that brace, which `template_raw` relies on when it drops one leading byte.
Token Lexer::rescan_template_continuation(Token rcurly) {
  cur_ = at_offset(rcurly.start + 1);
  token_.start = rcurly.start;
  token_.is_on_new_line = rcurly.is_on_new_line;
  return finish_token(read_template_chunk(TokenKind::TemplateMiddle, TokenKind::TemplateTail));
}

RegExpToken Lexer::rescan_regexp(Token slash) {
  // Starts one byte after the slash whatever the token's length, so a `/=` token also works and
  // its `=` becomes part of the pattern.
  const uint8_t* p = at_offset(slash.start + 1);
  bool in_class = false;
  bool terminated = false;
  auto is_line_terminator_at = [&](const uint8_t* q) {
    if (*q == '\n' || *q == '\r') return true;
    return *q == 0xE2 && end_ - q >= 3 && q[1] == 0x80 && (q[2] == 0xA8 || q[2] == 0xA9);
  };
  for (;;) {
    if (p == end_ || is_line_terminator_at(p)) break;
    const uint8_t b = *p;
    if (b == '\\') {
      ++p;
      // A backslash does not escape a line terminator; the literal is unterminated there.
      if (p == end_ || is_line_terminator_at(p)) break;
      // Skipping the escaped character keeps `\/` from ending the pattern and `\]` from closing a
      // class.
      p += utf8::valid_sequence_length(p, end_);
      continue;
    }
    if (b >= 0x80) {
      p += utf8::valid_sequence_length(p, end_);
      continue;
    }
    if (b == '[') {
      in_class = true;
    } else if (b == ']') {
      // Inside a class a slash is an ordinary character, so `/[/]/` ends at its last slash.
      in_class = false;
    } else if (b == '/' && !in_class) {
      terminated = true;
      break;
    }
    ++p;
  }
  // The offset of the closing slash, or of the stopping point if there is none. For `/a/g` at byte
  // 0 it is 2, while the token ends at 4.
  const uint32_t pattern_end = offset(p);
  ast::RegExpFlags flags;
  if (!terminated) {
    error_at(DeferredErrorKind::UnterminatedRegExp, Span(slash.start, pattern_end));
  } else {
    ++p;  // the closing slash
    // Takes the whole run of ASCII identifier characters, so an unknown letter is reported as a
    // flag and does not become a token of its own.
    while (p < end_ && *p < 0x80 && !scan::IdentifierStop::kTable[*p]) {
      uint8_t bit = 0;
      switch (*p) {
        case 'd':
          bit = ast::RegExpFlags::kD;
          break;
        case 'g':
          bit = ast::RegExpFlags::kG;
          break;
        case 'i':
          bit = ast::RegExpFlags::kI;
          break;
        case 'm':
          bit = ast::RegExpFlags::kM;
          break;
        case 's':
          bit = ast::RegExpFlags::kS;
          break;
        case 'u':
          bit = ast::RegExpFlags::kU;
          break;
        case 'v':
          bit = ast::RegExpFlags::kV;
          break;
        case 'y':
          bit = ast::RegExpFlags::kY;
          break;
        default:
          break;
      }
      const Span one(offset(p), offset(p) + 1);
      if (bit == 0) {
        push_error(DeferredParseError::with_char(DeferredErrorKind::RegExpUnexpectedFlag, *p, one));
      } else if (flags.contains(bit)) {
        push_error(DeferredParseError::with_char(DeferredErrorKind::RegExpDuplicateFlag, *p, one));
      } else {
        // Only a known flag seen for the first time sets its bit: `/a/gg` reports the second `g`
        // and keeps one.
        flags.bits |= bit;
      }
      ++p;
    }
  }
  cur_ = p;
  token_.start = slash.start;
  token_.is_on_new_line = slash.is_on_new_line;
  const Token token = finish_token(TokenKind::RegExp);
  return {token, pattern_end, flags, terminated};
}

Token Lexer::read_jsx_child() {
  trivia_.clear_annotation_range_ends();
  // White space is not skipped, because between JSX tags it belongs to the text.
  token_.start = offset(cur_);
  if (cur_ == end_) return finish_token(TokenKind::Eof);
  if (*cur_ == '<') {
    ++cur_;
    return finish_token(TokenKind::LAngle);
  }
  if (*cur_ == '{') {
    ++cur_;
    return finish_token(TokenKind::LCurly);
  }
  const uint8_t* p = scan::find<scan::AnyOf<'<', '>', '{', '}'>>(cur_, end_);
  if (p == end_) {
    // Text running to the end of the file is no JSX text: the element is
    // unterminated, and the grammar reports that at the end.
    cur_ = end_;
    return finish_token(TokenKind::Eof);
  }
  if (*p == '<' || *p == '{') {
    cur_ = p;
    return finish_token(TokenKind::JSXText);
  }
  // Names the HTML entity that can stand for the raw character, as in `&gt;`.
  const std::string_view entity = *p == '>' ? "gt" : "rbrace";
  push_error(DeferredParseError::with_texts(DeferredErrorKind::UnexpectedJsxCharacter,
                                            Span::empty_at(offset(p)), entity)
                 .and_value(*p));
  // Puts the cursor at the end, so Eof is all that follows this error.
  cur_ = end_;
  return finish_token(TokenKind::Eof);
}

// Extends a name over hyphens: `data` followed by `-id` becomes one Ident of 7 bytes. Without a
// hyphen directly after it, the token is returned as it was, keyword kinds included.
Token Lexer::rescan_jsx_identifier(Token current) {
  const uint8_t* p = at_offset(current.end);
  if (p == end_ || *p != '-') return current;
  for (;;) {
    p = scan::find_scalar<JsxNameStop>(p, end_);
    if (p == end_ || *p < 0x80) break;
    size_t length;
    const char32_t c = peek_char(p, &length);
    if (!is_identifier_part(c)) break;
    p += length;
  }
  cur_ = p;
  token_.start = current.start;
  token_.is_on_new_line = current.is_on_new_line;
  return finish_token(TokenKind::Ident);
}

// Escaped templates are left out here because `template_cooked` looks their text up in a table of
// its own.
std::string_view Lexer::token_value_text(const Token& token) const {
  if (token.escaped && !is_template_kind(token.kind)) {
    auto it = escaped_texts_.find(token.start);
    NUV_CHECK(it != escaped_texts_.end(), kUnwrapNone);
    return it->second;
  }
  switch (token.kind) {
    case TokenKind::Str:
      // Leaves out both quotes: `"ab"` from 5 to 9 gives two bytes from 6.
      return source_.substr(token.start + 1, token.end - token.start - 2);
    case TokenKind::PrivateIdentifier:
      return source_.substr(token.start + 1, token.end - token.start - 1);
    default:
      return token_source_text(token);
  }
}

// Drops the opening backtick or `}`, and at the end one byte for a backtick or two for `${`.
std::string_view Lexer::template_raw(const Token& token) const {
  const uint32_t start = token.start + 1;
  uint32_t end = token.end;
  switch (token.kind) {
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateTail:
      end -= 1;
      break;
    case TokenKind::TemplateHead:
    case TokenKind::TemplateMiddle:
      end -= 2;
      break;
    default:
      break;
  }
  // The offsets are unsigned, so a token too short for its delimiters would otherwise wrap to a
  // huge length.
  if (end < start) return {};
  return source_.substr(start, end - start);
}

std::optional<std::string_view> Lexer::template_cooked(const Token& token) const {
  // Without escapes the raw slice serves as the cooked text and no table entry is needed.
  if (!token.escaped) return template_raw(token);
  auto it = template_texts_.find(token.start);
  NUV_CHECK(it != template_texts_.end(), kUnwrapNone);
  return it->second;
}

}  // namespace nuv::parser
