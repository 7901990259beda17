// The leaves of expressions: literals, templates, keyword-like expressions
// and names.
#include <cmath>
#include <cstring>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_codegen/gen/gen.h"
#include "nuv_ecmascript/number_to_string/number_to_string.h"

namespace nuv::codegen {

// Writes the smallest pieces of an expression to the output held by the Printer. Because a token
// can merge with what stands before it, these functions first ask for a separating space or check
// the last byte or the output length. The precedence level handed in by the caller decides whether
// a negative or infinite number goes into parentheses. Source mappings are recorded before the
// text they describe.
void print_keyword_expression(Printer& p, Span span, std::string_view text) {
  print_space_before_identifier(p);
  add_source_mapping(p, span);
  print_str(p, text);
}

void print_boolean_literal(Printer& p, const ast::BooleanLiteral& node) {
  add_source_mapping(p, node.span);
  print_space_before_identifier(p);
  print_str(p, node.value ? "true" : "false");
}

namespace {

// Minified output spells infinity as a division, which is shorter but binds like one. The caller
// writes any parentheses, using numeric_literal_wraps to decide.
void print_infinity(Printer& p, bool negative) {
  if (negative) {
    print_space_before_operator(p, OperatorKind::Unary, uint8_t(ast::UnaryOperator::UnaryNegation));
    print_byte(p, '-');
  } else {
    print_space_before_identifier(p);
  }
  print_str(p, p.minify ? "1/0" : "Infinity");
}

}  // namespace

// NaN is ruled out first because its sign bit may be set and means nothing. The sign bit is used
// instead of a comparison with zero so that negative zero counts as negative.
bool numeric_literal_wraps(const Printer& p, double value, Precedence level) {
  if (std::isnan(value)) return false;
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    // The minified 1/0 needs parentheses from Multiplicative upward: a/1/0 would be read as
    // (a/1)/0. The word Infinity has no such problem, so without minifying just the sign matters.
    return (negative && level >= Precedence::Prefix) ||
           (level >= Precedence::Multiplicative && p.minify);
  }
  return negative && level >= Precedence::Prefix;
}

// The sign is part of the stored text, so the first character decides. The empty check has to come
// before that character is read.
bool bigint_literal_wraps(std::string_view text, Precedence level) {
  return !text.empty() && text[0] == '-' && level >= Precedence::Prefix;
}

void print_numeric_literal(Printer& p, const ast::NumericLiteral& node, Precedence level,
                           ExprContext ctx) {
  add_source_mapping(p, node.span);
  const double value = node.value;
  if (ctx.has_in_type()) {
    // Inside a type the literal keeps its source text. A word before it
    // must not run into it.
    print_space_before_identifier(p);
    if (node.raw.has_value()) {
      print_str(p, node.raw->as_str());
    } else {
      // Reached when the node has no source text. The conversion fills the buffer and returns the
      // length used, so no terminator is needed.
      char buf[40];
      print_str(p, {buf, f64_to_js_string(value, buf)});
    }
    return;
  }
  if (std::isnan(value)) {
    print_space_before_identifier(p);
    print_str(p, "NaN");
    return;
  }
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    // The opening parenthesis is written before print_infinity asks for spacing, so that request
    // sees the parenthesis as the preceding byte.
    const bool wrap = numeric_literal_wraps(p, value, level);
    if (wrap) print_byte(p, '(');
    print_infinity(p, negative);
    if (wrap) print_byte(p, ')');
    return;
  }
  if (!negative) {
    print_space_before_identifier(p);
    print_number(p, value);
    return;
  }
  if (!numeric_literal_wraps(p, value, level)) {
    // Without this request a - -1 could come out as a--1, which reads as a decrement.
    print_space_before_operator(p, OperatorKind::Unary, uint8_t(ast::UnaryOperator::UnaryNegation));
    print_byte(p, '-');
    // The minus is already written, so the magnitude is passed on. For negative zero this gives
    // -0.
    print_number(p, -value);
  } else {
    print_str(p, "(-");
    print_number(p, -value);
    print_byte(p, ')');
  }
}

void print_bigint_literal(Printer& p, const ast::BigIntLiteral& node, Precedence level) {
  print_space_before_identifier(p);
  add_source_mapping(p, node.span);
  const std::string_view text = node.value.as_str();
  const bool negative = !text.empty() && text[0] == '-';
  // With text -5 at level Prefix the result is (-5n). The parenthesis already separates the minus
  // from an earlier operator, so this branch skips the operator spacing.
  if (bigint_literal_wraps(text, level)) {
    print_byte(p, '(');
    print_str(p, text);
    print_str(p, "n)");
    return;
  }
  // A minus sign right after a "-" operator would make "--".
  if (negative) {
    print_space_before_operator(p, OperatorKind::Unary, uint8_t(ast::UnaryOperator::UnaryNegation));
  }
  print_str(p, text);
  print_byte(p, 'n');
}

void print_regexp_literal(Printer& p, const ast::RegExpLiteral& node) {
  add_source_mapping(p, node.span);
  const std::string_view pattern = node.regex.pattern.text.as_str();
  const uint8_t last = last_byte_or_zero(p);
  // Two slashes in a row would start a line comment, so a regular expression after a division sign
  // needs the space.
  if (last == '/') {
    print_byte(p, ' ');
  } else if (last == '<' && pattern.size() >= 6) {
    // A pattern that begins with script right after a less-than would spell a closing script tag,
    // which ends an inline script in HTML. Setting bit 0x20 lowers ASCII letters, so SCRIPT is
    // caught as well. The size test above keeps the six reads in range.
    static constexpr char kWord[] = "script";
    bool script = true;
    for (size_t k = 0; k < 6; ++k) {
      if ((uint8_t(pattern[k]) | 0x20) != uint8_t(kWord[k])) script = false;
    }
    if (script) print_byte(p, ' ');
  }
  print_byte(p, '/');
  // The pattern gets the closing-script-tag guard too; "\/" means "/" in a
  // pattern.
  if (p.ascii_only && !is_ascii(pattern)) {
    print_ascii_escaped(p, pattern, EscapeMode::RegExp);
  } else {
    print_text_without_script_close(p, pattern);
  }
  print_byte(p, '/');
  const uint8_t bits = node.regex.flags.bits;
  using F = ast::RegExpFlags;
  // There is one slot for each of the eight flags tested below, and the text is written by length,
  // so no terminator is stored. The order of the tests makes the flags alphabetical.
  char flags[8];
  size_t n = 0;
  if (bits & F::kD) flags[n++] = 'd';
  if (bits & F::kG) flags[n++] = 'g';
  if (bits & F::kI) flags[n++] = 'i';
  if (bits & F::kM) flags[n++] = 'm';
  if (bits & F::kS) flags[n++] = 's';
  if (bits & F::kU) flags[n++] = 'u';
  if (bits & F::kV) flags[n++] = 'v';
  if (bits & F::kY) flags[n++] = 'y';
  print_str(p, {flags, n});
  p.escaped_text_end = out_len(p);
}

void print_template_literal(Printer& p, const ast::TemplateLiteral& node, ExprContext ctx) {
  // The first quasi is read without a test and the size minus one is computed below, so an empty
  // list would go out of bounds and wrap around.
  NUV_CHECK(!node.quasis.is_empty(), "template literal without quasis");
  if (p.has_key_comments && node.quasis.size() == 1) print_key_comments(p, node.span.start);
  add_source_mapping(p, node.span);
  print_byte(p, '`');
  // A tag function can see the raw text of the template, so the quasi printer is told to keep it.
  const bool keep_raw = ctx.has_tagged_template();
  print_template_quasi(p, node.quasis[0].raw.as_str(), keep_raw);
  // Round i reads expression i - 1 and quasi i, and the smaller count keeps both in range. Three
  // quasis and two expressions give two rounds.
  const size_t count = std::min<size_t>(node.quasis.size() - 1, node.expressions.size());
  for (size_t i = 1; i <= count; ++i) {
    print_str(p, "${");
    const ast::Expression e = node.expressions[i - 1];
    print_leading_comments_of(p, e);
    // The braces delimit a full expression, so even a sequence needs no parentheses.
    print_expression(p, e, Precedence::Lowest, ExprContext::empty());
    print_byte(p, '}');
    add_source_mapping(p, node.quasis[i].span);
    print_template_quasi(p, node.quasis[i].raw.as_str(), keep_raw);
  }
  print_byte(p, '`');
}

void print_identifier_reference(Printer& p, const ast::IdentifierReference& node) {
  // First in a statement or a for-statement init, `let` would start a
  // declaration (`let!`, `let as T`, "let`t`").
  // In TypeScript, first after `export default`, `interface` would start an
  // interface declaration (`export default interface.x`).
  const bool wrap =
      (node.name == "let" &&
       (out_len(p) == p.start_of_statement || out_len(p) == p.start_of_for_init)) ||
      (p.dialect.typescript && node.name == "interface" && p.start_of_default_export != 0 &&
       out_len(p) == p.start_of_default_export);
  // The decision is made before this byte is written, since the parenthesis itself moves the
  // output length away from the recorded start offsets.
  if (wrap) print_byte(p, '(');
  print_space_before_identifier(p);
  print_identifier_name(p, node.span, node.name.as_str());
  if (wrap) print_byte(p, ')');
}

void print_binding_identifier(Printer& p, const ast::BindingIdentifier& node) {
  print_space_before_identifier(p);
  print_identifier_name(p, node.span, node.name.as_str());
}

void print_name(Printer& p, Span span, Ident name) {
  print_space_before_identifier(p);
  print_identifier_name(p, span, name.as_str());
}

void print_private_identifier(Printer& p, const ast::PrivateIdentifier& node) {
  // The mapping carries an original name just when the source text at the span differs from the
  // printed name. If the source reads #foo and the node is now a, the name is #foo. If it still
  // reads #a, the mapping has no name.
  if (has_sourcemap(p) && !node.span.is_empty() && node.span.start <= p.source_text.size()) {
    std::optional<std::string_view> original;
    const std::string_view src = p.source_text;
    const Span s = node.span;
    // Both ends must lie in the source and on character boundaries before the text is cut out.
    // Otherwise the mapping is still added, without a name.
    if (s.end <= src.size() && utf8::is_char_boundary(src, s.start) &&
        utf8::is_char_boundary(src, s.end)) {
      const std::string_view text = src.substr(s.start, s.end - s.start);
      const std::string_view name = node.name.as_str();
      if (!(text.size() == name.size() + 1 && text[0] == '#' && text.substr(1) == name)) {
        original = text;
      }
    }
    p.sourcemap_builder->add_mapping(p.code.as_str(), s.start, original);
  }
  print_byte(p, '#');
  print_text(p, node.name.as_str());
}

}  // namespace nuv::codegen
