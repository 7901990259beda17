// Comments and irregular white space, the trivia the grammar never sees.
//
// The lexer hands every comment it reads to the builder, which classifies
// it, keeps it once in source order (re-lexing after a rewind finds it
// already recorded) and decides, when the next token arrives, whether it
// leads that token or trails the previous one. The comment list becomes
// `Program::comments`; the printer, the pragma scans and the compiler's
// suppression scan read it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_parser/lexer/token_kind.h"
#include "nuv_span/span/span.h"

namespace nuv::parser {

using ast::Comment;
using ast::CommentAnnotation;
using ast::CommentKind;
using ast::CommentPosition;

// The annotation of a comment from its content (the text between the
// delimiters, see `comment_content`).
CommentAnnotation classify_comment_annotation(std::string_view content, CommentKind kind);

// The content of a comment: its text without the delimiters.
std::string_view comment_content(const Comment& comment, std::string_view source);

// True when `text` contains "@flow".
bool contains_flow_pragma(std::string_view text);

// Annotations that belong to what follows them: a comment carrying one never
// trails the previous token.
constexpr bool is_anchored_annotation(CommentAnnotation a) {
  switch (a) {
    case CommentAnnotation::Legal:
    case CommentAnnotation::JsdocLegal:
    case CommentAnnotation::PureAttached:
    case CommentAnnotation::Pure:
    case CommentAnnotation::NoSideEffectsAttached:
    case CommentAnnotation::NoSideEffects:
    case CommentAnnotation::Key:
      return true;
    default:
      return false;
  }
}

// Indices [first, end) into the comment list; end 0 means none.
struct CommentRange {
  uint32_t first = 0;
  uint32_t end = 0;

  bool is_empty() const { return end == 0; }
  friend bool operator==(CommentRange, CommentRange) = default;
};

class TriviaBuilder {
 public:
  explicit TriviaBuilder(Allocator& allocator) : comments_(allocator) {}

  // The span and kind of the last token produced.
  struct PreviousToken {
    uint32_t start = 0;
    uint32_t end = 0;
    TokenKind kind = TokenKind::Undetermined;  // no token yet
  };

  // What a lexer checkpoint keeps of the builder. Comments are never
  // removed by a rewind; only the state that steers the next attachment is.
  struct Checkpoint {
    PreviousToken previous;
    CommentRange pure;
    CommentRange no_side_effects;
    bool saw_newline;
    bool newline_before_next;
  };

  // Records a comment the lexer has just read (once: a comment whose start
  // is already recorded is only looked up).
  void add_comment(Span span, CommentKind kind, std::string_view source);
  // A line terminator outside comments.
  void on_line_break() {
    if (attached_ != comments_.len()) [[unlikely]] {
      line_break_after_comments();
    }
    saw_newline_ = true;
    newline_before_next_ = true;
  }
  // A token was produced: attach the pending comments, remember the token.
  void on_token(uint32_t start, uint32_t end, TokenKind kind) {
    if (attached_ != comments_.len()) [[unlikely]] {
      attach_pending_comments(start, kind);
    }
    previous_ = {start, end, kind};
    saw_newline_ = false;
    newline_before_next_ = false;
  }
  // Called as the next token is read: the annotation ranges describe only
  // the comments in front of the current token.
  void clear_annotation_range_ends() {
    pure_.end = 0;
    no_side_effects_.end = 0;
  }

  // The grammar accepts the annotations in front of a call or `new` (pure)
  // or of a function (no side effects).
  void claim_pure_comments(uint32_t first, uint32_t end);
  void claim_no_side_effects_comments(uint32_t first, uint32_t end);

  CommentRange pure_range() const { return pure_; }
  CommentRange no_side_effects_range() const { return no_side_effects_; }
  const ArenaVec<Comment>& comments() const { return comments_; }
  ArenaVec<Comment> take_comments() {
    ArenaVec<Comment> out = comments_;
    comments_ = ArenaVec<Comment>(*comments_.allocator());
    attached_ = 0;
    return out;
  }
  // Index of the first comment not yet attached to a token.
  uint32_t attached() const { return attached_; }
  const PreviousToken& previous_token() const { return previous_; }

  // Irregular white space, each span once in source order.
  void record_irregular_whitespace(Span span) {
    if (!irregular_whitespaces_.empty() && irregular_whitespaces_.back().start >= span.start)
      return;
    irregular_whitespaces_.push_back(span);
  }
  const std::vector<Span>& irregular_whitespaces() const { return irregular_whitespaces_; }
  std::vector<Span> take_irregular_whitespaces() {
    irregular_whitespaces_.shrink_to_fit();
    return std::move(irregular_whitespaces_);
  }

  Checkpoint checkpoint() const {
    return {previous_, pure_, no_side_effects_, saw_newline_, newline_before_next_};
  }
  void rewind(const Checkpoint& cp) {
    previous_ = cp.previous;
    pure_ = cp.pure;
    no_side_effects_ = cp.no_side_effects;
    saw_newline_ = cp.saw_newline;
    newline_before_next_ = cp.newline_before_next;
  }

 private:
  void attach_pending_comments(uint32_t token_start, TokenKind token_kind);
  void line_break_after_comments();
  // Every pending comment trails the previous token.
  void attach_pending_trailing();
  void note_annotation(CommentAnnotation annotation, uint32_t index);

  ArenaVec<Comment> comments_;
  std::vector<Span> irregular_whitespaces_;
  PreviousToken previous_;
  uint32_t attached_ = 0;
  CommentRange pure_;
  CommentRange no_side_effects_;
  // The start of the source counts as a line break: a comment before the
  // first token has no previous token to trail. (The first token itself is
  // marked as on a new line for the same reason.)
  bool saw_newline_ = true;
  bool newline_before_next_ = false;
};

}  // namespace nuv::parser
