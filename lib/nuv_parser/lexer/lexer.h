// The lexer: source text to tokens, one at a time, on the grammar's demand.
//
// Reading a token is one table dispatch on its first byte (byte_handlers.cpp
// holds the 256-entry table); the handlers scan identifiers, strings,
// comments and white space in blocks (nuv_allocator/text/byte_scan.h).
// Problems are recorded as `DeferredParseError`s in the lexer's own list and
// never stop it; comments and irregular white space go to the trivia
// builder. Decoded texts (of escaped identifiers, strings and template
// chunks) are written into the arena and found again by the token's start
// offset; unescaped texts are views of the source, so the hot path allocates
// nothing.
//
// The grammar re-reads a token under another rule in a few places (a `>`
// in operator position, a `<` that opens type arguments, a template after
// `}`, a regular expression after `/`, JSX text and attribute strings) and
// speculates with checkpoints; both are offered here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/string_builder/string_builder.h"
#include "nuv_ast/generated/plain_enums.h"
#include "nuv_parser/error_handler/deferred_parse_error.h"
#include "nuv_parser/lexer/token.h"
#include "nuv_parser/lexer/token_kind.h"
#include "nuv_parser/lexer/trivia_builder.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_span/span/span.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::parser {

// Sources this long or longer are refused before lexing: offsets are 32-bit.
inline constexpr size_t kMaxSourceLength = 0xFFFFFF00u;

// A saved lexer position. The token under construction is empty between
// tokens, so the cursor, the error-list state and the trivia state that
// steers comment attachment are all there is to save.
struct LexerCheckpoint {
  uint32_t position = 0;
  // Records of the lexer's list at the time: their count, or (for the
  // arrow-function trial parse) a copy of the whole list.
  uint32_t error_count = 0;
  bool has_error_copy = false;
  DeferredErrorList error_copy;
  uint32_t module_only_count = 0;
  bool is_on_new_line = false;  // the first token of the source is
  TriviaBuilder::Checkpoint trivia{};
};

// The result of re-reading `/` or `/=` as a regular-expression literal.
struct RegExpToken {
  Token token;           // kind RegExp, from the first `/` to the end of the flags
  uint32_t pattern_end;  // offset of the closing `/` (the end of the scan if unterminated)
  ast::RegExpFlags flags;
  bool terminated;  // false after UnterminatedRegExp
};

class Lexer {
 public:
  // The source must be shorter than kMaxSourceLength (the parser entry
  // guards this); a longer one is an internal error.
  Lexer(Allocator& allocator, std::string_view source, SourceType source_type);
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // At offset 0 only: a `#!` line is not a token. Moves past it (up to, not
  // including, the first LF, CR, U+2028 or U+2029) and returns its span.
  std::optional<Span> read_hashbang();

  // The next token, skipping trivia.
  Token read_token();
  // The token after the current one; nothing observable changes.
  Token peek_token();

  // Checkpoints. The copy form keeps the whole error list (the
  // arrow-function trial parse needs it); the plain form only its length.
  LexerCheckpoint checkpoint() const;
  LexerCheckpoint checkpoint_with_error_copy() const;
  // Restores a checkpoint. Records pushed since are dropped. A record that
  // was taken out with `take_last_error` since the checkpoint must be
  // handed back with `give_back_error` first, or it would be lost.
  void rewind(const LexerCheckpoint& checkpoint);

  // Re-reads `current` (RAngle) in operator position: the longest of
  // `>>>=`, `>>>`, `>>=`, `>>`, `>=`, else the `>` itself.
  Token rescan_right_angle(Token current);
  // Splits `<=`, `<<` or `<<=` so that the current token is a lone `<`.
  // False (nothing changed) for any other kind.
  bool rescan_left_angle(Token& current);
  // Re-reads from the `}` of a template substitution: TemplateMiddle or
  // TemplateTail (or Undetermined when unterminated).
  Token rescan_template_continuation(Token rcurly);
  // Re-reads `/` or `/=` as a regular-expression literal; RegExpUnexpectedFlag,
  // RegExpDuplicateFlag and UnterminatedRegExp go to the lexer's list.
  RegExpToken rescan_regexp(Token slash);
  // JSX children: `<`, `{`, a JSXText run up to `<` or `{`, or Eof (at the
  // end, or after UnexpectedJsxCharacter for a raw `>` or `}`).
  Token read_jsx_child();
  // The token after `=` of a JSX attribute: a quote starts a JSX string
  // (no escapes, line breaks allowed); anything else reads as usual.
  Token read_jsx_attribute_value();
  // A JSX name continues through `-`: when a `-` follows `current` directly,
  // the token grows over letters, digits, `$`, `_`, `-` and identifier
  // characters and becomes an Ident whose text is its source slice.
  Token rescan_jsx_identifier(Token current);

  // The value text of a token: the decoded text when escaped; else the
  // source slice, without the quotes for Str and without `#` for
  // PrivateIdentifier.
  std::string_view token_value_text(const Token& token) const;
  // The token's source slice.
  std::string_view token_source_text(const Token& token) const {
    return source_.substr(token.start, token.end - token.start);
  }
  // A template chunk (NoSubstitutionTemplate, TemplateHead, TemplateMiddle,
  // TemplateTail): its raw text between the delimiters, and its cooked
  // value, absent when the chunk holds an invalid escape.
  std::string_view template_raw(const Token& token) const;
  std::optional<std::string_view> template_cooked(const Token& token) const;

  // Errors.
  const DeferredErrorList& errors() const { return errors_; }
  DeferredErrorList& errors() { return errors_; }
  const DeferredErrorList& module_only_errors() const { return module_only_errors_; }
  DeferredErrorList& module_only_errors() { return module_only_errors_; }
  // Removes the last record (the unexpected-token rule makes it the fatal
  // error); the list must not be empty.
  DeferredParseError take_last_error();
  // Puts a record taken with `take_last_error` back at the end.
  void give_back_error(DeferredParseError error) { errors_.push_back(std::move(error)); }

  // A fatal parse error ends the token stream.
  void move_to_end() { cur_ = end_; }
  bool at_end() const { return cur_ == end_; }
  uint32_t position() const { return offset(cur_); }

  TriviaBuilder& trivia() { return trivia_; }
  const TriviaBuilder& trivia() const { return trivia_; }
  std::string_view source() const { return source_; }
  SourceType source_type() const { return source_type_; }
  Allocator& allocator() const { return *allocator_; }

 private:
  using Handler = TokenKind (*)(Lexer&);
  static constexpr std::array<Handler, 256> build_handler_table();
  static const std::array<Handler, 256> kHandlers;

  uint32_t offset(const uint8_t* p) const { return uint32_t(p - begin_); }
  const uint8_t* at_offset(uint32_t off) const { return begin_ + off; }
  uint32_t token_start() const { return token_.start; }
  void push_error(DeferredParseError error) { errors_.push_back(std::move(error)); }
  void error_at(DeferredErrorKind kind, Span span) {
    push_error(DeferredParseError::at(kind, span));
  }
  // InvalidCharacter for the character at `p` (an empty span there), or
  // UnexpectedEnd at the end of the source when `p` is the end.
  void invalid_character_or_end_at(const uint8_t* p);
  // The character at `p` (p < end) and its length; U+FFFD for a broken
  // sequence.
  char32_t peek_char(const uint8_t* p, size_t* length) const;
  Token finish_token(TokenKind kind);
  template <bool kJsxAttribute>
  Token read_token_loop();

  // Byte handlers (byte_handlers.cpp).
  static TokenKind handle_invalid_byte(Lexer&);
  static TokenKind handle_space(Lexer&);
  static TokenKind handle_line_break(Lexer&);
  static TokenKind handle_irregular_space(Lexer&);
  static TokenKind handle_bang(Lexer&);
  static TokenKind handle_double_quote(Lexer&);
  static TokenKind handle_single_quote(Lexer&);
  static TokenKind handle_hash(Lexer&);
  static TokenKind handle_identifier(Lexer&);
  static TokenKind handle_keyword_letter(Lexer&);
  static TokenKind handle_percent(Lexer&);
  static TokenKind handle_amp(Lexer&);
  static TokenKind handle_star(Lexer&);
  static TokenKind handle_plus(Lexer&);
  static TokenKind handle_minus(Lexer&);
  static TokenKind handle_less(Lexer&);
  static TokenKind handle_eq(Lexer&);
  static TokenKind handle_question(Lexer&);
  static TokenKind handle_caret(Lexer&);
  static TokenKind handle_pipe(Lexer&);
  static TokenKind handle_single_punctuator(Lexer&);
  static TokenKind handle_dot(Lexer&);
  static TokenKind handle_slash(Lexer&);
  static TokenKind handle_zero(Lexer&);
  static TokenKind handle_digit(Lexer&);
  static TokenKind handle_backslash(Lexer&);
  static TokenKind handle_backquote(Lexer&);
  static TokenKind handle_unicode(Lexer&);
  static TokenKind handle_broken_utf8(Lexer&);

  // Line breaks and white space (comment.cpp).
  void line_break_seen() { trivia_.on_line_break(); }
  TokenKind handle_line_separator(const uint8_t* after);
  void record_irregular_whitespace(const uint8_t* after);
  TokenKind report_binary_file();
  TokenKind report_invalid_character(char32_t c, const uint8_t* after);
  // Comments (comment.cpp). `body` is the first byte after the opener.
  void read_line_comment(CommentKind kind, const uint8_t* body);
  TokenKind read_block_comment(const uint8_t* body);
  TokenKind read_multi_line_comment(const uint8_t* after_line_break);
  void add_comment(uint32_t start, uint32_t end, CommentKind kind) {
    trivia_.add_comment(Span(start, end), kind, source_);
  }

  // Identifiers (identifier.cpp). `tail` is where the ASCII scan stopped;
  // `name_start` the first byte of the name (after `#` for private names).
  std::string_view identifier_tail_slow(const uint8_t* name_start, const uint8_t* tail);
  const uint8_t* skip_identifier_parts(const uint8_t* p) const;
  void identifier_escapes(StringBuilder& text, bool first_is_start);
  TokenKind read_escaped_identifier_start();
  TokenKind read_private_name_slow();
  void store_identifier_text(StringBuilder& text);

  // Strings, escapes and templates (string.cpp).
  template <uint8_t kQuote>
  TokenKind read_string();
  template <uint8_t kQuote>
  TokenKind read_string_escaped(const uint8_t* body, const uint8_t* backslash);
  // One escape after a backslash (the cursor is past it and not at the
  // end); clears `valid` for an invalid escape.
  void read_escape(StringBuilder& text, bool in_template, bool& valid);
  std::optional<uint32_t> read_hex4();
  void push_code_point(StringBuilder& text, char32_t c);
  void push_lone_surrogate(StringBuilder& text, uint32_t unit);
  TokenKind read_jsx_string(uint8_t quote);
  TokenKind read_template_chunk(TokenKind substitution, TokenKind tail);
  TokenKind read_template_chunk_cooked(StringBuilder& text, TokenKind substitution, TokenKind tail);
  TokenKind unterminated_string();

  // Numbers (number.cpp).
  void read_decimal_digits();
  void read_exponent_digits();
  TokenKind read_fraction_and_exponent();
  TokenKind read_exponent(TokenKind* kind);
  TokenKind check_after_number(TokenKind kind);
  TokenKind read_radix_literal(int radix, TokenKind kind, TokenKind bigint_kind);

  Allocator* allocator_;
  std::string_view source_;
  const uint8_t* begin_;
  const uint8_t* end_;
  const uint8_t* cur_;
  SourceType source_type_;
  Token token_;  // under construction
  DeferredErrorList errors_;
  DeferredErrorList module_only_errors_;
  TriviaBuilder trivia_;
  // Decoded texts by token start: escaped identifiers, private names and
  // strings; template chunks that needed cooking (absent: an invalid escape).
  FastHashMap<uint32_t, std::string_view> escaped_texts_;
  FastHashMap<uint32_t, std::optional<std::string_view>> template_texts_;
};

}  // namespace nuv::parser
