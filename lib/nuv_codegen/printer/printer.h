// The printer's state and the small output rules every node printer uses:
// spaces, newlines, indentation, semicolons, token separation and source-map
// marks. Internal to nuv_codegen.
//
// Output goes into one growing `CodeBuffer`; single bytes are inline stores.
// Nothing here allocates per node: the comment maps and work stacks are sized
// once per build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_ast/generated/precedence.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_data_structures/code_buffer/code_buffer.h"
#include "nuv_sourcemap/builder/sourcemap_builder.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_syntax/identifier/identifier.h"

namespace nuv::codegen {

// Binding levels, loosest first, generated from the node schema's precedence
// table. A construct asks for a level; an expression that binds at or below it
// is parenthesized.
using ast::Precedence;

// Flags passed down with the level.
struct ExprContext {
  static constexpr uint8_t kNoIn = 1;            // an `in` printed here is parenthesized
  static constexpr uint8_t kNoCall = 2;          // a call must not be formed here
  static constexpr uint8_t kInType = 4;          // inside a TypeScript type
  static constexpr uint8_t kTaggedTemplate = 8;  // the template of a tagged template

  uint8_t bits = 0;

  static constexpr ExprContext empty() { return {}; }
  static constexpr ExprContext no_in() { return {kNoIn}; }
  static constexpr ExprContext no_call() { return {kNoCall}; }

  constexpr bool has_no_in() const { return (bits & kNoIn) != 0; }
  constexpr bool has_no_call() const { return (bits & kNoCall) != 0; }
  constexpr bool has_in_type() const { return (bits & kInType) != 0; }
  constexpr bool has_tagged_template() const { return (bits & kTaggedTemplate) != 0; }
  constexpr ExprContext without(uint8_t flags) const { return {uint8_t(bits & ~flags)}; }
  constexpr ExprContext with(uint8_t flags) const { return {uint8_t(bits | flags)}; }
  constexpr ExprContext only(uint8_t flags) const { return {uint8_t(bits & flags)}; }
};

// The kind of the last operator printed, for the rule that keeps adjacent
// operators from fusing under `minify`.
enum class OperatorKind : uint8_t { Binary = 0, Unary = 1, Update = 2, None = 255 };

// One pending binary or logical expression of the chain printer.
struct BinaryPrintFrame {
  ast::Expression right;
  bool is_logical;
  uint8_t op;  // BinaryOperator or LogicalOperator
  bool wrap;   // "(" was printed
  Precedence level;
  Precedence left_level;
  Precedence right_level;
  ExprContext ctx;
};

// Comments still to be printed at one attachment position; two (a doc
// comment and a line comment, a block of two line comments) need no
// allocation.
using CommentList = absl::InlinedVector<ast::Comment, 2>;

enum class MarkerKind : uint8_t { Pure, NoSideEffects };

struct Printer {
  explicit Printer(const CodegenOptions& options);

  CodeBuffer code;
  // Sorted, distinct attachment positions of kept legal and
  // coverage-ignore-file comments.
  std::vector<uint32_t> statement_comment_positions;
  const CodegenOptions& options;
  std::optional<sourcemap::SourcemapBuilder> sourcemap_builder;
  // Inline room for the usual depths: a printer per call then allocates
  // nothing for them.
  absl::InlinedVector<BinaryPrintFrame, 12> binary_expr_stack;
  absl::InlinedVector<uint32_t, 4> class_stack;
  FastHashMap<uint32_t, CommentList> comments;
  // One bit per attachment position that had a comment when the comments
  // were distributed: a clear bit spares the map probe of most nodes. A bit
  // stays set after its comments are printed.
  std::vector<uint64_t> comment_position_bits;
  FastHashMap<uint32_t, ast::Comment> annotation_comments;
  std::string_view source_text;
  const ast::Program* program = nullptr;

  // Output lengths remembered at some earlier moment; a mark only matters
  // while it still equals the current length.
  size_t prev_op_end = 0;
  OperatorKind prev_op_kind = OperatorKind::None;
  uint8_t prev_op_tag = 0;
  size_t escaped_text_end = 0;
  size_t number_end = 0;
  size_t start_of_statement = 0;
  size_t start_of_for_init = 0;
  size_t start_of_arrow_body = 0;
  size_t start_of_default_export = 0;

  uint32_t class_count = 0;
  uint32_t indent = 0;
  // The indent width when it is small enough that no level times it can
  // overflow; 0 sends every indent through the checked path.
  uint32_t indent_unit = 0;

  bool print_next_indent_as_space = false;
  bool needs_semicolon = false;
  bool has_key_comments = false;
  // A `<` comparison was printed: from then on a TypeScript `>` comparison
  // whose right operand begins with a word that ends type arguments is
  // parenthesized, as the two could read back as `f<T>` followed by a word.
  bool printed_less_than = false;

  uint8_t quote = '"';

  // Copies of the hot option bits.
  OutputDialect dialect;
  bool minify = false;
  bool ascii_only = false;
  bool annotation = true;

  // The print's nesting budget. `chain_link`: the next expression is the
  // operand of a chain link (`a.b`, `f()`, `a!`, `a as T`), which is no
  // level of its own. `too_deep`: the first subtree past the budget.
  NestingBudget stack;
  bool chain_link = false;
  std::optional<Span> too_deep;
};

// Runs `fn`, which prints the subtree at `span`, one level deeper (`levels`
// 0 for a chain link). Past the budget the subtree is left out and the print
// reports it; near the end of the stack segment `fn` runs on a fresh one.
template <typename F>
inline void nested(Printer& p, Span span, uint32_t levels, F&& fn) {
  NestingLevel level(p.stack, levels);
  if (level.refused()) [[unlikely]] {
    if (level.first_refusal()) p.too_deep = span;
    return;
  }
  if (p.stack.stack_low()) [[unlikely]] {
    p.stack.on_fresh_segment(std::forward<F>(fn));
    return;
  }
  fn();
}

// The levels of the next expression: none when it is a chain link's operand.
inline uint32_t take_chain_link(Printer& p) {
  const bool link = p.chain_link;
  p.chain_link = false;
  return link ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Output rules.

inline size_t out_len(const Printer& p) { return p.code.len(); }

inline uint8_t last_byte_or_zero(const Printer& p) {
  const std::string_view s = p.code.as_str();
  return s.empty() ? 0 : uint8_t(s.back());
}

// Appends a byte the caller knows to be ASCII.
inline void print_byte(Printer& p, char byte) { p.code.push_byte(uint8_t(byte)); }

inline void print_str(Printer& p, std::string_view text) { p.code.print_str(text); }

// Appends a text; under `ascii_only` its non-ASCII characters become escapes.
void print_text_escaped(Printer& p, std::string_view text);
inline void print_text(Printer& p, std::string_view text) {
  if (p.ascii_only) [[unlikely]] {
    print_text_escaped(p, text);
    return;
  }
  p.code.print_str(text);
}

inline void print_soft_space(Printer& p) {
  if (!p.minify) p.code.push_byte(' ');
}
inline void print_hard_space(Printer& p) { p.code.push_byte(' '); }
inline void print_soft_newline(Printer& p) {
  if (!p.minify) p.code.push_byte('\n');
}

// Indentation at the start of a line; one space instead when a construct
// asked for it.
void print_indent_slow(Printer& p);
inline void print_indent(Printer& p) {
  if (p.minify) return;
  if (p.print_next_indent_as_space || p.indent_unit == 0) [[unlikely]] {
    print_indent_slow(p);
    return;
  }
  p.code.print_indent(size_t(p.indent) * p.indent_unit);
}

// One space when the output's last character would run into a following
// word.
void print_space_before_identifier_slow(Printer& p);
inline void print_space_before_identifier(Printer& p) {
  const std::optional<uint8_t> last = p.code.last_byte();
  if (!last.has_value()) return;
  if (*last >= 0x80 || p.code.len() == p.escaped_text_end) [[unlikely]] {
    print_space_before_identifier_slow(p);
    return;
  }
  if ((ASCII_ID_CLASS[*last] & kIdContinueBit) != 0) p.code.push_byte(' ');
}

inline void print_semicolon_after_statement(Printer& p) {
  if (p.minify) {
    p.needs_semicolon = true;
  } else {
    p.code.print_str(";\n");
  }
}

inline void print_semicolon_if_needed(Printer& p) {
  if (p.needs_semicolon) {
    p.code.push_byte(';');
    p.needs_semicolon = false;
  }
}

// Maps the span (with the source text as the mapping's name when it differs
// from `name`) and prints the name.
void add_identifier_mapping(Printer& p, Span span, std::string_view name);
inline void print_identifier_name(Printer& p, Span span, std::string_view name) {
  if (p.sourcemap_builder.has_value() && !span.is_empty()) [[unlikely]] {
    add_identifier_mapping(p, span, name);
  }
  print_text(p, name);
}

inline bool has_sourcemap(const Printer& p) { return p.sourcemap_builder.has_value(); }

// A token at the current output end for the span's start.
void add_source_mapping_slow(Printer& p, Span span);
inline void add_source_mapping(Printer& p, Span span) {
  if (p.sourcemap_builder.has_value() && !span.is_empty()) [[unlikely]]
    add_source_mapping_slow(p, span);
}

// A token for the span's end, after a ")" or "]" that closes the construct.
void add_end_mapping_slow(Printer& p, Span span);
inline void add_end_mapping(Printer& p, Span span) {
  if (p.sourcemap_builder.has_value() && !span.is_empty()) [[unlikely]]
    add_end_mapping_slow(p, span);
}

// A token for the span's end minus one: the closing brace or bracket.
void add_closing_mapping_slow(Printer& p, Span span);
inline void add_closing_mapping(Printer& p, Span span) {
  if (p.sourcemap_builder.has_value() && !span.is_empty()) [[unlikely]]
    add_closing_mapping_slow(p, span);
}

// A non-negative number: integers below 1000 directly, others through the
// shortest text that reads back to the same value.
void print_number(Printer& p, double value);

void print_space_before_operator(Printer& p, OperatorKind kind, uint8_t tag);

inline void set_prev_op(Printer& p, OperatorKind kind, uint8_t tag) {
  p.prev_op_kind = kind;
  p.prev_op_tag = tag;
  p.prev_op_end = p.code.len();
}

inline void indent_in(Printer& p) {
  if (!p.minify) ++p.indent;
}
inline void indent_out(Printer& p) {
  if (!p.minify) --p.indent;
}

// ---------------------------------------------------------------------------
// Comments and annotation markers (comment/).

void distribute_comments(Printer& p, const ArenaVec<ast::Comment>& comments);
void print_comment(Printer& p, const ast::Comment& comment);
void print_comments(Printer& p, const ast::Comment* first, size_t count);
// Whether comments may wait at `position`: false when none is left or none
// was ever attached there.
inline bool may_have_comments_at(const Printer& p, uint32_t position) {
  if (p.comments.empty()) return false;
  const size_t word = position >> 6;
  return word < p.comment_position_bits.size() &&
         ((p.comment_position_bits[word] >> (position & 63)) & 1) != 0;
}
inline bool has_comments_at(const Printer& p, uint32_t position) {
  return may_have_comments_at(p, position) && p.comments.contains(position);
}
// Each is a comparison or a bit test where no comment waits.
void print_comments_at_slow(Printer& p, uint32_t position);
inline void print_comments_at(Printer& p, uint32_t position) {
  if (may_have_comments_at(p, position)) [[unlikely]]
    print_comments_at_slow(p, position);
}
void print_leading_comments_slow(Printer& p, uint32_t position);
inline void print_leading_comments(Printer& p, uint32_t position) {
  if (may_have_comments_at(p, position)) [[unlikely]]
    print_leading_comments_slow(p, position);
}
void print_statement_comments_slow(Printer& p, uint32_t position);
inline void print_statement_comments(Printer& p, uint32_t position) {
  if (!p.statement_comment_positions.empty()) [[unlikely]] {
    print_statement_comments_slow(p, position);
  }
}
// Whether a kept legal comment before `end` is still unprinted.
bool has_pending_statement_comments(const Printer& p, uint32_t end);
void print_expression_annotation_comments(Printer& p, ast::Expression expression);
// Leading comments of an operand: stops at a function that prints its own.
void print_leading_comments_of(Printer& p, ast::Expression expression);
bool print_inner_comments(Printer& p, uint32_t position);
void print_annotation_marker(Printer& p, uint32_t position, MarkerKind kind, bool newline_form);
void print_key_comments(Printer& p, uint32_t position);
// The tail of the build for the Eof, Linked and External modes.
std::vector<ast::Comment> print_legal_comments_after(Printer& p);

// ---------------------------------------------------------------------------
// Escaped text (str/).

inline constexpr uint8_t kQuoteUndecided = '!';

void print_string_literal(Printer& p, const ast::StringLiteral& literal, bool allow_backtick);
void print_quoted_text(Printer& p, std::string_view text, bool lone_surrogates, uint8_t quote,
                       bool allow_backtick);
void print_template_quasi(Printer& p, std::string_view raw, bool keep_raw);
void print_text_without_script_close(Printer& p, std::string_view text);
// Modes: identifiers and names, regular expressions, template text,
// directives.
enum class EscapeMode : uint8_t { Name = 0, RegExp = 1, Template = 2, Directive = 3 };
void print_ascii_escaped(Printer& p, std::string_view text, EscapeMode mode);
void print_code_point_braced(Printer& p, char32_t code_point);
using utf8::is_ascii;

}  // namespace nuv::codegen
