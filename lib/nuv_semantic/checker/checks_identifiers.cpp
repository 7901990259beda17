// The early-error checks of identifiers, literals and directives.
#include <optional>
#include <string_view>

#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

using namespace check_detail;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// These words are reserved in strict code only. `await` is not in the list because it depends on
// the module goal and on static blocks, not on strictness.
bool is_strict_reserved_word(std::string_view name) {
  return name == "let" || name == "yield" || name == "static" || name == "public" ||
         name == "package" || name == "private" || name == "interface" || name == "protected" ||
         name == "implements";
}

}  // namespace

void check_identifier_reserved(SemanticBuilder& builder, std::string_view name, Span span) {
  if (name == "await") {
    if (builder.ambient_depth() != 0) return;
    if (builder.source_type().is_module()) {
      builder.report_error(semantic_error(SemanticError::AwaitReservedInModule, span, {name}));
    } else if (intersects(builder.current_scope_flags(), ScopeFlags::StaticBlock)) {
      builder.report_error(semantic_error(SemanticError::AwaitInStaticBlock, span));
    }
    // `await` is fully decided here and never reaches the strict mode test below.
    return;
  }
  if (builder.is_strict_mode() && builder.ambient_depth() == 0 && is_strict_reserved_word(name)) {
    // The reason the code is strict selects the error, so the message can fit the construct that
    // made it so.
    builder.report_error(
        semantic_error(reserved_keyword_error(strict_mode_reason(builder)), span, {name}));
  }
}

void check_binding_identifier(SemanticBuilder& builder, const ast::BindingIdentifier& ident) {
  if (builder.source_type().is_typescript_definition()) return;
  const std::string_view name = ident.name.as_str();
  if (name == "let") {
    // `let` is among the strict reserved words that check_identifier_reserved handles; this rule
    // is about sloppy code, where the name is otherwise legal.
    if (builder.is_strict_mode()) return;
    SemanticBuilder::Ancestors walk = builder.ancestors();
    while (std::optional<AstRef> at = walk.next()) {
      // A function boundary ends the search. In `let f = function (let) {}` the inner `let` is a
      // parameter and not a name bound by the outer declaration.
      if (at->kind == AstKind::Function || at->kind == AstKind::ArrowFunctionExpression) return;
      if (const ast::VariableDeclaration* declaration = at->as<ast::VariableDeclaration>()) {
        // The nearest declaration decides: `var let` is allowed in sloppy code, while `let let`
        // and `const let` are reported with their own keyword.
        if (declaration->kind != ast::VariableDeclarationKind::Var) {
          builder.report_error(semantic_error(SemanticError::LetAsLexicalName, ident.span,
                                              {ast::as_str(declaration->kind)}));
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
        case AstKind::VariableDeclarator:
        case AstKind::ArrayAssignmentTarget:
        case AstKind::ObjectAssignmentTarget:
        case AstKind::AssignmentTargetRest:
        case AstKind::AssignmentTargetWithDefault:
        case AstKind::AssignmentTargetPropertyIdentifier:
        case AstKind::AssignmentTargetPropertyProperty:
          break;
        default:
          // Other ambient bindings, such as a parameter named `arguments` in a declared function,
          // are accepted.
          return;
      }
    }
    builder.report_error(
        semantic_error(strict_assignment_error(strict_mode_reason(builder)), ident.span, {name}));
  }
}

namespace {

// Whether the identifier reference (the current node) is written: it is the
// target of an assignment or update, or stands in a destructuring target.
// Parentheses and TypeScript wrappers pass the position through; a member
// expression, a default value or anything else ends it.
bool is_assignment_target_position(const SemanticBuilder& builder) {
  // Always the node the walk has just left. Comparing its address with a field of the parent tells
  // which side of the parent the identifier came from.
  const void* child = builder.current_node().node;
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    switch (at->kind) {
      case AstKind::AssignmentExpression:
        // `eval = 1` arrives from the left side and is a write; `x = eval` arrives from the right
        // and is not.
        return at->as<ast::AssignmentExpression>()->left.address() == child;
      case AstKind::UpdateExpression:
      case AstKind::ArrayAssignmentTarget:
      case AstKind::ObjectAssignmentTarget:
      case AstKind::AssignmentTargetRest:
        // These nodes hold nothing but targets as direct children. A default value inside a
        // pattern meets its own node first and is answered there.
        return true;
      case AstKind::AssignmentTargetWithDefault:
        // `[eval = 1] = a` writes `eval`, but `[x = eval] = a` only reads it.
        return at->as<ast::AssignmentTargetWithDefault>()->binding.address() == child;
      case AstKind::AssignmentTargetPropertyIdentifier:
        return &at->as<ast::AssignmentTargetPropertyIdentifier>()->binding == child;
      case AstKind::AssignmentTargetPropertyProperty:
        // `({ k: eval } = a)` is a write; in `({ [eval]: x } = a)` the identifier sits in the key
        // and is only read.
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
        // Leaves the switch, not the loop. The wrapper then becomes the child, so for `(eval) = 1`
        // the assignment's left side is compared with the parenthesized node.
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
    // A field may have no initializer, so presence is tested before the address. A computed key
    // fails the comparison and is not taken for the value.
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
  if (!is_arguments && name != "eval") return;
  // This test and the one for `arguments` below are independent. Class bodies are strict, so `x =
  // (arguments = 1)` as a field gets both reports.
  if (builder.is_strict_mode() && is_assignment_target_position(builder)) {
    builder.report_error(
        semantic_error(strict_assignment_error(strict_mode_reason(builder)), ident.span, {name}));
  }
  // Field initializers and static blocks exist only inside class bodies.
  if (!is_arguments || !builder.class_table_builder().current_class_id) return;
  const void* child = &ident;
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    // An ordinary function has its own `arguments`, which ends the search. Arrow functions have
    // none and are walked through, so `x = () => arguments` in a class is still reported.
    if (at->kind == AstKind::Function) return;
    if (is_field_value(*at, child)) {
      builder.report_error(semantic_error(SemanticError::ArgumentsNotAllowed, ident.span,
                                          {"class field initializer"}));
      return;
    }
    if (at->kind == AstKind::StaticBlock) {
      builder.report_error(semantic_error(SemanticError::ArgumentsNotAllowed, ident.span,
                                          {"static initialization block"}));
      return;
    }
    // Needed by is_field_value, which recognizes an initializer by the node directly below the
    // field.
    child = at->node;
  }
}

void check_numeric_literal(SemanticBuilder& builder, const ast::NumericLiteral& literal) {
  if (!builder.is_strict_mode()) return;
  // The check needs the text as written, since the numeric value no longer shows a leading zero.
  const std::string_view raw =
      literal.raw ? literal.raw->as_str() : source_slice(builder, literal.span);
  // `0`, `0.5`, `0x1f` and `0o17` stop here because no digit follows the zero. `010` and `089` go
  // on, the first as legacy octal and the second as a decimal.
  if (raw.size() < 2 || raw[0] != '0' || !is_digit(raw[1])) return;
  switch (literal.base) {
    case ast::NumberBase::Decimal:
    case ast::NumberBase::Float:
      builder.report_error(semantic_error(SemanticError::LeadingZeroDecimal, literal.span));
      break;
    case ast::NumberBase::Octal:
      builder.report_error(semantic_error(SemanticError::LegacyOctal, literal.span));
      break;
    default:
      break;
  }
}

void check_string_escapes(SemanticBuilder& builder, const ast::StringLiteral& literal) {
  if (!builder.is_strict_mode()) return;
  const std::string_view raw =
      literal.raw ? literal.raw->as_str() : source_slice(builder, literal.span);
  // Without escapes the text between the quotes is the value itself. Tested
  // before the parent, which costs more to find.
  if (raw.size() < 2) return;
  // For `"abc"` the raw length 5 less two quotes equals the value's 3 bytes, so there is nothing
  // to scan. For `"\1"` it is 4 - 2 = 2 against 1. Strings with lone surrogates skip this shortcut
  // and are always scanned.
  if (!literal.lone_surrogates && raw.size() - 2 == literal.value.as_str().size()) return;
  // A backslash in a JSX attribute string is an ordinary character, not the start of an escape.
  if (builder.parent_kind().kind == AstKind::JSXAttribute) return;
  // Stopping one short of the end keeps the read of the next character in range.
  for (size_t i = 0; i + 1 < raw.size(); ++i) {
    if (raw[i] != '\\') continue;
    const char next = raw[i + 1];
    // `\0` on its own is the legal null escape; only a digit after it makes it octal, as in `\01`.
    // `\1` to `\7` are octal whatever follows.
    if ((next == '0' && i + 2 < raw.size() && is_digit(raw[i + 2])) ||
        (next >= '1' && next <= '7')) {
      builder.report_error(semantic_error(SemanticError::LegacyOctal, literal.span));
      return;
    }
    if (next == '8' || next == '9') {
      builder.report_error(semantic_error(SemanticError::InvalidEscape89, literal.span));
      return;
    }
    // Without this step the text `\\1`, an escaped backslash and then a 1, would be read a second
    // time from its second backslash and mistaken for `\1`.
    ++i;  // the escaped character, a backslash included
  }
}

void check_use_strict_directive(SemanticBuilder& builder, const ast::Directive& directive) {
  if (directive.directive.as_str() != "use strict") return;
  // A directive at the top of a program has no parameter list to conflict with.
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
    // A default value, a destructuring pattern or a rest parameter makes the list non-simple, as
    // in `function f(a = 1) { "use strict"; }`.
    if (params != nullptr && !ast::is_simple_parameter_list(*params)) {
      builder.report_error(semantic_error(SemanticError::IllegalUseStrict, directive.span));
    }
    // The directive belongs to the nearest function or arrow function, so the parameters of outer
    // functions are not looked at.
    return;
  }
}

}  // namespace nuv::semantic
