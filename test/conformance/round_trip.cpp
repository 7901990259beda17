#include "test/conformance/round_trip.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "test/conformance/cases.h"

namespace nuv::conformance {
namespace {

constexpr size_t kShownBytes = 400;

// The first error of a parse, or nothing when there is none.
std::optional<std::string> first_error(const parser::ParserReturn& ret) {
  for (const NuvDiagnostic& d : ret.errors) {
    if (d.severity() == Severity::Error) return one_line(d.message());
  }
  if (ret.program == nullptr) return std::string("no program returned");
  return std::nullopt;
}

// The module's printer options, in the normal or the minified layout.
std::string print(const ast::Program& program, SourceType source_type, bool minify) {
  codegen::CodegenOptions options = pipeline::codegen_options({}, source_type, false);
  options.minify = minify;
  return codegen::Codegen::new_().with_options(std::move(options)).build(program).code;
}

// The program's syntax, without what a reprint necessarily changes: the
// source text itself and the comments' positions.
bool same_syntax(const ast::Program& a, const ast::Program& b) {
  return a.source_type == b.source_type && ast::content_eq(a.hashbang, b.hashbang) &&
         ast::content_eq(a.directives, b.directives) && ast::content_eq(a.body, b.body);
}

std::string_view slice(std::string_view text, Span span) {
  if (span.start > text.size()) return {};
  return text.substr(span.start, std::min<size_t>(span.size(), kShownBytes));
}

// Shows the first directive or top-level statement that differs.
std::string explain_trees(const ast::Program& a, std::string_view a_text, const ast::Program& b,
                          std::string_view b_text) {
  auto show = [&](const char* what, uint32_t index, Span sa, Span sb) {
    return std::string(what) + " " + std::to_string(index) + " was\n  " +
           std::string(slice(a_text, sa)) + "\nand re-parsed as\n  " +
           std::string(slice(b_text, sb));
  };
  const uint32_t directives = std::min(a.directives.len(), b.directives.len());
  for (uint32_t i = 0; i < directives; ++i) {
    if (!ast::content_eq(a.directives[i], b.directives[i])) {
      return show("directive", i, a.directives[i].span, b.directives[i].span);
    }
  }
  if (a.directives.len() != b.directives.len()) {
    return std::to_string(a.directives.len()) + " directives became " +
           std::to_string(b.directives.len());
  }
  const uint32_t statements = std::min(a.body.len(), b.body.len());
  for (uint32_t i = 0; i < statements; ++i) {
    if (!ast::content_eq(a.body[i], b.body[i])) {
      return show("statement", i, ast::get_span(a.body[i]), ast::get_span(b.body[i]));
    }
  }
  if (a.body.len() != b.body.len()) {
    return std::to_string(a.body.len()) + " statements became " + std::to_string(b.body.len());
  }
  return "the hashbang or the source type differs";
}

// The line of `text` around `at`, cut to a readable length.
std::string_view line_at(std::string_view text, size_t at) {
  const size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = begin == std::string_view::npos ? 0 : begin + 1;
  const size_t end = std::min(text.find('\n', at), text.size());
  return text.substr(from, std::min(end - from, kShownBytes));
}

std::string explain_texts(std::string_view first, std::string_view second) {
  const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
  const size_t at = size_t(differ.first - first.begin());
  return "first print, byte " + std::to_string(at) + ":\n  " + std::string(line_at(first, at)) +
         "\nsecond print:\n  " + std::string(line_at(second, at));
}

// The printer writes parentheses from its own rules, never because the
// source had them, so trees are compared as parsed without parenthesized
// nodes.
parser::ParseOptions without_parens() {
  parser::ParseOptions options = pipeline::parse_options();
  options.preserve_parens = false;
  return options;
}

void append_hex4(std::string& out, uint32_t unit) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

// `value` as a double-quoted string literal that decodes to it again;
// `lone_surrogates`: the value holds the parser's lone-surrogate marker
// (U+FFFD, then four hexadecimal digits of the code unit; "fffd" for the
// character itself).
std::string quoted(std::string_view value, bool lone_surrogates) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const std::string_view rest = value.substr(i);
    if (lone_surrogates && rest.size() >= 7 && rest.substr(0, 3) == "\xEF\xBF\xBD") {
      const std::string_view digits = rest.substr(3, 4);
      if (digits == "fffd") {
        out += "\xEF\xBF\xBD";
      } else {
        out += "\\u";
        out += digits;
      }
      i += 6;
    } else if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") {
      append_hex4(out, rest[2] == '\xA8' ? 0x2028 : 0x2029);
      i += 2;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Whether an `if` consequent needs braces so that a later `else` cannot
// attach to an `if` inside it (the printer adds them).
bool captures_else(ast::Statement statement) {
  for (uint32_t guard = 0; guard < (1u << 20); ++guard) {
    if (const auto* s = statement.as_for_in_statement()) {
      statement = s->body;
    } else if (const auto* s = statement.as_for_of_statement()) {
      statement = s->body;
    } else if (const auto* s = statement.as_for_statement()) {
      statement = s->body;
    } else if (const auto* s = statement.as_labeled_statement()) {
      statement = s->body;
    } else if (const auto* s = statement.as_while_statement()) {
      statement = s->body;
    } else if (const auto* s = statement.as_with_statement()) {
      statement = s->body;
    } else if (const auto* s = statement.as_if_statement()) {
      if (s->alternate.is_none()) return true;
      statement = s->alternate;
    } else {
      return false;
    }
  }
  return false;
}

// Turns a right-nested chain of one logical operator into the left-nested
// one, which the printer writes without parentheses: a || (b || c) reads back
// as (a || b) || c.
void left_nest(ast::LogicalExpression* root) {
  std::vector<ast::LogicalExpression*> work{root};
  for (uint32_t guard = 0; !work.empty() && guard < (1u << 24); ++guard) {
    ast::LogicalExpression* x = work.back();
    ast::LogicalExpression* y = x->right.as_logical_expression();
    if (y == nullptr || y->operator_ != x->operator_) {
      work.pop_back();
      continue;
    }
    const ast::Expression a = x->left, b = y->left, c = y->right;
    y->left = a;
    y->right = b;
    x->left = ast::Expression::from_logical_expression(y);
    x->right = c;
    work.push_back(y);
  }
}

// Hands every node of a tree, in visit order, to `on_node` with the type of
// the node holding it; the nodes may be edited as they are met.
struct NodeLister : ast::GeneratedVisitor<NodeLister, true> {
  std::function<void(std::string_view parent, std::string_view type, void* node)> on_node;
  std::vector<std::string_view> parents{""};
  std::vector<void*> parent_nodes{nullptr};

  template <typename T>
  void enter_node(T& node) {
    if constexpr (requires { node.node_id; }) {
      on_node(parents.back(), T::kTypeName, &node);
      parents.push_back(T::kTypeName);
      parent_nodes.push_back(&node);
    }
  }
  template <typename T>
  void leave_node(T& node) {
    if constexpr (requires { node.node_id; }) {
      parents.pop_back();
      parent_nodes.pop_back();
    }
  }
};

// What a reprint may change without changing the program, undone so that
// trees can be compared. The printer writes by its own rules, so that
//   - a string may come out as a template without substitutions (the
//     minified layout picks the shortest quote, backticks included; a string
//     expression statement is written in backticks);
//   - the `pife` flag, which only says whether a function stood in
//     parentheses, follows the parentheses printed;
//   - a property or binding property whose value is the key's name is
//     written in shorthand (under `minify` also a destructuring assignment's
//     key: key = default);
//   - a right-nested chain of one logical operator and a sequence inside a
//     sequence lose their parentheses;
//   - an `if` consequent that could capture an `else` gets braces;
//   - an infinite number is written Infinity (1/0 under `minify`; in brackets
//     as a property key).
// Normalizes `program` (parsed from `text` without parenthesized nodes) in
// place, and gives `text` with the forms a tree edit cannot undo rewritten
// (a template as a string in parentheses, a shorthand destructuring property
// in key: value form, an infinite number as Infinity), or nothing when there
// is none.
std::optional<std::string> normalize_in_place(ast::Program& program, std::string_view text,
                                              Allocator& allocator) {
  struct Edit {
    Span span;
    std::string replacement;
  };
  std::vector<Edit> edits;
  auto edit = [&](Span span, std::string replacement) {
    if (span.end <= text.size() && span.start <= span.end) {
      edits.push_back({span, std::move(replacement)});
    }
  };
  auto template_edit = [&](Span span, const ArenaVec<ast::TemplateElement>& quasis) {
    if (quasis.len() != 1 || !quasis[0].cooked) return;
    // Appended, not concatenated: g++ 12 warns falsely (-Wrestrict) about
    // "(" + std::string once this is inlined.
    std::string replacement = "(";
    replacement += quoted(quasis[0].cooked->as_str(), quasis[0].lone_surrogates);
    replacement += ')';
    edit(span, std::move(replacement));
  };
  auto is_number = [](ast::Expression e, double value) {
    const ast::NumericLiteral* literal = e.as_numeric_literal();
    return literal != nullptr && literal->value == value;
  };
  NodeLister lister;
  std::vector<ast::LogicalExpression*> logicals;
  std::vector<ast::SequenceExpression*> sequences;
  lister.on_node = [&](std::string_view parent, std::string_view type, void* raw) {
    if (type == ast::Function::kTypeName) {
      static_cast<ast::Function*>(raw)->pife = false;
    } else if (type == ast::ArrowFunctionExpression::kTypeName) {
      static_cast<ast::ArrowFunctionExpression*>(raw)->pife = false;
    } else if (type == ast::ObjectProperty::kTypeName) {
      auto* property = static_cast<ast::ObjectProperty*>(raw);
      ast::IdentifierName* key = property->key.as_static_identifier();
      if (key == nullptr || key->name.as_str() != "__proto__") property->shorthand = false;
      const ast::NumericLiteral* number = property->key.as_numeric_literal();
      if (number != nullptr && !property->computed && number->value == HUGE_VAL) {
        edit(number->span, "[Infinity]");
      }
    } else if (type == ast::BindingProperty::kTypeName) {
      static_cast<ast::BindingProperty*>(raw)->shorthand = false;
    } else if (type == ast::AssignmentTargetPropertyIdentifier::kTypeName) {
      const auto* target = static_cast<ast::AssignmentTargetPropertyIdentifier*>(raw);
      const std::string name(target->binding.name.as_str());
      edit(Span::empty_at(target->span.start), name + ":");
    } else if (type == ast::LogicalExpression::kTypeName) {
      logicals.push_back(static_cast<ast::LogicalExpression*>(raw));
    } else if (type == ast::SequenceExpression::kTypeName) {
      sequences.push_back(static_cast<ast::SequenceExpression*>(raw));
    } else if (type == ast::IfStatement::kTypeName) {
      auto* if_statement = static_cast<ast::IfStatement*>(raw);
      const ast::BlockStatement* block = if_statement->consequent.as_block_statement();
      if (block != nullptr && block->body.len() == 1 && captures_else(block->body[0])) {
        if_statement->consequent = block->body[0];
      }
    } else if (type == ast::NumericLiteral::kTypeName) {
      const auto* number = static_cast<ast::NumericLiteral*>(raw);
      if (number->value == HUGE_VAL && parent != ast::ObjectProperty::kTypeName) {
        edit(number->span, " Infinity ");
      }
    } else if (type == ast::BinaryExpression::kTypeName) {
      const auto* binary = static_cast<ast::BinaryExpression*>(raw);
      if (binary->operator_ == ast::BinaryOperator::Division && is_number(binary->left, 1) &&
          is_number(binary->right, 0)) {
        edit(binary->span, " Infinity ");
      }
    } else if (type == ast::TemplateLiteral::kTypeName) {
      // Not a tag's template, nor an enum member's computed name.
      const auto* literal = static_cast<ast::TemplateLiteral*>(raw);
      const auto* member = parent == ast::TSEnumMember::kTypeName
                               ? static_cast<ast::TSEnumMember*>(lister.parent_nodes.back())
                               : nullptr;
      if (literal->expressions.len() == 0 && parent != ast::TaggedTemplateExpression::kTypeName &&
          (member == nullptr || member->id.as_template_string() != literal)) {
        template_edit(literal->span, literal->quasis);
      }
    } else if (type == ast::TSTemplateLiteralType::kTypeName) {
      const auto* literal_type = static_cast<ast::TSTemplateLiteralType*>(raw);
      if (literal_type->types.len() == 0) template_edit(literal_type->span, literal_type->quasis);
    }
  };
  lister.visit_program(program);
  // Innermost first: a chain's operands and a sequence's items are done
  // before the nodes holding them.
  for (size_t i = logicals.size(); i-- > 0;) left_nest(logicals[i]);
  for (size_t i = sequences.size(); i-- > 0;) {
    ast::SequenceExpression* sequence = sequences[i];
    bool nested = false;
    for (const ast::Expression& item : sequence->expressions) {
      nested = nested || item.as_sequence_expression() != nullptr;
    }
    if (!nested) continue;
    auto flat = ArenaVec<ast::Expression>::new_in(allocator);
    for (const ast::Expression& item : sequence->expressions) {
      if (const ast::SequenceExpression* inner = item.as_sequence_expression()) {
        for (const ast::Expression& e : inner->expressions) flat.push(e);
      } else {
        flat.push(item);
      }
    }
    sequence->expressions = std::move(flat);
  }
  if (edits.empty()) return std::nullopt;
  // By start; at one start an insertion first, then the longest span. An
  // edit inside an earlier one is dropped.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    if (a.span.start != b.span.start) return a.span.start < b.span.start;
    return a.span.is_empty() != b.span.is_empty() ? a.span.is_empty() : a.span.end > b.span.end;
  });
  std::string out;
  size_t copied = 0;
  for (const Edit& e : edits) {
    if (e.span.start < copied) continue;
    out.append(text.substr(copied, e.span.start - copied));
    out += e.replacement;
    copied = e.span.end;
  }
  out.append(text.substr(copied));
  return out;
}

// A tree made comparable by `normalize_in_place`, with the text its spans
// point into.
struct Normalized {
  const ast::Program* program = nullptr;  // null: the rewritten text did not parse
  std::string_view text;
  std::string rewritten;  // holds `text` when the source was rewritten
};

void normalize(ast::Program& program, std::string_view text, SourceType source_type,
               Allocator& allocator, Normalized& out) {
  std::optional<std::string> rewritten = normalize_in_place(program, text, allocator);
  if (!rewritten) {
    out.program = &program;
    out.text = text;
    return;
  }
  out.rewritten = std::move(*rewritten);
  out.text = out.rewritten;
  const parser::ParserReturn ret =
      parser::parse_source(allocator, out.rewritten, source_type, without_parens());
  if (first_error(ret)) return;
  (void)normalize_in_place(*ret.program, out.text, allocator);  // the re-parse's own tree
  out.program = ret.program;
}

// The source being round-tripped.
struct Original {
  const ast::Program& program;  // as the transform driver parses it
  ast::Program& bare;           // without parenthesized nodes
  std::string_view text;
  SourceType source_type;
  Allocator& allocator;
  // `bare` normalized, once needed (normalizing edits the tree, so it is
  // done once).
  std::optional<Normalized> normalized;
};

// The label of a layout in failure reasons; `bare`: printed from the tree
// parsed without parenthesized nodes.
std::string layout_label(bool minify, bool bare) {
  std::string out = minify ? " (minified)" : "";
  if (bare) out += " (without parentheses)";
  return out;
}

// Whether `printed`, as the print of the original in one layout, parses with
// no error to the same program; nothing when it does. `again` receives the
// re-parse (with the transform driver's options) when it parsed.
std::optional<RoundTripResult> judge(Original& original, std::string_view printed, bool minify,
                                     Allocator& allocator, const ast::Program** again,
                                     bool bare_print = false) {
  const SourceType source_type = original.source_type;
  const std::string layout = layout_label(minify, bare_print);
  const parser::ParserReturn reparsed =
      parser::parse_source(allocator, printed, source_type, pipeline::parse_options());
  if (std::optional<std::string> error = first_error(reparsed)) {
    return RoundTripResult{RoundTripStatus::Failed,
                           "printed code does not parse" + std::string(layout) + ": " + *error,
                           std::string(printed.substr(0, 4 * kShownBytes))};
  }
  *again = reparsed.program;
  const parser::ParserReturn bare =
      parser::parse_source(allocator, printed, source_type, without_parens());
  if (first_error(bare)) {
    return RoundTripResult{RoundTripStatus::Failed, "trees differ" + std::string(layout),
                           "the printed code parses only with parenthesized nodes"};
  }
  if (same_syntax(original.bare, *bare.program)) return std::nullopt;
  if (!original.normalized) {
    normalize(original.bare, original.text, source_type, original.allocator,
              original.normalized.emplace());
  }
  const Normalized& a = *original.normalized;
  Normalized b;
  normalize(*bare.program, printed, source_type, allocator, b);
  if (a.program != nullptr && b.program != nullptr && same_syntax(*a.program, *b.program)) {
    return std::nullopt;
  }
  return RoundTripResult{RoundTripStatus::Failed, "trees differ" + std::string(layout),
                         a.program == nullptr || b.program == nullptr
                             ? "the normalized text does not parse"
                             : explain_trees(*a.program, a.text, *b.program, b.text)};
}

// One layout's round trip of `printed` (the print of the tree with
// parenthesized nodes, or with `bare` of the tree without them); nothing
// when it held.
std::optional<RoundTripResult> round_trip_layout(Original& original, const std::string& printed,
                                                 bool minify, bool bare) {
  Allocator allocator;
  const ast::Program* again = nullptr;
  if (std::optional<RoundTripResult> failed =
          judge(original, printed, minify, allocator, &again, bare)) {
    return failed;
  }
  const std::string reprinted = print(*again, original.source_type, minify);
  if (reprinted != printed) {
    return RoundTripResult{RoundTripStatus::Failed,
                           std::string("print not idempotent (") +
                               (minify ? "minified" : "normal") + ")" +
                               (bare ? " (without parentheses)" : ""),
                           explain_texts(printed, reprinted)};
  }
  return std::nullopt;
}

// Parses the source twice (as the driver does, and without parenthesized
// nodes) and runs `then` with the `Original`; a parse error ends in
// NotParsed.
template <typename Then>
RoundTripResult with_original(std::string_view text, SourceType source_type, Then then) {
  Allocator allocator;
  const parser::ParserReturn ret =
      parser::parse_source(allocator, text, source_type, pipeline::parse_options());
  if (std::optional<std::string> error = first_error(ret)) {
    return {RoundTripStatus::NotParsed, *error, {}};
  }
  const parser::ParserReturn bare =
      parser::parse_source(allocator, text, source_type, without_parens());
  if (std::optional<std::string> error = first_error(bare)) {
    return {RoundTripStatus::NotParsed, *error, {}};
  }
  Original original{*ret.program, *bare.program, text, source_type, allocator, std::nullopt};
  return then(original);
}

}  // namespace

RoundTripResult round_trip(std::string_view text, SourceType source_type) {
  return with_original(text, source_type, [](Original& original) -> RoundTripResult {
    // The printer adds the parentheses it needs by its own rules, so the
    // tree without parenthesized nodes must print as well. It is printed
    // first: judging normalizes it in place.
    const std::string bare[2] = {print(original.bare, original.source_type, false),
                                 print(original.bare, original.source_type, true)};
    for (const bool minify : {false, true}) {
      const std::string printed = print(original.program, original.source_type, minify);
      if (std::optional<RoundTripResult> failed =
              round_trip_layout(original, printed, minify, /*bare=*/false)) {
        return std::move(*failed);
      }
    }
    for (const bool minify : {false, true}) {
      if (std::optional<RoundTripResult> failed =
              round_trip_layout(original, bare[minify], minify, /*bare=*/true)) {
        return std::move(*failed);
      }
    }
    return {};
  });
}

RoundTripResult judge_printed(std::string_view text, std::string_view printed,
                              SourceType source_type, bool minify) {
  return with_original(text, source_type, [&](Original& original) -> RoundTripResult {
    Allocator allocator;
    const ast::Program* again = nullptr;
    std::optional<RoundTripResult> failed = judge(original, printed, minify, allocator, &again);
    return failed ? std::move(*failed) : RoundTripResult{};
  });
}

}  // namespace nuv::conformance
