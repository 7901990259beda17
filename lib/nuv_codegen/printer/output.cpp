// The shared output rules: spaces, indentation, token separation, numbers
// and source-map marks.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_codegen/printer/printer.h"
#include "nuv_ecmascript/number_literal/number_literal.h"
#include "nuv_syntax/identifier/identifier.h"

namespace nuv::codegen {

Printer::Printer(const CodegenOptions& options_in)
    : code(uint32_t(options_in.indent_width > UINT32_MAX ? UINT32_MAX : options_in.indent_width),
           options_in.indent_char),
      options(options_in),
      quote(options_in.single_quote ? '\'' : '"'),
      dialect(options_in.dialect),
      minify(options_in.minify),
      ascii_only(options_in.ascii_only),
      annotation(options_in.comments.annotation) {
  if (options_in.indent_width <= 64) indent_unit = uint32_t(options_in.indent_width);
}

void print_text_escaped(Printer& p, std::string_view text) {
  if (is_ascii(text)) {
    p.code.print_str(text);
    return;
  }
  print_ascii_escaped(p, text, EscapeMode::Name);
  p.escaped_text_end = p.code.len();
}

void print_indent_slow(Printer& p) {
  if (p.minify) return;
  if (p.print_next_indent_as_space) {
    p.code.push_byte(' ');
    p.print_next_indent_as_space = false;
    return;
  }
  // A level times a width beyond the address space cannot be printed; the
  // buffer reports it as a capacity overflow.
  const uint64_t width = p.options.indent_width;
  const uint64_t level = p.indent;
  if (level == 0 || width == 0) return;
  const uint64_t n = width > UINT64_MAX / level ? UINT64_MAX : level * width;
  p.code.print_indent(size_t(n));
}

void print_space_before_identifier_slow(Printer& p) {
  const std::string_view out = p.code.as_str();
  if (out.size() == p.escaped_text_end) {
    p.code.push_byte(' ');
    return;
  }
  const uint8_t last = uint8_t(out.back());
  bool joins;
  if (last < 0x80) {
    joins = (ASCII_ID_CLASS[last] & kIdContinueBit) != 0;
  } else {
    // Step back to the lead byte of the last character.
    size_t start = out.size() - 1;
    while (start > 0 && out.size() - start < 4 && (uint8_t(out[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    joins = is_identifier_part(utf8::decode(out, &pos));
  }
  if (joins) p.code.push_byte(' ');
}

namespace {

// A name that may differ from the source text of its span: the text becomes
// the mapping's name when it does.
[[gnu::noinline]] void add_renamed_identifier_mapping(Printer& p, Span span,
                                                      std::string_view name) {
  std::optional<std::string_view> original;
  if (span.end <= p.source_text.size() && utf8::is_char_boundary(p.source_text, span.start) &&
      utf8::is_char_boundary(p.source_text, span.end)) {
    const std::string_view text = p.source_text.substr(span.start, span.end - span.start);
    if (text != name) original = text;
  }
  p.sourcemap_builder->add_mapping(p.code.as_str(), span.start, original);
}

}  // namespace

void add_identifier_mapping(Printer& p, Span span, std::string_view name) {
  if (span.start > p.source_text.size()) return;
  // Most names are the very bytes of their span: nothing to compare.
  if (name.data() == p.source_text.data() + span.start &&
      name.size() == size_t(span.end - span.start)) {
    p.sourcemap_builder->add_mapping(p.code.as_str(), span.start);
    return;
  }
  add_renamed_identifier_mapping(p, span, name);
}

void add_source_mapping_slow(Printer& p, Span span) {
  if (span.start > p.source_text.size()) return;
  p.sourcemap_builder->add_mapping(p.code.as_str(), span.start);
}

void add_end_mapping_slow(Printer& p, Span span) {
  const uint8_t last = last_byte_or_zero(p);
  if (last != ')' && last != ']') return;
  if (span.end >= p.source_text.size()) return;
  p.sourcemap_builder->add_mapping(p.code.as_str(), span.end);
}

void add_closing_mapping_slow(Printer& p, Span span) {
  if (span.end - 1 >= p.source_text.size()) return;
  p.sourcemap_builder->add_mapping(p.code.as_str(), span.end - 1);
}

void print_number(Printer& p, double value) {
  // An integer below 10^12 is its decimal digits unless it ends in three
  // zeros or more, where the exponent form is shorter ("1e3"); hexadecimal
  // is shorter only from 13 digits on. Generated code prints many such
  // numbers (cache sizes and slots), so they skip the general search.
  if (value >= 0 && value < 1e12 && value == std::trunc(value)) {
    const uint64_t v = uint64_t(value);
    if (v < 1000 || v % 1000 != 0) {
      char digits[24];  // room beyond the 12 digits keeps every copy path in bounds
      const size_t n = size_t(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
      p.code.print_str({digits, n});
      p.number_end = p.code.len();
      return;
    }
  }
  const InlineString text = shortest_number_text(value);
  const std::string_view s = text.as_str();
  p.code.print_str(s);
  if (s.find_first_of(".ex") == std::string_view::npos) p.number_end = p.code.len();
}

void print_space_before_operator(Printer& p, OperatorKind kind, uint8_t tag) {
  if (p.prev_op_kind == OperatorKind::None || p.prev_op_end != p.code.len()) return;
  constexpr uint8_t kPlus = uint8_t(ast::BinaryOperator::Addition);
  constexpr uint8_t kMinus = uint8_t(ast::BinaryOperator::Subtraction);
  constexpr uint8_t kUnaryPlus = uint8_t(ast::UnaryOperator::UnaryPlus);
  constexpr uint8_t kUnaryMinus = uint8_t(ast::UnaryOperator::UnaryNegation);
  constexpr uint8_t kNot = uint8_t(ast::UnaryOperator::LogicalNot);

  const OperatorKind pk = p.prev_op_kind;
  const uint8_t pt = p.prev_op_tag;
  const bool prev_plus = (pk == OperatorKind::Binary && pt == kPlus) ||
                         (pk == OperatorKind::Unary && pt == kUnaryPlus);
  const bool prev_minus = (pk == OperatorKind::Binary && pt == kMinus) ||
                          (pk == OperatorKind::Unary && pt == kUnaryMinus);
  const bool prev_not = pk == OperatorKind::Unary && pt == kNot;

  bool space = false;
  switch (kind) {
    case OperatorKind::Binary:
      space = (tag == kPlus && prev_plus) || (tag == kMinus && prev_minus) ||
              ((tag == uint8_t(ast::BinaryOperator::Equality) ||
                tag == uint8_t(ast::BinaryOperator::StrictEquality)) &&
               prev_not);
      break;
    case OperatorKind::Unary:
      space = (tag == kUnaryPlus && prev_plus) || (tag == kUnaryMinus && prev_minus);
      break;
    case OperatorKind::Update:
      if (tag == uint8_t(ast::UpdateOperator::Increment)) {
        space = prev_plus;
      } else {
        const std::string_view out = p.code.as_str();
        // "<!--" would open an HTML comment.
        space = prev_minus || (prev_not && out.size() >= 2 && out[out.size() - 2] == '<');
      }
      break;
    case OperatorKind::None:
      break;
  }
  if (space) p.code.push_byte(' ');
}

}  // namespace nuv::codegen
