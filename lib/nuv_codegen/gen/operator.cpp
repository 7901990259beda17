// Operator expressions: binary and logical chains (printed with an explicit
// work stack, so left-nested chains of any length use constant machine
// stack), unary and update expressions, assignments with their destructuring
// targets, await, yield and the private-in test.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"
#include "nuv_syntax/keyword/keyword.h"

namespace nuv::codegen {

using ast::BinaryOperator;
using ast::Expression;
using ast::ExpressionKind;
using ast::LogicalOperator;

namespace {

struct Levels {
  Precedence own;
  Precedence left;
  Precedence right;
};

Levels binary_levels(BinaryOperator op) {
  const Precedence own = ast::binary_precedence(op);
  // Right-associative.
  if (op == BinaryOperator::Exponentiation) return {own, own, lower(own)};
  return {own, lower(own), own};
}

bool is_equality(uint8_t op) { return op <= uint8_t(BinaryOperator::StrictInequality); }

// "??" cannot be mixed with "||" or "&&" without parentheses.
bool is_logical_with(Expression e, bool coalesce) {
  const ast::LogicalExpression* logical = ast::without_parentheses(e).as_logical_expression();
  if (logical == nullptr) return false;
  return coalesce ? logical->operator_ != LogicalOperator::Coalesce
                  : logical->operator_ == LogicalOperator::Coalesce;
}

// What the printed text of an unparenthesized operand ends with, when that
// could swallow the operator after it.
enum class Tail : uint8_t {
  Other,
  Type,           // `x as T`, `x satisfies T`: a type goes on with `|`, `&` or `<`
  TypeArguments,  // `f<T>`: an operator after `>` makes the `<` a comparison
  Jsx,            // `<a />`: a `<` after it starts another element
};

Tail tail_of(Expression e) {
  // Cleared once the walk passes a place where `as` would be parenthesized.
  bool bare_type = true;
  for (uint32_t guard = 0; guard < (1u << 20); ++guard) {
    e = ast::without_parentheses(e);
    switch (e.kind()) {
      case ExpressionKind::TSAsExpression:
      case ExpressionKind::TSSatisfiesExpression:
        return bare_type ? Tail::Type : Tail::Other;
      case ExpressionKind::TSInstantiationExpression:
        return Tail::TypeArguments;
      case ExpressionKind::JSXElement:
      case ExpressionKind::JSXFragment:
        return Tail::Jsx;
      case ExpressionKind::BinaryExpression: {
        const ast::BinaryExpression& binary = *e.as_binary_expression();
        if (binary_levels(binary.operator_).right >= Precedence::Relational) bare_type = false;
        e = binary.right;
        break;
      }
      case ExpressionKind::LogicalExpression:
        e = e.as_logical_expression()->right;
        break;
      // Their operand is printed at the exponentiation level.
      case ExpressionKind::UnaryExpression:
        bare_type = false;
        e = e.as_unary_expression()->argument;
        break;
      case ExpressionKind::AwaitExpression:
        bare_type = false;
        e = e.as_await_expression()->argument;
        break;
      case ExpressionKind::TSTypeAssertion:
        bare_type = false;
        e = e.as_ts_type_assertion()->expression;
        break;
      default:
        return Tail::Other;
    }
  }
  return Tail::Other;
}

bool is_less_than(Expression e) {
  const ast::BinaryExpression* binary = e.as_binary_expression();
  return binary != nullptr && binary->operator_ == BinaryOperator::LessThan;
}

// The level the left operand of `binary` is printed at, before the check
// that its last token would run into the operator.
Precedence left_operand_level(const Printer& p, const ast::BinaryExpression& binary) {
  const Expression l = ast::without_parentheses(binary.left);
  if (binary.operator_ == BinaryOperator::Exponentiation) {
    switch (l.kind()) {
      case ExpressionKind::NumericLiteral:
      case ExpressionKind::BigIntLiteral:
      case ExpressionKind::AwaitExpression:
      case ExpressionKind::UnaryExpression:
      case ExpressionKind::TSTypeAssertion:
        return Precedence::Call;
      default:
        break;
    }
  } else if (binary.operator_ == BinaryOperator::GreaterThan && p.dialect.typescript) {
    // `(a < b) > (c)` and `(a < b) > \`t\`` would read back as a call or a
    // tagged template with type arguments.
    if (is_less_than(l)) return Precedence::Relational;
  }
  return binary_levels(binary.operator_).left;
}

// The operators whose first `>` can close a type argument list.
bool closes_type_arguments(BinaryOperator op) {
  return op == BinaryOperator::GreaterThan || op == BinaryOperator::ShiftRight ||
         op == BinaryOperator::ShiftRightUnsigned;
}

bool starts_with_less_than(BinaryOperator op) {
  return op == BinaryOperator::LessThan || op == BinaryOperator::LessEqual ||
         op == BinaryOperator::ShiftLeft;
}

// Whether the left operand of `op` must be parenthesized whole because its
// last token would otherwise run into `op`.
bool tail_swallows(Expression left, uint8_t op, bool is_logical) {
  switch (tail_of(left)) {
    case Tail::Type:
      return !is_logical && (starts_with_less_than(BinaryOperator(op)) ||
                             BinaryOperator(op) == BinaryOperator::BitwiseOr ||
                             BinaryOperator(op) == BinaryOperator::BitwiseAnd);
    case Tail::TypeArguments:
      return true;
    case Tail::Jsx:
      return !is_logical && starts_with_less_than(BinaryOperator(op));
    case Tail::Other:
      return false;
  }
  return false;
}

// How the printed text of `e` begins, printed at `level`, for what it can
// end: "(", a template or a regular expression (`Group`), or a contextual
// keyword such as `of` or `type` (`Word`); right after a `>` each can end
// type arguments opened by an earlier `<`. The walk follows the printer's
// own parenthesization down the leftmost operands. `words`: whether a word
// matters (only after a `<` comparison); else a word counts as `Other`.
enum class RightStart : uint8_t { Other, Group, Word };

RightStart right_start(const Printer& p, Expression e, Precedence level, bool no_in, bool words);

// Whether the TypeScript dialect parenthesizes a `>`, `>>` or `>>>` binary
// whole, not for its precedence but because its first `>` could close type
// arguments an earlier `<` opened: `a < b, c > (d)` across a comma,
// `a < b, c > of` (a word that ends type arguments) and `a < b, c < d,
// e >> (f)`, whose `>>` closes two lists. A word, and a shift, need an
// earlier `<` comparison; `(a < b) > c` has its left operand parenthesized
// instead. The printer's frames and `right_start` both ask this, so a right
// operand that is such a binary begins with "(" for the operator before it
// too. Which `<` comparisons were printed only grows while printing, and
// nothing an enclosing `>` prints before its right operand can open a list
// that `>` would close, so asking early gives the answer that counts.
bool typescript_wraps_whole(const Printer& p, const ast::BinaryExpression& binary, bool no_in) {
  if (!p.dialect.typescript || !closes_type_arguments(binary.operator_)) return false;
  const bool shift = binary.operator_ != BinaryOperator::GreaterThan;
  if (!shift && is_less_than(ast::without_parentheses(binary.left))) return false;
  if (shift && !p.printed_less_than) return false;
  return right_start(p, binary.right, binary_levels(binary.operator_).right, no_in,
                     p.printed_less_than) != RightStart::Other;
}

RightStart right_start(const Printer& p, Expression e, Precedence level, bool no_in, bool words) {
  for (uint32_t guard = 0; guard < (1u << 20); ++guard) {
    e = ast::without_parentheses(e);
    switch (e.kind()) {
      // Parenthesized at any operand level of a comparison, or, for an
      // arrow, opened by its parameter list.
      case ExpressionKind::TemplateLiteral:
      case ExpressionKind::RegExpLiteral:
      case ExpressionKind::SequenceExpression:
      case ExpressionKind::AssignmentExpression:
      case ExpressionKind::ConditionalExpression:
      case ExpressionKind::ArrowFunctionExpression:
      case ExpressionKind::YieldExpression:
      case ExpressionKind::LogicalExpression:
      case ExpressionKind::TSAsExpression:
      case ExpressionKind::TSSatisfiesExpression:
      case ExpressionKind::PrivateInExpression:
        return RightStart::Group;
      case ExpressionKind::BinaryExpression: {
        const ast::BinaryExpression& binary = *e.as_binary_expression();
        if (level >= binary_levels(binary.operator_).own ||
            (binary.operator_ == BinaryOperator::In && no_in) ||
            typescript_wraps_whole(p, binary, no_in)) {
          return RightStart::Group;
        }
        level = left_operand_level(p, binary);
        if (tail_swallows(binary.left, uint8_t(binary.operator_), false)) {
          level = Precedence::Postfix;
        }
        e = binary.left;
        break;
      }
      case ExpressionKind::UnaryExpression:
      case ExpressionKind::AwaitExpression:
      case ExpressionKind::TSTypeAssertion:
        return level >= Precedence::Prefix ? RightStart::Group : RightStart::Other;
      case ExpressionKind::JSXElement:
      case ExpressionKind::JSXFragment:
        return level >= Precedence::Postfix ? RightStart::Group : RightStart::Other;
      case ExpressionKind::NumericLiteral:
        return numeric_literal_wraps(p, e.as_numeric_literal()->value, level) ? RightStart::Group
                                                                              : RightStart::Other;
      case ExpressionKind::BigIntLiteral:
        return bigint_literal_wraps(e.as_bigint_literal()->value.as_str(), level)
                   ? RightStart::Group
                   : RightStart::Other;
      // A chain prints bare: it begins as its innermost object does.
      case ExpressionKind::ChainExpression:
        if (level >= Precedence::Postfix) return RightStart::Group;
        e = e.as_chain_expression()->expression.to_expression();
        level = Precedence::Lowest;
        break;
      case ExpressionKind::UpdateExpression: {
        const ast::UpdateExpression& update = *e.as_update_expression();
        if (update.prefix) {
          return level >= Precedence::Prefix ? RightStart::Group : RightStart::Other;
        }
        if (level >= Precedence::Postfix) return RightStart::Group;
        e = update.argument.to_expression();
        level = Precedence::Postfix;
        break;
      }
      case ExpressionKind::StaticMemberExpression:
        e = e.as_static_member_expression()->object;
        level = Precedence::Postfix;
        break;
      case ExpressionKind::ComputedMemberExpression:
        e = e.as_computed_member_expression()->object;
        level = Precedence::Postfix;
        break;
      case ExpressionKind::PrivateFieldExpression:
        e = e.as_private_field_expression()->object;
        level = Precedence::Postfix;
        break;
      case ExpressionKind::CallExpression: {
        const ast::CallExpression& call = *e.as_call_expression();
        if (level >= Precedence::New ||
            (level == Precedence::Postfix && call.pure && p.annotation)) {
          return RightStart::Group;
        }
        e = call.callee;
        level = Precedence::Postfix;
        break;
      }
      case ExpressionKind::TaggedTemplateExpression:
        e = e.as_tagged_template_expression()->tag;
        level = Precedence::Postfix;
        break;
      case ExpressionKind::TSNonNullExpression:
        e = e.as_ts_non_null_expression()->expression;
        level = Precedence::Postfix;
        break;
      case ExpressionKind::TSInstantiationExpression:
        if (level >= Precedence::Postfix) return RightStart::Group;
        e = e.as_ts_instantiation_expression()->expression;
        level = Precedence::Postfix;
        break;
      case ExpressionKind::NewExpression: {
        const ast::NewExpression& node = *e.as_new_expression();
        const bool wrap = level >= Precedence::Call ||
                          (level >= Precedence::Postfix && node.pure && p.annotation);
        return wrap ? RightStart::Group : RightStart::Other;
      }
      case ExpressionKind::ImportExpression:
        return level >= Precedence::New ? RightStart::Group : RightStart::Other;
      case ExpressionKind::V8IntrinsicExpression:
        return level >= Precedence::Postfix ? RightStart::Group : RightStart::Other;
      // An object literal with comments before it is printed in parentheses.
      case ExpressionKind::ObjectExpression:
        return has_comments_at(p, e.span().start) ? RightStart::Group : RightStart::Other;
      case ExpressionKind::IdentifierReference:
        return words && word_ends_expression_after_type_arguments(
                            e.as_identifier_reference()->name.as_str())
                   ? RightStart::Word
                   : RightStart::Other;
      case ExpressionKind::FunctionExpression: {
        const ast::Function& node = *e.as_function_expression();
        if (node.pife) return RightStart::Group;
        return words && node.async ? RightStart::Word : RightStart::Other;
      }
      default:
        return RightStart::Other;
    }
  }
  return RightStart::Other;
}

// A string that CommonJS tooling compares, printed without backquotes under
// `minify`.
const ast::StringLiteral* interop_string(const Printer& p, const BinaryPrintFrame& f,
                                         Expression operand) {
  if (!p.minify || f.is_logical || !is_equality(f.op)) return nullptr;
  const ast::StringLiteral* s = ast::without_parentheses(operand).as_string_literal();
  if (s == nullptr || !(s->value == "__esModule" || s->value == "default")) return nullptr;
  return s;
}

// Sets up a frame: decides its parentheses and its operand levels.
BinaryPrintFrame make_frame(Printer& p, Expression node, Precedence level, ExprContext ctx,
                            Expression* left) {
  BinaryPrintFrame f{};
  f.level = level;
  f.ctx = ctx;
  if (const ast::LogicalExpression* logical = node.as_logical_expression()) {
    f.is_logical = true;
    f.op = uint8_t(logical->operator_);
    f.right = logical->right;
    *left = logical->left;
    const Precedence own = ast::logical_precedence(logical->operator_);
    // Logical operators are associative: both operands sit one level below,
    // so `a || (b || c)` needs no parentheses while `(a || b) && c` keeps
    // them.
    f.wrap = level >= own;
    f.left_level = lower(own);
    f.right_level = lower(own);
    const bool coalesce = logical->operator_ == LogicalOperator::Coalesce;
    if (is_logical_with(*left, coalesce)) f.left_level = Precedence::Prefix;
    if (is_logical_with(f.right, coalesce)) f.right_level = Precedence::Prefix;
  } else {
    const ast::BinaryExpression& binary = *node.as_binary_expression();
    f.is_logical = false;
    f.op = uint8_t(binary.operator_);
    f.right = binary.right;
    *left = binary.left;
    const Levels levels = binary_levels(binary.operator_);
    f.wrap = level >= levels.own || (binary.operator_ == BinaryOperator::In && ctx.has_no_in());
    f.left_level = left_operand_level(p, binary);
    f.right_level = levels.right;
    if (typescript_wraps_whole(p, binary, ctx.has_no_in())) {
      f.wrap = true;
    } else if (binary.operator_ == BinaryOperator::LessThan && p.dialect.typescript) {
      // `a < b < c >> (d)` prints its shift in parentheses: bare, the `>>`
      // would close two type argument lists.
      const ast::BinaryExpression* right = ast::without_parentheses(f.right).as_binary_expression();
      if (right != nullptr && (right->operator_ == BinaryOperator::ShiftRight ||
                               right->operator_ == BinaryOperator::ShiftRightUnsigned)) {
        f.right_level = Precedence::Shift;
      }
    }
  }
  if (tail_swallows(*left, f.op, f.is_logical)) f.left_level = Precedence::Postfix;
  if (f.wrap) {
    print_byte(p, '(');
    f.ctx = f.ctx.without(ExprContext::kNoIn);
  }
  return f;
}

void print_operator_and_right(Printer& p, const BinaryPrintFrame& f) {
  print_soft_space(p);
  if (f.is_logical) {
    print_str(p, ast::as_str(LogicalOperator(f.op)));
  } else if (f.op == uint8_t(BinaryOperator::In) || f.op == uint8_t(BinaryOperator::Instanceof)) {
    print_space_before_identifier(p);
    print_str(p, ast::as_str(BinaryOperator(f.op)));
  } else {
    print_space_before_operator(p, OperatorKind::Binary, f.op);
    print_str(p, ast::as_str(BinaryOperator(f.op)));
    set_prev_op(p, OperatorKind::Binary, f.op);
    if (f.op == uint8_t(BinaryOperator::LessThan)) p.printed_less_than = true;
  }
  print_soft_space(p);
  if (f.is_logical) print_expression_annotation_comments(p, f.right);
  if (const ast::StringLiteral* s = interop_string(p, f, f.right)) {
    print_string_literal(p, *s, /*allow_backtick=*/false);
  } else {
    print_expression(p, f.right, f.right_level, f.ctx);
  }
  if (f.wrap) print_byte(p, ')');
}

}  // namespace

bool ends_in_bare_type(Expression e) { return tail_of(e) == Tail::Type; }

void print_binary_expression(Printer& p, Expression node, Precedence level, ExprContext ctx) {
  auto& stack = p.binary_expr_stack;
  const size_t base = stack.size();
  Expression left;
  BinaryPrintFrame frame = make_frame(p, node, level, ctx, &left);
  while (true) {
    const Expression l = ast::without_parentheses(left);
    if (l.kind() == ExpressionKind::BinaryExpression ||
        l.kind() == ExpressionKind::LogicalExpression) {
      stack.push_back(frame);
      frame = make_frame(p, l, frame.left_level, frame.ctx, &left);
      continue;
    }
    if (const ast::PrivateInExpression* private_in = l.as_private_in_expression()) {
      const bool wrap = frame.left_level >= Precedence::Relational || frame.ctx.has_no_in();
      if (wrap) print_byte(p, '(');
      print_private_in_expression(p, *private_in);
      if (wrap) print_byte(p, ')');
    } else if (const ast::StringLiteral* s = interop_string(p, frame, l)) {
      print_string_literal(p, *s, /*allow_backtick=*/false);
    } else {
      print_expression(p, left, frame.left_level, frame.ctx);
    }
    break;
  }
  print_operator_and_right(p, frame);
  while (stack.size() > base) {
    const BinaryPrintFrame f = stack.back();
    stack.pop_back();
    print_operator_and_right(p, f);
  }
}

void print_unary_expression(Printer& p, const ast::UnaryExpression& node, ExprContext ctx) {
  const uint8_t op = uint8_t(node.operator_);
  switch (node.operator_) {
    case ast::UnaryOperator::UnaryPlus:
    case ast::UnaryOperator::UnaryNegation:
    case ast::UnaryOperator::LogicalNot:
    case ast::UnaryOperator::BitwiseNot:
      print_space_before_operator(p, OperatorKind::Unary, op);
      add_source_mapping(p, node.span);
      print_str(p, ast::as_str(node.operator_));
      set_prev_op(p, OperatorKind::Unary, op);
      break;
    default:
      print_space_before_identifier(p);
      add_source_mapping(p, node.span);
      print_str(p, ast::as_str(node.operator_));
      print_soft_space(p);
      break;
  }
  const ast::NumericLiteral* number = node.argument.as_numeric_literal();
  if (node.operator_ == ast::UnaryOperator::Delete && !p.minify && number != nullptr &&
      number->value == std::numeric_limits<double>::infinity()) {
    print_str(p, "(0,");
    print_soft_space(p);
    print_expression(p, node.argument, Precedence::Exponentiation, ctx);
    print_byte(p, ')');
    return;
  }
  print_expression(p, node.argument, Precedence::Exponentiation, ctx);
}

void print_update_expression(Printer& p, const ast::UpdateExpression& node, ExprContext ctx) {
  const uint8_t op = uint8_t(node.operator_);
  if (node.prefix) {
    print_space_before_operator(p, OperatorKind::Update, op);
    add_source_mapping(p, node.span);
    print_str(p, ast::as_str(node.operator_));
    set_prev_op(p, OperatorKind::Update, op);
    print_assignment_target(p, node.argument, Precedence::Prefix, ctx);
  } else {
    add_source_mapping(p, node.span);
    print_assignment_target(p, node.argument, Precedence::Postfix, ctx);
    add_end_mapping(p, node.argument.span());
    print_space_before_operator(p, OperatorKind::Update, op);
    print_str(p, ast::as_str(node.operator_));
    set_prev_op(p, OperatorKind::Update, op);
  }
}

Precedence simple_target_level(uint8_t tag) {
  using K = ast::SimpleAssignmentTargetKind;
  switch (K(tag)) {
    case K::TSAsExpression:
    case K::TSSatisfiesExpression:
      return Precedence::Relational;
    case K::TSTypeAssertion:
      return Precedence::Prefix;
    default:
      return Precedence::Comma;
  }
}

namespace {

// `exports` or `module.exports` (also `module["exports"]`), behind wrappers.
bool is_exports_object(Expression object) {
  return is_specific_id(object, "exports") ||
         is_specific_member_access(object, "module", "exports");
}

void print_maybe_default(Printer& p, ast::AssignmentTargetMaybeDefault target) {
  if (const ast::AssignmentTargetWithDefault* with_default =
          target.as_assignment_target_with_default()) {
    print_any_assignment_target(p, with_default->binding, ExprContext::empty());
    print_soft_space(p);
    print_byte(p, '=');
    print_soft_space(p);
    print_expression(p, with_default->init, Precedence::Comma, ExprContext::empty());
    return;
  }
  print_any_assignment_target(p, target.to_assignment_target(), ExprContext::empty());
}

// The identifier a key-value property assigns to, directly or behind a
// default.
const ast::IdentifierReference* target_identifier(ast::AssignmentTargetMaybeDefault target) {
  if (const ast::AssignmentTargetWithDefault* with_default =
          target.as_assignment_target_with_default()) {
    return with_default->binding.as_assignment_target_identifier();
  }
  return target.as_assignment_target_identifier();
}

void print_target_property(Printer& p, ast::AssignmentTargetProperty property) {
  if (const ast::AssignmentTargetPropertyIdentifier* shorthand =
          property.as_assignment_target_property_identifier()) {
    print_identifier_reference(p, shorthand->binding);
    if (shorthand->init.is_some()) {
      print_soft_space(p);
      print_byte(p, '=');
      print_soft_space(p);
      print_expression(p, shorthand->init, Precedence::Comma, ExprContext::empty());
    }
    return;
  }
  const ast::AssignmentTargetPropertyProperty& node =
      *property.as_assignment_target_property_property();
  if (p.minify && !node.computed) {
    if (const ast::IdentifierName* key = node.name.as_static_identifier()) {
      const ast::IdentifierReference* id = target_identifier(node.binding);
      if (id != nullptr && id->name == key->name) {
        print_maybe_default(p, node.binding);
        return;
      }
    }
  }
  print_property_key_maybe_computed(p, node.name, node.computed);
  print_byte(p, ':');
  print_soft_space(p);
  print_maybe_default(p, node.binding);
}

}  // namespace

void print_array_assignment_target(Printer& p, const ast::ArrayAssignmentTarget& node,
                                   ExprContext ctx) {
  nested(p, node.span, 1, [&] {
    (void)ctx;
    add_source_mapping(p, node.span);
    print_byte(p, '[');
    const size_t n = node.elements.size();
    for (size_t i = 0; i < n; ++i) {
      if (i != 0) {
        print_byte(p, ',');
        print_soft_space(p);
      }
      const ast::AssignmentTargetMaybeDefault element = node.elements[i];
      if (element.is_some()) print_maybe_default(p, element);
    }
    if (n != 0 && (node.elements[n - 1].is_none() || node.rest != nullptr)) print_byte(p, ',');
    if (node.rest != nullptr) {
      if (n != 0) print_soft_space(p);
      add_source_mapping(p, node.rest->span);
      print_str(p, "...");
      print_any_assignment_target(p, node.rest->target, ExprContext::empty());
    }
    print_byte(p, ']');
  });
}

void print_object_assignment_target(Printer& p, const ast::ObjectAssignmentTarget& node,
                                    ExprContext ctx) {
  nested(p, node.span, 1, [&] {
    (void)ctx;
    add_source_mapping(p, node.span);
    print_byte(p, '{');
    bool first = true;
    for (const ast::AssignmentTargetProperty property : node.properties) {
      if (!first) {
        print_byte(p, ',');
        print_soft_space(p);
      }
      first = false;
      print_target_property(p, property);
    }
    if (node.rest != nullptr) {
      if (!first) {
        print_byte(p, ',');
        print_soft_space(p);
      }
      print_str(p, "...");
      print_any_assignment_target(p, node.rest->target, ExprContext::empty());
    }
    print_byte(p, '}');
  });
}

void print_any_assignment_target(Printer& p, ast::AssignmentTarget target, ExprContext ctx) {
  if (const ast::ArrayAssignmentTarget* array = target.as_array_assignment_target()) {
    print_array_assignment_target(p, *array, ctx);
    return;
  }
  if (const ast::ObjectAssignmentTarget* object = target.as_object_assignment_target()) {
    print_object_assignment_target(p, *object, ctx);
    return;
  }
  print_assignment_target(p, target.to_simple_assignment_target(),
                          simple_target_level(target.tag()), ExprContext::empty());
}

void print_assignment_target(Printer& p, ast::SimpleAssignmentTarget target, Precedence level,
                             ExprContext ctx) {
  using K = ast::SimpleAssignmentTargetKind;
  switch (target.kind()) {
    case K::AssignmentTargetIdentifier:
      print_identifier_reference(p, *target.as_assignment_target_identifier());
      return;
    case K::TSAsExpression:
    case K::TSSatisfiesExpression: {
      const bool wrap = level >= Precedence::Relational;
      if (wrap) print_byte(p, '(');
      if (const ast::TSAsExpression* as = target.as_ts_as_expression()) {
        print_ts_as_like(p, as->expression, as->type_annotation, false, ctx);
      } else {
        const ast::TSSatisfiesExpression* sat = target.as_ts_satisfies_expression();
        print_ts_as_like(p, sat->expression, sat->type_annotation, true, ctx);
      }
      if (wrap) print_byte(p, ')');
      break;
    }
    case K::TSNonNullExpression: {
      const ast::TSNonNullExpression& node = *target.as_ts_non_null_expression();
      print_expression(p, node.expression, Precedence::Postfix, ctx);
      add_end_mapping(p, node.expression.span());
      print_byte(p, '!');
      set_prev_op(p, OperatorKind::Unary, uint8_t(ast::UnaryOperator::LogicalNot));
      if (level == Precedence::Postfix) add_end_mapping(p, target.span());
      return;
    }
    case K::TSTypeAssertion: {
      const bool wrap = level >= Precedence::Prefix;
      if (wrap) print_byte(p, '(');
      print_ts_type_assertion(p, *target.as_ts_type_assertion(), ctx);
      if (wrap) print_byte(p, ')');
      break;
    }
    case K::ComputedMemberExpression:
      print_computed_member_expression(p, *target.as_computed_member_expression(), ctx);
      break;
    case K::StaticMemberExpression:
      print_static_member_expression(p, *target.as_static_member_expression(), ctx);
      break;
    case K::PrivateFieldExpression:
      print_private_field_expression(p, *target.as_private_field_expression(), ctx);
      break;
    default:
      NUV_UNREACHABLE();
  }
  if (level == Precedence::Postfix) add_end_mapping(p, target.span());
}

namespace {

// `fn = function () {}` names the function "fn"; `(fn) = function () {}`
// does not. The parser drops the parentheses of a target, but the
// assignment's span still starts at the "(" they left behind.
bool keeps_cover_parentheses(const ast::AssignmentExpression& node) {
  using Op = ast::AssignmentOperator;
  if (node.operator_ != Op::Assign && node.operator_ != Op::LogicalAnd &&
      node.operator_ != Op::LogicalOr && node.operator_ != Op::LogicalNullish) {
    return false;
  }
  if (node.left.as_assignment_target_identifier() == nullptr) return false;
  if (node.span.is_empty() || node.left.span().start <= node.span.start) return false;
  const Expression right = ast::without_parentheses(node.right);
  if (const ast::Function* function = right.as_function_expression()) return !function->id;
  if (const ast::Class* klass = right.as_class_expression()) return !klass->id;
  return right.as_arrow_function_expression() != nullptr;
}

}  // namespace

void print_assignment_expression(Printer& p, const ast::AssignmentExpression& node,
                                 ExprContext ctx) {
  add_source_mapping(p, node.span);
  const ast::AssignmentTarget left = node.left;
  const ast::ComputedMemberExpression* member = left.as_computed_member_expression();
  if (p.minify && member != nullptr && member->expression.as_string_literal() != nullptr &&
      is_exports_object(member->object)) {
    // CommonJS tooling reads these keys: never a template literal.
    print_expression(p, member->object, Precedence::Postfix, ctx.only(ExprContext::kNoCall));
    add_end_mapping(p, member->object.span());
    if (member->optional) print_str(p, "?.");
    print_byte(p, '[');
    print_string_literal(p, *member->expression.as_string_literal(), /*allow_backtick=*/false);
    print_byte(p, ']');
  } else if (const ast::ArrayAssignmentTarget* array = left.as_array_assignment_target()) {
    print_array_assignment_target(p, *array, ctx);
  } else if (const ast::ObjectAssignmentTarget* object = left.as_object_assignment_target()) {
    print_object_assignment_target(p, *object, ctx);
  } else if (keeps_cover_parentheses(node)) {
    print_byte(p, '(');
    print_assignment_target(p, left.to_simple_assignment_target(), simple_target_level(left.tag()),
                            ExprContext::empty());
    print_byte(p, ')');
  } else {
    print_assignment_target(p, left.to_simple_assignment_target(), simple_target_level(left.tag()),
                            ExprContext::empty());
  }
  // "x! = y" must not become "x!=y".
  if (p.minify && node.operator_ == ast::AssignmentOperator::Assign &&
      p.prev_op_kind == OperatorKind::Unary &&
      p.prev_op_tag == uint8_t(ast::UnaryOperator::LogicalNot) && p.prev_op_end == out_len(p)) {
    print_hard_space(p);
  }
  print_soft_space(p);
  print_str(p, ast::as_str(node.operator_));
  print_soft_space(p);
  print_expression(p, node.right, Precedence::Comma, ctx);
}

void print_await_expression(Printer& p, const ast::AwaitExpression& node, ExprContext ctx) {
  print_space_before_identifier(p);
  add_source_mapping(p, node.span);
  print_str(p, "await");
  print_soft_space(p);
  print_expression(p, node.argument, Precedence::Exponentiation, ctx);
}

void print_yield_expression(Printer& p, const ast::YieldExpression& node, ExprContext ctx) {
  print_space_before_identifier(p);
  add_source_mapping(p, node.span);
  print_str(p, "yield");
  if (node.delegate) print_byte(p, '*');
  if (node.argument.is_some()) {
    print_soft_space(p);
    print_expression(p, node.argument, Precedence::Yield, ctx);
  }
}

void print_private_in_expression(Printer& p, const ast::PrivateInExpression& node) {
  add_source_mapping(p, node.span);
  print_private_identifier(p, node.left);
  print_str(p, " in ");
  print_expression(p, node.right, Precedence::Relational, ExprContext::no_in());
}

}  // namespace nuv::codegen
