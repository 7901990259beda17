// The early-error checks of identifiers, literals, directives and the
// expressions `await`, `yield` and `delete`, with the queries the other
// check files share (check_helpers.h).
#include "nuv_semantic/checker/checks.h"

#include <algorithm>
#include <array>
#include <string>

#include "nuv_allocator/text/utf8.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/diagnostics.h"

namespace nuv::semantic {

namespace check_detail {

namespace {

// Suggestions look no further than this distance.
constexpr size_t kMaxDistance = 2;
// Stands for every distance above the limit. The table below caps its cells at this value, so 3
// means "3 or more" there.
constexpr size_t kTooFar = kMaxDistance + 1;

// Decodes UTF-8 so that distances count characters, not bytes: replacing `é` by `e` is one edit
// although `é` takes two bytes. The decoder moves `i` past each character, and the byte count
// reserved up front is enough because no character takes less than one byte.
std::u32string scalars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(utf8::decode(text, &i));
  return out;
}

// The edit distance of `a` and `b` when it is at most `kMaxDistance`, else
// `kTooFar`. Only the diagonal band that can stay within the limit is
// computed, so long names cost linear time.
size_t bounded_distance(std::u32string_view a, std::u32string_view b) {
  // Two columns on each side of the diagonal plus the diagonal itself, 5 cells a row.
  constexpr size_t kBand = 2 * kMaxDistance + 1;
  const size_t n = a.size();
  const size_t m = b.size();
  // Each missing character costs at least one edit, so a larger length difference already exceeds
  // the limit. This test also guarantees that the final index lies inside the band.
  if ((n > m ? n - m : m - n) > kMaxDistance) return kTooFar;
  // Row i keeps the columns j = i - kMaxDistance + o for o in [0, kBand).
  std::array<size_t, kBand> previous;
  std::array<size_t, kBand> current;
  // Row 0 compares an empty prefix of `a` with the first j characters of `b`, which costs j
  // insertions. The cells start as 3, 3, 0, 1, 2, where the first two stand for negative columns;
  // columns past the end of `b` get 3 as well.
  for (size_t o = 0; o < kBand; ++o) {
    const ptrdiff_t j = ptrdiff_t(o) - ptrdiff_t(kMaxDistance);
    previous[o] = j < 0 || size_t(j) > m ? kTooFar : std::min(size_t(j), kTooFar);
  }
  for (size_t i = 1; i <= n; ++i) {
    size_t row_min = kTooFar;
    for (size_t o = 0; o < kBand; ++o) {
      const ptrdiff_t j = ptrdiff_t(i) - ptrdiff_t(kMaxDistance) + ptrdiff_t(o);
      size_t value = kTooFar;
      if (j == 0) {
        // Column 0 means deleting all i characters read so far.
        value = std::min(i, kTooFar);
      } else if (j > 0 && size_t(j) <= m) {
        // The band moves one column right with each row, so the same offset in the previous row is
        // the diagonal neighbour (i-1, j-1), offset o + 1 is the cell above (i-1, j), and o - 1 in
        // the current row is the cell to the left. A swap of two letters has no step of its own:
        // `lenght` against `length` costs two replacements, which is just within the limit.
        value = previous[o] + (a[i - 1] != b[size_t(j) - 1] ? 1 : 0);
        if (o + 1 < kBand) value = std::min(value, previous[o + 1] + 1);
        if (o > 0) value = std::min(value, current[o - 1] + 1);
        value = std::min(value, kTooFar);
      }
      current[o] = value;
      row_min = std::min(row_min, value);
    }
    // Costs never fall from one row to the next, so once the whole band is over the limit the
    // result must be too.
    if (row_min >= kTooFar) return kTooFar;
    previous = current;
  }
  // Column m of row n sits at o = m - n + kMaxDistance.
  return previous[m + kMaxDistance - n];
}

}  // namespace

std::optional<std::string_view> best_suggestion(std::string_view name,
                                                const std::vector<std::string_view>& candidates,
                                                size_t* budget) {
  // With 1000 candidates and a 9-byte name the cost is 1000 * 10 = 10000. The extra one per
  // candidate makes even an empty name cost something. The cost is charged in full before the
  // search, also when the loop ends early or skips candidates.
  if (budget != nullptr) {
    const size_t cost = candidates.size() * (name.size() + 1);
    if (*budget < cost) return std::nullopt;
    *budget -= cost;
  }
  const std::u32string wanted = scalars(name);
  std::optional<std::string_view> best;
  size_t best_distance = kTooFar;
  for (const std::string_view candidate : candidates) {
    // A character takes one to four bytes: lengths that cannot come within
    // the limit are skipped before decoding.
    if (candidate.size() + kMaxDistance < wanted.size() ||
        candidate.size() > 4 * (wanted.size() + kMaxDistance)) {
      continue;
    }
    const std::u32string text = scalars(candidate);
    const size_t distance = bounded_distance(wanted, text);
    // An exact match drops even a close candidate found earlier in the list.
    if (distance == 0) return std::nullopt;
    // The strict comparison keeps the earlier candidate on a tie, so the order of `candidates`
    // matters. The result is a view of the candidate's own text and is valid only as long as that
    // text is.
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  return best;
}

// Does not test whether the code is strict at all: callers ask is_strict_mode first, and
// StrictCode is simply what remains when neither a class nor a module explains it.
StrictModeReason strict_mode_reason(const SemanticBuilder& builder) {
  if (builder.has_class_ancestor()) return StrictModeReason::Class;
  if (builder.source_type().is_module()) return StrictModeReason::Module;
  return StrictModeReason::StrictCode;
}

// Tells `function f(a = await x) {}`, where the parameter is met first, from an `await` in the
// body, where the function is met first.
bool in_formal_parameters(const SemanticBuilder& builder) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    switch (at->kind) {
      case AstKind::FormalParameter:
      case AstKind::FormalParameterRest:
        return true;
      case AstKind::Function:
      case AstKind::ArrowFunctionExpression:
        return false;
      default:
        break;
    }
  }
  return false;
}

// Only the direct parent counts, so a function inside a block, as in `if (a) { function f() {} }`,
// does not qualify.
bool is_sloppy_if_body(const SemanticBuilder& builder) {
  return !builder.is_strict_mode() && builder.parent_kind().kind == AstKind::IfStatement;
}

bool nearest_function_or_static_block_is_static_block(const SemanticBuilder& builder) {
  const Scoping& scoping = builder.scoping();
  for (ScopeId scope = builder.current_scope_id(); scope.is_some();
       scope = scoping.scope_parent_id(scope)) {
    const ScopeFlags flags = scoping.scope_flags(scope);
    // The static block flag is tested first, so a scope carrying both flags would count as a
    // static block.
    if (intersects(flags, ScopeFlags::StaticBlock)) return true;
    if (intersects(flags, ScopeFlags::Function)) return false;
  }
  return false;
}

// Peels one layer per turn until none of the listed forms matches, in whatever order they are
// nested: `((x as T)!)` ends at `x`. An optional chain is not a layer here, so check_delete looks
// into it itself.
ast::Expression without_wrappers(ast::Expression expression) {
  for (;;) {
    if (const ast::ParenthesizedExpression* inner = expression.as_parenthesized_expression()) {
      expression = inner->expression;
    } else if (const ast::TSAsExpression* as = expression.as_ts_as_expression()) {
      expression = as->expression;
    } else if (const ast::TSSatisfiesExpression* satisfies =
                   expression.as_ts_satisfies_expression()) {
      expression = satisfies->expression;
    } else if (const ast::TSTypeAssertion* assertion = expression.as_ts_type_assertion()) {
      expression = assertion->expression;
    } else if (const ast::TSNonNullExpression* non_null = expression.as_ts_non_null_expression()) {
      expression = non_null->expression;
    } else if (const ast::TSInstantiationExpression* instantiation =
                   expression.as_ts_instantiation_expression()) {
      expression = instantiation->expression;
    } else {
      return expression;
    }
  }
}

std::string_view source_slice(const SemanticBuilder& builder, Span span) {
  const std::string_view text = builder.source_text();
  // An end equal to the text size is valid, since spans exclude their end.
  if (span.start > span.end || span.end > text.size()) return {};
  return text.substr(span.start, span.end - span.start);
}

Span prefix_span(Span span, uint32_t length) {
  return Span(span.start, span.size() < length ? span.end : span.start + length);
}

}  // namespace check_detail

using namespace check_detail;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `await` is missing on purpose from this list, because whether it is reserved depends on the
// module and the static block rather than on strictness; check_identifier_reserved handles it
// before asking here.
bool is_strict_reserved_word(std::string_view name) {
  return name == "let" || name == "yield" || name == "static" || name == "public" ||
         name == "package" || name == "private" || name == "interface" || name == "protected" ||
         name == "implements";
}

}  // namespace

void check_identifier_reserved(SemanticBuilder& builder, std::string_view name, Span span) {
  if (name == "await") {
    // Ambient code may use the name freely. Elsewhere module code is tested before the static
    // block, so one identifier gets at most one of the two reports.
    if (builder.ambient_depth() != 0) return;
    if (builder.source_type().is_module()) {
      builder.report_error(reserved_keyword(name, span, StrictModeReason::AwaitInModule));
    } else if (intersects(builder.current_scope_flags(), ScopeFlags::StaticBlock)) {
      builder.report_error(await_in_static_block(span));
    }
    return;
  }
  if (builder.is_strict_mode() && builder.ambient_depth() == 0 && is_strict_reserved_word(name)) {
    builder.report_error(reserved_keyword(name, span, strict_mode_reason(builder)));
  }
}

void check_binding_identifier(SemanticBuilder& builder, const ast::BindingIdentifier& ident) {
  if (builder.source_type().is_typescript_definition()) return;
  const std::string_view name = ident.name.as_str();
  if (name == "let") {
    // Strict code is left to check_identifier_reserved, which reports `let` there as a reserved
    // word; going on would report the same name twice.
    if (builder.is_strict_mode()) return;
    SemanticBuilder::Ancestors walk = builder.ancestors();
    while (std::optional<AstRef> at = walk.next()) {
      // A function met before any declaration means the name belongs to that function, such as a
      // parameter, so `const f = function (let) {}` is accepted in sloppy code.
      if (at->kind == AstKind::Function || at->kind == AstKind::ArrowFunctionExpression) return;
      if (const ast::VariableDeclaration* declaration = at->as<ast::VariableDeclaration>()) {
        // `let let = 1` and `const let = 1` are errors, while `var let = 1` is legal in sloppy
        // code. The nearest declaration decides, whatever its kind.
        if (declaration->kind != ast::VariableDeclarationKind::Var) {
          builder.report_error(let_as_lexical_name(ast::as_str(declaration->kind), ident.span));
        }
        return;
      }
    }
    return;
  }
  if ((name == "eval" || name == "arguments") && builder.is_strict_mode()) {
    if (builder.ambient_depth() != 0) {
      // In ambient code only declared variables and targets count.
      switch (builder.parent_kind().kind) {
        // The listed parents leave the switch and go on to the report. Others return, so a
        // parameter of `declare function f(arguments: any): void` is not reported.
        case AstKind::VariableDeclarator:
        case AstKind::ArrayAssignmentTarget:
        case AstKind::ObjectAssignmentTarget:
        case AstKind::AssignmentTargetRest:
        case AstKind::AssignmentTargetWithDefault:
        case AstKind::AssignmentTargetPropertyIdentifier:
        case AstKind::AssignmentTargetPropertyProperty:
          break;
        default:
          return;
      }
    }
    builder.report_error(
        strict_assignment_to_eval_or_arguments(name, ident.span, strict_mode_reason(builder)));
  }
}

namespace {

// Whether the identifier reference (the current node) is written: it is the
// target of an assignment or update, or stands in a destructuring target.
// Parentheses and TypeScript wrappers pass the position through; a member
// expression, a default value or anything else ends it.
bool is_assignment_target_position(const SemanticBuilder& builder) {
  // `child` is the node the walk has just come from. Comparing its address with a field of the
  // parent tells which side the identifier is on: `eval = x` is a write, `x = eval` is not.
  const void* child = builder.current_node().node;
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    switch (at->kind) {
      case AstKind::AssignmentExpression:
        return at->as<ast::AssignmentExpression>()->left.address() == child;
      case AstKind::UpdateExpression:
      // No side has to be compared here: an update has a single operand, and a default value
      // inside a pattern, as in `[a = eval] = b`, has already ended the walk with false at its own
      // node.
      case AstKind::ArrayAssignmentTarget:
      case AstKind::ObjectAssignmentTarget:
      case AstKind::AssignmentTargetRest:
        return true;
      case AstKind::AssignmentTargetWithDefault:
        return at->as<ast::AssignmentTargetWithDefault>()->binding.address() == child;
      case AstKind::AssignmentTargetPropertyIdentifier:
        // The binding is stored inside the parent node rather than behind a handle, hence the
        // plain address.
        return &at->as<ast::AssignmentTargetPropertyIdentifier>()->binding == child;
      case AstKind::AssignmentTargetPropertyProperty:
        return at->as<ast::AssignmentTargetPropertyProperty>()->binding.address() == child;
      case AstKind::ForInStatement:
        return at->as<ast::ForInStatement>()->left.address() == child;
      case AstKind::ForOfStatement:
        return at->as<ast::ForOfStatement>()->left.address() == child;
      case AstKind::ParenthesizedExpression:
      case AstKind::TSAsExpression:
      case AstKind::TSSatisfiesExpression:
      case AstKind::TSTypeAssertion:
      case AstKind::TSNonNullExpression:
        break;
      default:
        return false;
    }
    child = at->node;
  }
  return false;
}

// The value expression of a class field, when `child` is it.
bool is_field_value(const AstRef& element, const void* child) {
  if (const ast::PropertyDefinition* property = element.as<ast::PropertyDefinition>()) {
    return property->value.is_some() && property->value.address() == child;
  }
  if (const ast::AccessorProperty* accessor = element.as<ast::AccessorProperty>()) {
    return accessor->value.is_some() && accessor->value.address() == child;
  }
  return false;
}

}  // namespace

void check_identifier_reference(SemanticBuilder& builder, const ast::IdentifierReference& ident) {
  if (builder.source_type().is_typescript_definition()) return;
  const std::string_view name = ident.name.as_str();
  const bool is_arguments = name == "arguments";
  // The two names part ways below: both are checked as write targets, but only `arguments` is
  // restricted by its place in a class. A single `arguments` can be reported by both rules.
  if (!is_arguments && name != "eval") return;
  if (builder.is_strict_mode() && is_assignment_target_position(builder)) {
    builder.report_error(
        strict_assignment_to_eval_or_arguments(name, ident.span, strict_mode_reason(builder)));
  }
  // Field initializers and static blocks exist only inside class bodies.
  if (!is_arguments || !builder.class_table_builder().current_class_id) return;
  const void* child = &ident;
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    // An ordinary function has its own `arguments` and ends the search. Arrow functions do not, so
    // `x = () => arguments` in a class body is still reported.
    if (at->kind == AstKind::Function) return;
    if (is_field_value(*at, child)) {
      builder.report_error(arguments_not_allowed("class field initializer", ident.span));
      return;
    }
    if (at->kind == AstKind::StaticBlock) {
      builder.report_error(arguments_not_allowed("static initialization block", ident.span));
      return;
    }
    // Must be updated last, because is_field_value compares the parent's value with the node below
    // it.
    child = at->node;
  }
}

void check_numeric_literal(SemanticBuilder& builder, const ast::NumericLiteral& literal) {
  if (!builder.is_strict_mode()) return;
  // The literal's spelling is needed because its value no longer shows the leading zero. Trees
  // without raw text fall back to the source, and a span outside it yields an empty text, which
  // the next test lets pass.
  const std::string_view raw =
      literal.raw ? literal.raw->as_str() : source_slice(builder, literal.span);
  // Lets `0`, `0.5` and `0x1F` pass, since their second character is missing or no digit. `010`
  // and `089` go on, and the base recorded in the literal picks the message.
  if (raw.size() < 2 || raw[0] != '0' || !is_digit(raw[1])) return;
  switch (literal.base) {
    case ast::NumberBase::Decimal:
    case ast::NumberBase::Float:
      builder.report_error(leading_zero_decimal(literal.span));
      break;
    case ast::NumberBase::Octal:
      builder.report_error(legacy_octal(literal.span));
      break;
    default:
      break;
  }
}

void check_string_escapes(SemanticBuilder& builder, const ast::StringLiteral& literal) {
  if (!builder.is_strict_mode()) return;
  // In a JSX attribute string a backslash is an ordinary character, so there are no escapes to
  // judge.
  if (builder.parent_kind().kind == AstKind::JSXAttribute) return;
  const std::string_view raw =
      literal.raw ? literal.raw->as_str() : source_slice(builder, literal.span);
  // Without escapes the text between the quotes is the value itself.
  if (raw.size() < 2) return;
  // An escape is longer than what it stands for, so equal lengths prove there is none: `"ab"` has
  // 4 - 2 = 2 bytes, as its value does, while `"a\n"` has 5 - 2 = 3 against 2. Literals with lone
  // surrogates are scanned without this comparison.
  if (!literal.lone_surrogates && raw.size() - 2 == literal.value.as_str().size()) return;
  for (size_t i = 0; i + 1 < raw.size(); ++i) {
    if (raw[i] != '\\') continue;
    const char next = raw[i + 1];
    // `\0` alone is a legal null character and only becomes octal when a digit follows, whereas
    // `\1` to `\7` are octal by themselves. The scan stops at its first finding, so a literal is
    // reported once.
    if ((next == '0' && i + 2 < raw.size() && is_digit(raw[i + 2])) ||
        (next >= '1' && next <= '7')) {
      builder.report_error(legacy_octal(literal.span));
      return;
    }
    if (next == '8' || next == '9') {
      builder.report_error(invalid_escape_8_9(literal.span));
      return;
    }
    // Without this step the second backslash of `"\\1"` would be read as the start of an octal
    // escape.
    ++i;  // the escaped character, a backslash included
  }
}

void check_use_strict_directive(SemanticBuilder& builder, const ast::Directive& directive) {
  if (directive.directive.as_str() != "use strict") return;
  // Outside a function there is no parameter list that could conflict with the directive.
  if (!intersects(builder.current_scope_flags(), ScopeFlags::Function)) return;
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    const ast::FormalParameters* params = nullptr;
    if (const ast::Function* function = at->as<ast::Function>()) {
      params = function->params;
    } else if (const ast::ArrowFunctionExpression* arrow = at->as<ast::ArrowFunctionExpression>()) {
      params = arrow->params;
    } else {
      continue;
    }
    // Defaults, destructuring and rest make a list not simple, so `function f(a = 1) { "use
    // strict"; }` is an error. Only the nearest function or arrow is judged, as the directive
    // belongs to its body.
    if (params != nullptr && !ast::is_simple_parameter_list(*params)) {
      builder.report_error(illegal_use_strict(directive.span));
    }
    return;
  }
}

// --- Expressions

void check_await_expression(SemanticBuilder& builder, const ast::AwaitExpression& expression) {
  if (in_formal_parameters(builder)) {
    builder.report_error(expression_in_parameter("await", expression.span));
  }
  // Independent of the test above, so one expression can receive both reports.
  if (nearest_function_or_static_block_is_static_block(builder)) {
    // Marks just the five letters of `await` instead of the whole expression.
    builder.report_error(await_in_static_block(prefix_span(expression.span, 5)));
  }
}

void check_yield_in_parameters(SemanticBuilder& builder, const ast::YieldExpression& expression) {
  // Uses the same climb as `await`: a `yield` in the body of a generator meets the function first
  // and is not reported.
  if (in_formal_parameters(builder)) {
    builder.report_error(expression_in_parameter("yield", expression.span));
  }
}

void check_delete(SemanticBuilder& builder, const ast::UnaryExpression& expression) {
  if (expression.operator_ != ast::UnaryOperator::Delete) return;
  // Wrappers do not change what is deleted, so `delete (x)` is judged like `delete x`, and the
  // reported span is that of the bare operand.
  const ast::Expression operand = without_wrappers(expression.argument);
  if (operand.as_private_field_expression() != nullptr) {
    builder.report_error(delete_private_field(operand.span()));
  } else if (operand.as_identifier_reference() != nullptr) {
    // Deleting a plain name is an error in strict code only, while a private field is rejected in
    // either mode.
    if (builder.is_strict_mode())
      builder.report_error(delete_unqualified_identifier(operand.span()));
  } else if (const ast::ChainExpression* chain = operand.as_chain_expression()) {
    if (const ast::PrivateFieldExpression* field =
            chain->expression.as_private_field_expression()) {
      // Covers `delete a?.#x`, where the chain node hides the field access. The report marks only
      // the private name.
      builder.report_error(delete_private_field(field->field.span));
    }
  }
}

}  // namespace nuv::semantic
