/*
 * Classifies comments by their content and decides which token each one belongs to. A comment is
 * appended to a list sorted by start offset and stays pending, at or after index `attached_`,
 * until a line end or the next token settles it as trailing the previous token or leading the new
 * one. Line breaks must be reported in source order with comments and tokens, because the two
 * newline flags steer that choice. Pure and no-side-effects comments are also noted in index
 * ranges, which the grammar can later hand back to claim them. After a rewind the list is kept, so
 * a comment that is read again is looked up instead of added.
 */
#include "nuv_parser/lexer/trivia_builder.h"

#include <algorithm>
#include <array>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_ecmascript/white_space/white_space.h"

namespace nuv::parser {
namespace {

bool is_block(CommentKind kind) {
  return kind == CommentKind::SingleLineBlock || kind == CommentKind::MultiLineBlock;
}

// The white space skipped before the first word of a comment.
bool is_ascii_comment_space(uint8_t b) {
  return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ';
}

std::string_view trim_unicode_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    if (!is_unicode_white_space(utf8::decode(text, &next))) break;
    pos = next;
  }
  text.remove_prefix(pos);
  // From the back: step to each character's lead byte.
  while (!text.empty()) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so the scan backs over them to the lead
    // byte. For U+00A0, stored as C2 A0, it steps back once and both bytes are removed together.
    size_t lead = text.size() - 1;
    while (lead > 0 && (uint8_t(text[lead]) & 0xC0) == 0x80) --lead;
    size_t at = lead;
    if (!is_unicode_white_space(utf8::decode(text, &at))) break;
    text.remove_suffix(text.size() - lead);
  }
  return text;
}

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

bool has_legal_marker(std::string_view content) {
  // "@license", the shorter marker, has eight bytes, so shorter content is turned away without a
  // search.
  return content.size() >= 8 && (contains(content, "@license") || contains(content, "@preserve"));
}

// "<prefix>" followed by the end of the content or by comment white space.
bool is_word_then_end(std::string_view r, std::string_view prefix) {
  if (!r.starts_with(prefix)) return false;
  return r.size() == prefix.size() || is_ascii_comment_space(uint8_t(r[prefix.size()]));
}

// A bundler magic comment: the word followed by an upper-case letter.
enum class Magic { No, Yes, NotThisWord };
// "webpackChunkName" gives Yes because 'C' follows the word, "webpack: x" gives No, and a bare
// "webpack" gives NotThisWord, as does text that starts otherwise.
Magic magic_word(std::string_view r, std::string_view word) {
  if (!r.starts_with(word) || r.size() == word.size()) return Magic::NotThisWord;
  const uint8_t next = uint8_t(r[word.size()]);
  return next >= 'A' && next <= 'Z' ? Magic::Yes : Magic::No;
}

}  // namespace

// The first match wins, so the order of the tests is part of the result: "@vite-ignore @license"
// is Vite, because the search for a legal marker anywhere in the text comes last.
CommentAnnotation classify_comment_annotation(std::string_view c, CommentKind kind) {
  if (c.empty()) return CommentAnnotation::None;
  if (c[0] == '!') return CommentAnnotation::Legal;
  if (is_block(kind) && c[0] == '*') {
    if (std::all_of(c.begin(), c.end(), [](char ch) { return ch == '*'; })) {
      return CommentAnnotation::None;
    }
    return has_legal_marker(c) ? CommentAnnotation::JsdocLegal : CommentAnnotation::Jsdoc;
  }

  // Unicode white space counts too: the printer writes a comment's line
  // separators as LF and drops the white space that starts each of its
  // lines, and the comment must read the same afterwards.
  size_t i = 0;
  while (i < c.size()) {
    size_t next = i;
    if (!is_unicode_white_space(utf8::decode(c, &next))) break;
    i = next;
  }
  if (i == c.size()) return CommentAnnotation::None;
  std::string_view r = c.substr(i);

  if (r.starts_with("@__KEY__") || r.starts_with("#__KEY__") || uint8_t(r[0]) >= 0x80) {
    const std::string_view trimmed = trim_unicode_white_space(c);
    // The key mark must be the whole content apart from white space around it. "@__KEY__ x" is not
    // Key and goes on to the tests below.
    if (trimmed == "@__KEY__" || trimmed == "#__KEY__") return CommentAnnotation::Key;
  }

  // The word after "@" or "#", when the first byte is one of them.
  std::string_view marked;
  bool has_mark = false;
  if (r.starts_with("v8 ignore") || r.starts_with("c8 ignore") || r.starts_with("node:coverage") ||
      r.starts_with("istanbul ignore")) {
    // The file form needs a word end: "v8 ignore file" covers the file, while "v8 ignore files"
    // falls back to the plain CoverageIgnore.
    if (is_word_then_end(r, "v8 ignore file") || is_word_then_end(r, "istanbul ignore file")) {
      return CommentAnnotation::CoverageIgnoreFile;
    }
    return CommentAnnotation::CoverageIgnore;
  }
  const Magic turbopack = magic_word(r, "turbopack");
  const Magic webpack = magic_word(r, "webpack");
  if (turbopack == Magic::Yes) return CommentAnnotation::Turbopack;
  if (webpack == Magic::Yes) return CommentAnnotation::Webpack;
  if (turbopack == Magic::NotThisWord && webpack == Magic::NotThisWord) {
    if (r[0] == '@') {
      if (r.size() == 1) return CommentAnnotation::None;
      if (r.starts_with("@vite")) return CommentAnnotation::Vite;
      if (r.starts_with("@license") || r.starts_with("@preserve")) return CommentAnnotation::Legal;
      marked = r.substr(1);
      has_mark = true;
    } else if (r[0] == '#') {
      marked = r.substr(1);
      has_mark = true;
    }
  }
  if (has_mark) {
    // A prefix is enough here, unlike for the key mark, so "#__PURE__ note" still counts as Pure.
    if (marked.starts_with("__PURE__")) return CommentAnnotation::Pure;
    if (marked.starts_with("__NO_SIDE_EFFECTS__")) return CommentAnnotation::NoSideEffects;
  }
  // "@preserve" has nine bytes, so any occurrence has nine left from its "@".
  return has_legal_marker(c) ? CommentAnnotation::Legal : CommentAnnotation::None;
}

std::string_view comment_content(const Comment& comment, std::string_view source) {
  uint32_t start = comment.span.start;
  uint32_t end = comment.span.end;
  switch (comment.kind) {
    case CommentKind::Line:
      start += 2;
      break;
    case CommentKind::SingleLineBlock:
    case CommentKind::MultiLineBlock:
      start += 2;
      end -= 2;
      break;
    case CommentKind::HtmlClose:
      start += 3;
      break;
    case CommentKind::HtmlOpen:
      start += 4;
      break;
  }
  return source.substr(start, end - start);
}

bool contains_flow_pragma(std::string_view text) { return contains(text, "@flow"); }

// Keeps one range per annotation, from the first such comment to the latest. Pure comments at
// indices 3 and 5 give [3, 6), and the comment at 4 may be of another sort, so the claim methods
// test each entry again.
void TriviaBuilder::note_annotation(CommentAnnotation annotation, uint32_t index) {
  CommentRange* range = annotation == CommentAnnotation::Pure            ? &pure_
                        : annotation == CommentAnnotation::NoSideEffects ? &no_side_effects_
                                                                         : nullptr;
  if (!range) return;
  // An end of 0 means no range, and index + 1 would wrap to 0 for the largest index.
  NUV_CHECK(index != UINT32_MAX, "comment index overflow");
  // Clearing a range resets just its end, so `first` may be stale and is set anew whenever the end
  // is 0.
  if (range->end == 0) range->first = index;
  range->end = index + 1;
}

void TriviaBuilder::add_comment(Span span, CommentKind kind, std::string_view source) {
  Comment comment;
  comment.span = span;
  comment.kind = kind;
  comment.position = CommentPosition::Trailing;
  comment.annotation = classify_comment_annotation(
      comment_content(Comment{span, 0, kind, CommentPosition::Trailing, 0, {}}, source), kind);

  // The index the new comment will get; the calls to note_annotation below use it before the push.
  const uint32_t count = comments_.len();
  // The list is sorted by start, so a start at or before the last one means this stretch was read
  // before. The same order makes the binary search valid.
  if (count != 0 && span.start <= comments_.back().span.start) {
    // Re-lexing after a rewind: the comment is recorded already. Only the
    // annotation range in front of the current token is rebuilt. A claim
    // made by the abandoned parse is dropped: the parse that follows claims
    // the annotation again if its grammar takes it.
    Comment* it =
        std::lower_bound(comments_.begin(), comments_.end(), span.start,
                         [](const Comment& c, uint32_t start) { return c.span.start < start; });
    if (it != comments_.end() && it->span == span) {
      if (it->annotation == CommentAnnotation::PureAttached) {
        it->annotation = CommentAnnotation::Pure;
      } else if (it->annotation == CommentAnnotation::NoSideEffectsAttached) {
        it->annotation = CommentAnnotation::NoSideEffects;
      }
      note_annotation(it->annotation, uint32_t(it - comments_.begin()));
    }
    return;
  }

  // Bit 1 of `newlines` records a line break before the comment, bit 2 one after it.
  if (newline_before_next_) comment.newlines |= 1;
  if (is_block(kind)) {
    // The next comment on this line has no break directly before it. `saw_newline_` stays as it
    // was, since it covers the whole stretch since the previous token.
    newline_before_next_ = false;
    note_annotation(comment.annotation, count);
    comments_.push(comment);
    return;
  }
  // Line-like comments end their line.
  comment.newlines |= 2;
  const TokenKind prev = previous_.kind;
  // Must be worked out before `saw_newline_` is set below. After a colon, an equals sign or an
  // opening parenthesis the comment more likely describes the value to come, so in `x = // why` it
  // stays pending and can lead the next token.
  const bool ends_previous_line = !saw_newline_ && prev != TokenKind::Colon &&
                                  prev != TokenKind::Eq && prev != TokenKind::LParen &&
                                  !is_anchored_annotation(comment.annotation);
  saw_newline_ = true;
  newline_before_next_ = true;
  // No annotation is noted on this path: the two annotations that have ranges are both anchored,
  // and the condition rules those out.
  if (ends_previous_line) {
    comments_.push(comment);
    attach_pending_trailing();
    return;
  }
  note_annotation(comment.annotation, count);
  comments_.push(comment);
}

void TriviaBuilder::attach_pending_trailing() {
  for (uint32_t i = attached_; i < comments_.len(); ++i) {
    comments_[i].position = CommentPosition::Trailing;
    comments_[i].attached_to = previous_.end;
  }
  attached_ = comments_.len();
}

// Runs while comments are pending, so `back()` exists, and before on_line_break sets
// `saw_newline_`, so the flag still tells whether an earlier break separates them from the
// previous token.
void TriviaBuilder::line_break_after_comments() {
  Comment& last = comments_.back();
  last.newlines |= 2;
  if (!saw_newline_ && !is_anchored_annotation(last.annotation)) attach_pending_trailing();
}

namespace {

// Previous-token kinds that can end an expression.
constexpr std::array<bool, kTokenKindCount> kEndsExpression = [] {
  std::array<bool, kTokenKindCount> t{};
  using K = TokenKind;
  for (K k : {K::Ident, K::This, K::Super, K::True, K::False, K::Null, K::Str, K::RegExp,
              K::NoSubstitutionTemplate, K::TemplateTail, K::PrivateIdentifier, K::JSXText,
              K::Minus2, K::Plus2, K::RAngle, K::RBrack, K::RCurly, K::RParen}) {
    t[size_t(k)] = true;
  }
  // The contextual words up to Static can be plain identifiers. Yield, the next kind, is left out.
  for (int k = int(K::Async); k <= int(K::Static); ++k) t[size_t(k)] = true;
  for (int k = int(K::Decimal); k <= int(K::HexBigInt); ++k) t[size_t(k)] = true;
  return t;
}();

// New-token kinds that continue an expression as a binary or assignment
// operator.
constexpr std::array<bool, kTokenKindCount> kOperatorAfter = [] {
  std::array<bool, kTokenKindCount> t{};
  using K = TokenKind;
  for (K k : {K::In,          K::Instanceof,    K::Amp,          K::Amp2,
              K::Amp2Eq,      K::AmpEq,         K::Caret,        K::CaretEq,
              K::Eq,          K::Eq2,           K::Eq3,          K::GtEq,
              K::LAngle,      K::LtEq,          K::Minus,        K::MinusEq,
              K::Neq,         K::Neq2,          K::Percent,      K::PercentEq,
              K::Pipe,        K::Pipe2,         K::Pipe2Eq,      K::PipeEq,
              K::Plus,        K::PlusEq,        K::Question2,    K::Question2Eq,
              K::RAngle,      K::ShiftLeft,     K::ShiftLeftEq,  K::ShiftRight,
              K::ShiftRight3, K::ShiftRight3Eq, K::ShiftRightEq, K::Slash,
              K::SlashEq,     K::Star,          K::Star2,        K::Star2Eq,
              K::StarEq}) {
    t[size_t(k)] = true;
  }
  return t;
}();

}  // namespace

// Settles what line ends left open. With no previous token there is nothing to trail, and at the
// end of the source a comment may trail whatever came last. Otherwise it may trail only between
// the end of an expression and an operator that continues it.
void TriviaBuilder::attach_pending_comments(uint32_t token_start, TokenKind token_kind) {
  const TokenKind prev = previous_.kind;
  bool may_trail;
  if (prev == TokenKind::Undetermined) {
    may_trail = false;
  } else if (token_kind == TokenKind::Eof) {
    may_trail = true;
  } else {
    may_trail = kEndsExpression[uint8_t(prev)] && kOperatorAfter[uint8_t(token_kind)];
  }
  // A comment after a line break is not on the previous token's line, even
  // when it follows another comment on its own line (`f();\n/*a*/ /*b*/`):
  // taken as trailing, it would be dropped from the output.
  bool after_line_break = false;
  for (uint32_t i = attached_; i < comments_.len(); ++i) {
    Comment& c = comments_[i];
    // Once set, this stays set for the rest of the loop, so one break moves all later pending
    // comments to the new token.
    after_line_break = after_line_break || (c.newlines & 1) != 0;
    if (may_trail && !after_line_break && !is_anchored_annotation(c.annotation)) {
      c.position = CommentPosition::Trailing;
      c.attached_to = previous_.end;
    } else {
      c.position = CommentPosition::Leading;
      c.attached_to = token_start;
    }
  }
  attached_ = comments_.len();
}

// Only entries still marked Pure change, so claiming a range twice does no harm, and an empty
// range with end 0 runs no iteration.
void TriviaBuilder::claim_pure_comments(uint32_t first, uint32_t end) {
  end = std::min(end, comments_.len());
  for (uint32_t i = first; i < end; ++i) {
    if (comments_[i].annotation == CommentAnnotation::Pure) {
      comments_[i].annotation = CommentAnnotation::PureAttached;
    }
  }
}

// Works as the pure claim does. The mark it sets is undone in add_comment when the comment is read
// again after a rewind.
void TriviaBuilder::claim_no_side_effects_comments(uint32_t first, uint32_t end) {
  end = std::min(end, comments_.len());
  for (uint32_t i = first; i < end; ++i) {
    if (comments_[i].annotation == CommentAnnotation::NoSideEffects) {
      comments_[i].annotation = CommentAnnotation::NoSideEffectsAttached;
    }
  }
}

}  // namespace nuv::parser
