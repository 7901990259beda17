// Comments in the output: which are kept, where they are printed, how they
// are spaced and re-indented, legal comments, and the pure /
// no-side-effects markers in front of calls and functions.
#include <algorithm>
#include <cstdint>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/byte_scan.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_codegen/gen/gen.h"
#include "nuv_codegen/printer/printer.h"
#include "nuv_ecmascript/white_space/white_space.h"

namespace nuv::codegen {

using ast::Comment;
using ast::CommentAnnotation;
using ast::CommentKind;
using ast::CommentPosition;

namespace {

// Bits of `Comment::newlines`. A comment on a line of its own has both set, which gives 3.
constexpr uint8_t kNewlineBefore = 1;
constexpr uint8_t kNewlineAfter = 2;

bool is_block(const Comment& c) {
  return c.kind == CommentKind::SingleLineBlock || c.kind == CommentKind::MultiLineBlock;
}

bool is_legal(const Comment& c) {
  return c.annotation == CommentAnnotation::Legal || c.annotation == CommentAnnotation::JsdocLegal;
}

// These comments may outlive the token they are attached to: `print_statement_comments_slow` still
// prints them once printing has moved past their position.
bool is_statement_comment(const Comment& c) {
  return is_legal(c) || c.annotation == CommentAnnotation::CoverageIgnoreFile;
}

std::string_view comment_text(const Printer& p, const Comment& c) {
  // Off the text or off a character boundary is a broken tree.
  return c.span.source_text(p.source_text);
}

// Unicode White_Space at the start of a line.
size_t leading_white_space(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    const uint8_t b = uint8_t(line[i]);
    if (b == '\t' || b == '\n' || b == 0x0B || b == 0x0C || b == '\r' || b == ' ') {
      ++i;
      continue;
    }
    if (b < 0x80) break;
    size_t next = i;
    // `decode` moves `next` past the character, and `i` follows only if that was white space, so
    // the result never splits a character.
    if (!is_unicode_white_space(utf8::decode(line, &next))) break;
    i = next;
  }
  return i;
}

// Calls `fn` for each line of `text`, terminators excluded. LF, CR LF, CR,
// U+2028 and U+2029 end lines; a final terminator yields no empty line.
template <typename F>
void for_each_line(std::string_view text, F&& fn) {
  const auto* const begin = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = begin + text.size();
  const uint8_t* start = begin;
  const uint8_t* p = begin;
  while ((p = scan::find<scan::JsLineTerminatorLead>(p, end)) != end) {
    // The search stops at a lead byte, and 0xE2 also begins characters such as U+2026. For those
    // the length is 0 and the scan moves on by one byte without ending the line. For "a\r\nb" the
    // length at offset 1 is 2, so the next line starts at offset 3.
    const size_t term = scan::js_line_terminator_length(p, end);
    if (term == 0) {
      ++p;
      continue;
    }
    fn(text.substr(size_t(start - begin), size_t(p - start)));
    p += term;
    start = p;
  }
  if (start < end) fn(text.substr(size_t(start - begin)));
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Whether `line` is the last line of the block comment `text`. Testing for
// a trailing "*/" is not enough: the first line of "/*/" ends with one.
bool is_last_line(std::string_view line, std::string_view text) {
  return line.data() + line.size() == text.data() + text.size();
}

// Keeps the list sorted and free of duplicates. The binary searches and the early stop in
// `has_pending_statement_comments` depend on that order.
void insert_statement_position(Printer& p, uint32_t position) {
  auto& list = p.statement_comment_positions;
  auto it = std::lower_bound(list.begin(), list.end(), position);
  if (it == list.end() || *it != position) list.insert(it, position);
}

}  // namespace

// Files each kept comment under the position of the token it is attached to, in program order.
// Markers for calls and functions go to a map of their own, since they are printed when a node
// asks for its marker and not when its position is reached.
void distribute_comments(Printer& p, const ArenaVec<Comment>& comments) {
  const CommentOptions& opts = p.options.comments;
  const bool legal_inline = opts.legal_comments.kind == LegalComment::Kind::Inline;
  p.comments.reserve(comments.size());
  for (const Comment& c : comments) {
    if (c.position == CommentPosition::Trailing) continue;
    if (c.annotation == CommentAnnotation::PureAttached ||
        c.annotation == CommentAnnotation::NoSideEffectsAttached) {
      // One marker is held per position; a later one at the same position replaces it.
      if (opts.annotation) p.annotation_comments[c.attached_to] = c;
      continue;
    }
    bool keep;
    switch (c.annotation) {
      case CommentAnnotation::Legal:
        keep = legal_inline;
        break;
      case CommentAnnotation::JsdocLegal:
        // Belongs to both groups, so either option is enough to keep it in place.
        keep = legal_inline || opts.jsdoc;
        break;
      case CommentAnnotation::Jsdoc:
        keep = opts.jsdoc;
        break;
      case CommentAnnotation::None:
        keep = opts.normal;
        break;
      default:
        // Every other annotation follows the one `annotation` option. Noting whether a key comment
        // exists lets `print_key_comments` return early for programs without one.
        keep = opts.annotation;
        if (keep && c.annotation == CommentAnnotation::Key) p.has_key_comments = true;
        break;
    }
    if (!keep) continue;
    if (is_statement_comment(c)) insert_statement_position(p, c.attached_to);
    p.comments[c.attached_to].push_back(c);
  }
  if (p.comments.empty()) return;
  uint32_t last = 0;
  for (const auto& entry : p.comments) last = std::max(last, entry.first);
  // One bit for each source position up to the last commented one. Position 130 needs three words
  // and sets bit 2 of word 2 (130 >> 6 is 2, 130 & 63 is 2). Printing a comment does not clear its
  // bit, so a set bit means only that a comment may be there, and the map must still be asked.
  p.comment_position_bits.assign(size_t(last >> 6) + 1, 0);
  for (const auto& entry : p.comments) {
    p.comment_position_bits[entry.first >> 6] |= uint64_t(1) << (entry.first & 63);
  }
}

// Writes the comment's text alone. Spacing, the indentation of the first line and any line break
// after the comment are the caller's work.
void print_comment(Printer& p, const Comment& c) {
  const std::string_view text = comment_text(p, c);
  // Right after a "/" (a division under `minify`), "/*" would read as "//".
  if (last_byte_or_zero(p) == '/') p.code.push_byte(' ');
  switch (c.kind) {
    case CommentKind::MultiLineBlock: {
      // The closing-script-tag guard needs a "<": one search of the whole
      // text spares one a line.
      const bool has_less_than = text.find('<') != std::string_view::npos;
      // Continuation lines take the current indentation instead of their own.
      for_each_line(text, [&](std::string_view line) {
        if (!starts_with(line, "/*")) print_indent(p);
        const std::string_view rest = line.substr(leading_white_space(line));
        if (has_less_than) {
          print_text_without_script_close(p, rest);
        } else {
          p.code.print_str(rest);
        }
        // Whatever ended the line in the source, LF is written, so CR LF shrinks to one byte. The
        // last line gets none, which leaves the caller free to continue on the same line.
        if (!is_last_line(line, text)) p.code.push_byte('\n');
      });
      return;
    }
    case CommentKind::HtmlClose: {
      // "-->" opens a comment only at the start of a line.
      const std::string_view out = p.code.as_str();
      // Steps back over tabs and spaces to see whether anything but indentation stands on this
      // line. Reaching offset 0 counts as a line start too.
      size_t i = out.size();
      while (i > 0 && (out[i - 1] == '\t' || out[i - 1] == ' ')) --i;
      if (i > 0 && out[i - 1] != '\n') {
        print_str(p, "//");
        // Skips the three characters of "-->", so "--> c" becomes "// c".
        print_text_without_script_close(p, text.substr(3));
        return;
      }
      print_text_without_script_close(p, text);
      return;
    }
    default:
      print_text_without_script_close(p, text);
      return;
  }
}

// Prints a run of comments in three steps: the space or line break before the first, the
// separators between them, and the state left for the next token. That state is either a finished
// line or `print_next_indent_as_space`.
void print_comments(Printer& p, const Comment* first, size_t count) {
  if (count == 0) return;
  const Comment& c1 = first[0];
  // Read before anything is written, since the tests below ask what preceded the whole run.
  const uint8_t last = last_byte_or_zero(p);
  // Comments that start mid-line follow a token on that line. A line break
  // inserted after one of them would make it a trailing comment of that
  // token when the output is read back, and trailing comments are dropped.
  const bool mid_line = !(c1.newlines & kNewlineBefore) && !p.code.is_empty() && last != '\n' &&
                        last != '\t';
  if (c1.newlines & kNewlineBefore) {
    if (p.code.is_empty() || last == '\t') {
      // Already at the start of an indented line.
    } else if (last == '\n') {
      print_indent(p);
    } else {
      p.code.push_byte('\n');
      print_indent(p);
    }
  } else if (p.print_next_indent_as_space) {
    print_soft_space(p);
    // The space owed by an earlier block comment has now been written; left set, the flag would
    // affect the next indentation as well.
    p.print_next_indent_as_space = false;
  } else if (p.code.is_empty() || last == '\n') {
    print_indent(p);
  }
  print_comment(p, c1);
  for (size_t i = 1; i < count; ++i) {
    const Comment& c = first[i];
    // A legal comment starts a line of its own, indented like one that had
    // a line break before it, so that printing the output again changes
    // nothing.
    if ((c.newlines & kNewlineBefore) || (is_legal(c) && !mid_line)) {
      p.code.push_byte('\n');
      print_indent(p);
    } else {
      print_soft_space(p);
    }
    print_comment(p, c);
  }
  const Comment& cn = first[count - 1];
  // A block comment with no line break after it lets the next token stay on its line, one space
  // away. A line comment must end its line, or it would swallow that token.
  if (is_block(cn) && !(cn.newlines & kNewlineAfter)) {
    p.print_next_indent_as_space = true;
  } else {
    p.code.push_byte('\n');
  }
}

void print_comments_at_slow(Printer& p, uint32_t position) {
  auto it = p.comments.find(position);
  if (it == p.comments.end()) return;
  // The list is moved out and its entry erased before printing, so a comment is printed once even
  // if the same position is asked for again.
  const CommentList list = std::move(it->second);
  p.comments.erase(it);
  print_comments(p, list.data(), list.size());
}

void print_leading_comments_slow(Printer& p, uint32_t position) {
  auto it = p.comments.find(position);
  if (it == p.comments.end()) return;
  const CommentList list = std::move(it->second);
  p.comments.erase(it);
  print_comments(p, list.data(), list.size());
  // Unlike `print_comments_at_slow`, this leaves the output ready for a token: a fresh line gets
  // its indentation, and an owed space is written at once.
  if (!p.code.is_empty() && last_byte_or_zero(p) == '\n') {
    print_indent(p);
  } else if (p.print_next_indent_as_space) {
    print_soft_space(p);
    p.print_next_indent_as_space = false;
  }
}

// Prints the legal and coverage comments attached before `position` that are still waiting, for
// example because their own statement was not printed. Comments at `position` itself are left
// alone.
void print_statement_comments_slow(Printer& p, uint32_t position) {
  auto& positions = p.statement_comment_positions;
  const auto end = std::lower_bound(positions.begin(), positions.end(), position);
  if (end == positions.begin()) return;
  CommentList moved;
  for (auto it = positions.begin(); it != end; ++it) {
    auto entry = p.comments.find(*it);
    // The comments here were already taken by another print function, which does not update the
    // position list.
    if (entry == p.comments.end()) continue;
    CommentList& list = entry->second;
    CommentList rest;
    for (const Comment& c : list) {
      if (c.position == CommentPosition::Leading && is_statement_comment(c)) {
        moved.push_back(c);
      } else {
        // Ordinary comments stay filed under their position, in their order.
        rest.push_back(c);
      }
    }
    if (rest.empty()) {
      // No empty list may remain, because `has_pending_statement_comments` takes an entry's
      // presence as a sign that something is waiting.
      p.comments.erase(entry);
    } else {
      list = std::move(rest);
    }
  }
  // Positions handled once are dropped, so the next call starts with the first one not yet passed.
  positions.erase(positions.begin(), end);
  if (moved.empty()) return;
  // Forces a line break after the run, so what follows starts on a new line even if the last
  // comment was a block comment in mid-line.
  moved.back().newlines |= kNewlineAfter;
  print_comments(p, moved.data(), moved.size());
}

bool has_pending_statement_comments(const Printer& p, uint32_t end) {
  if (p.comments.empty()) return false;
  for (uint32_t position : p.statement_comment_positions) {
    // The list is sorted, so no later position can lie before `end`.
    if (position >= end) break;
    if (p.comments.contains(position)) return true;
  }
  return false;
}

namespace {

// For a function or arrow marked `pife`, the two walks below stop and leave its comments filed, to
// be taken when the function itself is printed.
bool keeps_own_parens(ast::Expression e) {
  if (const ast::ArrowFunctionExpression* arrow = e.as_arrow_function_expression()) {
    return arrow->pife;
  }
  if (const ast::Function* function = e.as_function_expression()) return function->pife;
  return false;
}

}  // namespace

void print_expression_annotation_comments(Printer& p, ast::Expression e) {
  while (!p.comments.empty()) {
    if (keeps_own_parens(e)) return;
    auto it = may_have_comments_at(p, e.span().start) ? p.comments.find(e.span().start)
                                                      : p.comments.end();
    if (it != p.comments.end()) {
      const bool has_annotation =
          std::any_of(it->second.begin(), it->second.end(), [](const Comment& c) {
            // Compares by the order of the enumerators: those after `JsdocLegal` count as
            // annotations. Reordering that enum changes what is printed here.
            return uint8_t(c.annotation) > uint8_t(CommentAnnotation::JsdocLegal);
          });
      // One annotation brings out the whole list at this position, ordinary comments included, so
      // their order is kept.
      if (has_annotation) print_leading_comments(p, e.span().start);
    }
    const ast::ParenthesizedExpression* paren = e.as_parenthesized_expression();
    if (paren == nullptr) return;
    e = paren->expression;
  }
}

// The same inward walk as above, but it prints comments of every kind.
void print_leading_comments_of(Printer& p, ast::Expression e) {
  while (!p.comments.empty()) {
    if (keeps_own_parens(e)) return;
    print_leading_comments(p, e.span().start);
    const ast::ParenthesizedExpression* paren = e.as_parenthesized_expression();
    if (paren == nullptr) return;
    e = paren->expression;
  }
}

// Puts each comment on its own line whatever its `newlines` bits say. True means something was
// printed and the output now stands at the start of a line, not yet indented.
bool print_inner_comments(Printer& p, uint32_t position) {
  if (!may_have_comments_at(p, position)) return false;
  auto it = p.comments.find(position);
  if (it == p.comments.end()) return false;
  const CommentList list = std::move(it->second);
  p.comments.erase(it);
  if (list.empty()) return false;
  for (const Comment& c : list) {
    p.code.push_byte('\n');
    print_indent(p);
    print_comment(p, c);
  }
  p.code.push_byte('\n');
  return true;
}

// Prefers the marker as the source wrote it and falls back to the standard text. With
// `newline_form` the marker gets its own line; otherwise a space follows it and the marked
// expression continues the line.
void print_annotation_marker(Printer& p, uint32_t position, MarkerKind kind, bool newline_form) {
  const CommentAnnotation attached = kind == MarkerKind::Pure
                                         ? CommentAnnotation::PureAttached
                                         : CommentAnnotation::NoSideEffectsAttached;
  if (!p.annotation_comments.empty()) {
    auto it = p.annotation_comments.find(position);
    if (it != p.annotation_comments.end() && it->second.annotation == attached) {
      // Copied, because erasing the entry destroys the stored comment before it is printed.
      const Comment c = it->second;
      if (is_block(c)) {
        p.annotation_comments.erase(it);
        print_comment(p, c);
        p.code.push_byte(newline_form ? '\n' : ' ');
        return;
      }
      if (newline_form) {
        p.annotation_comments.erase(it);
        print_comment(p, c);
        p.code.push_byte('\n');
        return;
      }
      // A line comment cannot stand in front of an expression: the
      // standard text replaces it, and the stored comment stays.
    }
  }
  if (last_byte_or_zero(p) == '/') p.code.push_byte(' ');
  if (kind == MarkerKind::Pure) {
    print_str(p, newline_form ? "/* @__PURE__ */\n" : "/* @__PURE__ */ ");
  } else {
    print_str(p, newline_form ? "/* @__NO_SIDE_EFFECTS__ */\n" : "/* @__NO_SIDE_EFFECTS__ */ ");
  }
}

void print_key_comments(Printer& p, uint32_t position) {
  if (!p.has_key_comments || !may_have_comments_at(p, position)) return;
  auto it = p.comments.find(position);
  if (it == p.comments.end()) return;
  const bool has_key = std::any_of(it->second.begin(), it->second.end(), [](const Comment& c) {
    return c.position == CommentPosition::Leading && c.annotation == CommentAnnotation::Key;
  });
  // If one key comment stands here, the other comments at this position are printed with it.
  if (has_key) print_leading_comments(p, position);
}

namespace {

// The text two legal comments are compared by: a multi-line comment with
// its continuation lines' own indentation replaced by one TAB.
std::string normalized_legal_text(const Printer& p, const Comment& c) {
  const std::string_view text = comment_text(p, c);
  if (c.kind != CommentKind::MultiLineBlock) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for_each_line(text, [&](std::string_view line) {
    // Makes the comparison blind to layout: the same license indented by two spaces in one place
    // and by eight in another gives equal text, as do CR LF and LF versions.
    if (!starts_with(line, "/*")) out.push_back('\t');
    out.append(line.substr(leading_white_space(line)));
    if (!is_last_line(line, text)) out.push_back('\n');
  });
  return out;
}

}  // namespace

// Reads the program's own comment list and not `p.comments`, so it finds legal comments that were
// never filed for printing. The first of several equal comments is kept, and the source order is
// preserved.
std::vector<Comment> print_legal_comments_after(Printer& p) {
  std::vector<Comment> gathered;
  if (p.program == nullptr) return gathered;
  FastHashSet<std::string> seen;
  for (const Comment& c : p.program->comments) {
    if (c.position != CommentPosition::Leading || !is_legal(c)) continue;
    // `second` is false when an equal text was inserted before.
    if (!seen.insert(normalized_legal_text(p, c)).second) continue;
    gathered.push_back(c);
  }
  // Without legal comments nothing is written, neither a blank line nor a link.
  if (gathered.empty()) return gathered;
  switch (p.options.comments.legal_comments.kind) {
    case LegalComment::Kind::Eof:
      p.code.push_byte('\n');
      // Drops a space still owed by the last comment in the code, so it cannot stand in for
      // indentation in the comments printed here.
      p.print_next_indent_as_space = false;
      for (const Comment& c : gathered) {
        print_comment(p, c);
        p.code.push_byte('\n');
      }
      // The comments are in the code now, so the caller gets an empty list.
      gathered.clear();
      return gathered;
    case LegalComment::Kind::Linked:
      p.code.push_byte('\n');
      print_str(p, "/*! For license information please see ");
      print_str(p, p.options.comments.legal_comments.path);
      print_str(p, " */");
      return gathered;
    case LegalComment::Kind::External:
      return gathered;
    default:
      gathered.clear();
      return gathered;
  }
}

}  // namespace nuv::codegen
