// The expression entry: dispatch on the variant, the parenthesis decision,
// the end mappings after calls and member accesses, and the variants that
// are mostly parenthesis logic (conditional, sequence, TypeScript wrappers).
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::Expression;
using ast::ExpressionKind;

namespace {

bool at_mark(const Printer& p, size_t mark) { return out_len(p) == mark; }

// Prints "(" when `wrap`; the matching ")" comes from `close_paren`.
inline void open_paren(Printer& p, bool wrap) {
  if (wrap) print_byte(p, '(');
}
inline void close_paren(Printer& p, bool wrap) {
  if (wrap) print_byte(p, ')');
}

void print_expression_inner(Printer& p, Expression e, Precedence level, ExprContext ctx);

// Source parentheses are transparent. A chain of them is walked, not
// recursed.
void print_parenthesized(Printer& p, const ast::ParenthesizedExpression& node, Precedence level,
                         ExprContext ctx) {
  Expression inner = node.expression;
  if (level != Precedence::Postfix || !has_sourcemap(p)) {
    while (const ast::ParenthesizedExpression* paren = inner.as_parenthesized_expression()) {
      inner = paren->expression;
    }
    print_expression_inner(p, inner, level, ctx);
    return;
  }
  // With a source map, each layer maps its inner end, innermost first.
  std::vector<Span> spans;
  spans.push_back(inner.span());
  while (const ast::ParenthesizedExpression* paren = inner.as_parenthesized_expression()) {
    inner = paren->expression;
    spans.push_back(inner.span());
  }
  print_expression_inner(p, inner, level, ctx);
  for (size_t i = spans.size(); i-- > 0;) add_end_mapping(p, spans[i]);
}

bool is_object_pattern_left(const ast::AssignmentExpression& node) {
  return node.left.as_object_assignment_target() != nullptr;
}

void print_expression_inner(Printer& p, Expression e, Precedence level, ExprContext ctx) {
  switch (e.kind()) {
    case ExpressionKind::BooleanLiteral:
      print_boolean_literal(p, *e.as_boolean_literal());
      return;
    case ExpressionKind::NullLiteral:
      print_keyword_expression(p, e.span(), "null");
      return;
    case ExpressionKind::NumericLiteral:
      print_numeric_literal(p, *e.as_numeric_literal(), level, ctx);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    case ExpressionKind::BigIntLiteral:
      print_bigint_literal(p, *e.as_bigint_literal(), level);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    case ExpressionKind::RegExpLiteral:
      print_regexp_literal(p, *e.as_regexp_literal());
      return;
    case ExpressionKind::StringLiteral:
      print_string_literal(p, *e.as_string_literal(), /*allow_backtick=*/true);
      return;
    case ExpressionKind::TemplateLiteral:
      print_template_literal(p, *e.as_template_literal(), ctx);
      return;
    case ExpressionKind::IdentifierReference:
      print_identifier_reference(p, *e.as_identifier_reference());
      return;
    case ExpressionKind::Super:
      print_keyword_expression(p, e.span(), "super");
      return;
    case ExpressionKind::ArrayExpression:
      print_array_expression(p, *e.as_array_expression());
      return;
    case ExpressionKind::ArrowFunctionExpression: {
      const ast::ArrowFunctionExpression& node = *e.as_arrow_function_expression();
      if (node.pure && p.annotation) {
        print_annotation_marker(p, node.span.start, MarkerKind::NoSideEffects, false);
      }
      const bool wrap = level >= Precedence::Assignment || node.pife;
      open_paren(p, wrap);
      const ExprContext inner = ctx.without(ExprContext::kNoIn);
      print_arrow_function(p, node, ctx, inner, wrap ? inner : ctx);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::AssignmentExpression: {
      const ast::AssignmentExpression& node = *e.as_assignment_expression();
      const bool wrap = level >= Precedence::Assignment ||
                        (is_object_pattern_left(node) &&
                         (at_mark(p, p.start_of_statement) || at_mark(p, p.start_of_arrow_body)));
      open_paren(p, wrap);
      print_assignment_expression(p, node, ctx);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::AwaitExpression: {
      const bool wrap = level >= Precedence::Prefix;
      open_paren(p, wrap);
      print_await_expression(p, *e.as_await_expression(), ctx);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::BinaryExpression:
    case ExpressionKind::LogicalExpression:
      print_binary_expression(p, e, level, ctx);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    case ExpressionKind::CallExpression:
      print_call_expression(p, *e.as_call_expression(), level, ctx);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    case ExpressionKind::ChainExpression: {
      const bool wrap = level >= Precedence::Postfix || ctx.has_no_call();
      open_paren(p, wrap);
      print_chain_expression(p, *e.as_chain_expression(), Precedence::Lowest, ExprContext::empty());
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::ClassExpression: {
      const ast::Class& node = *e.as_class_expression();
      const bool wrap =
          node.type == ast::ClassType::ClassExpression && at_statement_or_export_start(p);
      open_paren(p, wrap);
      print_class(p, node, ctx.without(ExprContext::kNoCall));
      close_paren(p, wrap);
      return;
    }
    case ExpressionKind::ConditionalExpression: {
      const bool wrap = level >= Precedence::Conditional;
      open_paren(p, wrap);
      // Unwrapped in a for-statement init, its test and alternate still
      // must not show a bare `in`.
      print_conditional_expression(p, *e.as_conditional_expression(),
                                   wrap ? ctx.without(ExprContext::kNoIn) : ctx);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::FunctionExpression: {
      const ast::Function& node = *e.as_function_expression();
      // Whether the function stands first in a statement is decided before
      // the marker is printed: "/* marker */ function () {}" at a statement
      // start would read back as a declaration.
      const bool at_start = at_statement_or_export_start(p);
      if (node.pure && p.annotation) {
        print_annotation_marker(p, node.span.start, MarkerKind::NoSideEffects, false);
      }
      const bool expression_type = node.type == ast::FunctionType::FunctionExpression ||
                                   node.type == ast::FunctionType::TSEmptyBodyFunctionExpression;
      const bool wrap = expression_type && (at_start || node.pife);
      open_paren(p, wrap);
      print_function(p, node, ctx.without(ExprContext::kNoCall));
      close_paren(p, wrap);
      return;
    }
    case ExpressionKind::ImportExpression: {
      const bool wrap = level >= Precedence::New || ctx.has_no_call();
      open_paren(p, wrap);
      print_import_expression(p, *e.as_import_expression());
      close_paren(p, wrap);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::NewExpression: {
      const ast::NewExpression& node = *e.as_new_expression();
      const bool marker = node.pure && p.annotation;
      const bool wrap = level >= Precedence::Call || (level >= Precedence::Postfix && marker);
      open_paren(p, wrap);
      print_new_expression(p, node, level, ctx, marker);
      close_paren(p, wrap);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::ObjectExpression:
      print_object_expression(p, *e.as_object_expression());
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    case ExpressionKind::ParenthesizedExpression:
      print_parenthesized(p, *e.as_parenthesized_expression(), level, ctx);
      return;
    case ExpressionKind::SequenceExpression: {
      const bool wrap = level >= Precedence::Comma;
      open_paren(p, wrap);
      print_sequence_expression(p, *e.as_sequence_expression(), ctx);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::TaggedTemplateExpression:
      print_tagged_template(p, *e.as_tagged_template_expression(), ctx);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    case ExpressionKind::ThisExpression:
      print_keyword_expression(p, e.span(), "this");
      return;
    case ExpressionKind::UnaryExpression: {
      const bool wrap = level >= Precedence::Prefix;
      open_paren(p, wrap);
      print_unary_expression(p, *e.as_unary_expression(), ctx);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::UpdateExpression: {
      const ast::UpdateExpression& node = *e.as_update_expression();
      const bool wrap = node.prefix ? level >= Precedence::Prefix : level >= Precedence::Postfix;
      open_paren(p, wrap);
      print_update_expression(p, node, ctx);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::YieldExpression: {
      const bool wrap = level >= Precedence::Assignment;
      open_paren(p, wrap);
      print_yield_expression(p, *e.as_yield_expression(),
                             wrap ? ExprContext::empty() : ctx.only(ExprContext::kNoIn));
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::PrivateInExpression: {
      // `#x in o` is an "in" test too: a for-statement init must not read
      // it as the head of a for-in statement.
      const bool wrap = level >= Precedence::Relational || ctx.has_no_in();
      open_paren(p, wrap);
      print_private_in_expression(p, *e.as_private_in_expression());
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::ImportMeta:
      print_keyword_expression(p, e.span(), "import.meta");
      return;
    case ExpressionKind::NewTarget:
      print_keyword_expression(p, e.span(), "new.target");
      return;
    case ExpressionKind::JSXElement:
    case ExpressionKind::JSXFragment: {
      // `<a />.b`, `<a />()` and `<a />!` do not read back: an element is
      // no member object, callee or operand of a postfix operator.
      const bool wrap = level >= Precedence::Postfix;
      open_paren(p, wrap);
      if (e.kind() == ExpressionKind::JSXElement) {
        print_jsx_element(p, *e.as_jsx_element(), ctx);
      } else {
        print_jsx_fragment(p, *e.as_jsx_fragment(), ctx);
      }
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::TSAsExpression:
    case ExpressionKind::TSSatisfiesExpression: {
      const bool satisfies = e.kind() == ExpressionKind::TSSatisfiesExpression;
      const bool wrap = level >= Precedence::Relational;
      open_paren(p, wrap);
      if (satisfies) {
        const ast::TSSatisfiesExpression& node = *e.as_ts_satisfies_expression();
        print_ts_as_like(p, node.expression, node.type_annotation, true, ctx);
      } else {
        const ast::TSAsExpression& node = *e.as_ts_as_expression();
        print_ts_as_like(p, node.expression, node.type_annotation, false, ctx);
      }
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::TSTypeAssertion: {
      const bool wrap = level >= Precedence::Prefix;
      open_paren(p, wrap);
      print_ts_type_assertion(p, *e.as_ts_type_assertion(), ctx);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::TSNonNullExpression:
      print_ts_non_null(p, *e.as_ts_non_null_expression(), level, ctx);
      return;
    case ExpressionKind::TSInstantiationExpression: {
      const ast::TSInstantiationExpression& node = *e.as_ts_instantiation_expression();
      const bool wrap = level >= Precedence::Postfix;
      open_paren(p, wrap);
      // Type arguments follow a member-level operand: `(a++)<T>`,
      // `(f<T>)<U>` and `(<a />)<T>` keep their parentheses.
      p.chain_link = true;
      print_expression(p, node.expression, Precedence::Postfix, ctx);
      if (node.type_arguments != nullptr) print_ts_type_arguments(p, *node.type_arguments, ctx);
      if (!wrap && p.minify) print_hard_space(p);
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::V8IntrinsicExpression: {
      const bool wrap = level >= Precedence::Postfix || ctx.has_no_call();
      open_paren(p, wrap);
      print_v8_intrinsic(p, *e.as_v8_intrinsic_expression());
      close_paren(p, wrap);
      if (wrap && level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    }
    case ExpressionKind::ComputedMemberExpression:
      print_computed_member_expression(p, *e.as_computed_member_expression(), ctx);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    case ExpressionKind::StaticMemberExpression:
      print_static_member_expression(p, *e.as_static_member_expression(), ctx);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
    case ExpressionKind::PrivateFieldExpression:
      print_private_field_expression(p, *e.as_private_field_expression(), ctx);
      if (level == Precedence::Postfix) add_end_mapping(p, e.span());
      return;
  }
  // The unused tags between V8IntrinsicExpression and
  // ComputedMemberExpression, none, or a corrupt tag.
  NUV_UNREACHABLE();
}

}  // namespace

namespace {

[[gnu::noinline, maybe_unused]] void print_nested_expression(Printer& p, Expression e,
                                                             Precedence level, ExprContext ctx) {
  nested(p, e.span(), take_chain_link(p), [&] { print_expression_inner(p, e, level, ctx); });
}

}  // namespace

void print_expression(Printer& p, Expression e, Precedence level, ExprContext ctx) {
  // The commonest expression nests nothing: within the budget it takes no
  // level (which it would give back at once) and no stack check. Both ways
  // end in a call of their own, so this entry keeps no frame.
  if (const ast::IdentifierReference* id = e.as_identifier_reference();
      id != nullptr && p.stack.depth() < kMaxNestingDepth) {
    p.chain_link = false;
    print_identifier_reference(p, *id);
    return;
  }
  if constexpr (kThreadSanitizer) {
    // Its hooks keep calls out of tail position: a call here would be one
    // more frame a level, and the segments are sized by frames there.
    nested(p, e.span(), take_chain_link(p), [&] { print_expression_inner(p, e, level, ctx); });
  } else {
    print_nested_expression(p, e, level, ctx);
  }
}

void print_conditional_expression(Printer& p, const ast::ConditionalExpression& node,
                                  ExprContext ctx) {
  const ExprContext no_in = ctx.only(ExprContext::kNoIn);
  // A `?` after a type would be read as part of it: the test is
  // parenthesized whole (`(a & b as T) ? c : d`).
  print_expression(p, node.test,
                   ends_in_bare_type(node.test) ? Precedence::Postfix : Precedence::Conditional,
                   no_in);
  print_soft_space(p);
  print_byte(p, '?');
  print_soft_space(p);
  print_expression_annotation_comments(p, node.consequent);
  print_expression(p, node.consequent, Precedence::Yield, ExprContext::empty());
  const bool consequent_ends_in_paren = last_byte_or_zero(p) == ')';
  print_soft_space(p);
  print_byte(p, ':');
  print_soft_space(p);
  print_leading_comments_of(p, node.alternate);
  // In TypeScript `a ? (b, c) : p => f(): T => x` would read back with
  // `(b, c): p => f()` as an arrow with a return type, the `:` after `f()`
  // taken for the conditional's: after a parenthesized sequence, an arrow
  // alternate keeps parentheses of its own. Minified, its parameter may be
  // bare, and then any group the consequent ends in reads as parameters
  // (`a ? p => (c, d) : q => (q): T => x`): after a `)` it keeps them too.
  const bool arrow_after_group =
      p.dialect.typescript &&
      ast::without_parentheses(node.alternate).kind() == ExpressionKind::ArrowFunctionExpression &&
      (ast::without_parentheses(node.consequent).kind() == ExpressionKind::SequenceExpression ||
       (p.minify && consequent_ends_in_paren));
  print_expression(p, node.alternate,
                   arrow_after_group ? Precedence::Assignment : Precedence::Yield, no_in);
}

void print_sequence_expression(Printer& p, const ast::SequenceExpression& node, ExprContext ctx) {
  const ExprContext inner = ctx.without(ExprContext::kNoCall);
  bool first = true;
  for (const Expression e : node.expressions) {
    if (!first) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    first = false;
    print_expression(p, e, Precedence::Lowest, inner);
  }
}

void print_ts_as_like(Printer& p, Expression expression, const ast::TSType& type, bool satisfies,
                      ExprContext ctx) {
  // `yield as T` and `await as T` read as a yield or await of `as` even
  // where the word is a plain identifier, so the operand whose text ends in
  // one is parenthesized (`(<T>await) as U`).
  Expression last = ast::without_parentheses(expression);
  for (uint32_t guard = 0; guard < (1u << 20); ++guard) {
    if (const ast::UnaryExpression* unary = last.as_unary_expression()) {
      last = ast::without_parentheses(unary->argument);
    } else if (const ast::TSTypeAssertion* assertion = last.as_ts_type_assertion()) {
      last = ast::without_parentheses(assertion->expression);
    } else if (const ast::AwaitExpression* await = last.as_await_expression()) {
      last = ast::without_parentheses(await->argument);
    } else if (const ast::UpdateExpression* update = last.as_update_expression();
               update != nullptr && update->prefix) {
      last = ast::without_parentheses(update->argument.to_expression());
    } else {
      break;
    }
  }
  const ast::IdentifierReference* id = last.as_identifier_reference();
  const bool keyword_like = id != nullptr && (id->name == "yield" || id->name == "await");
  if (keyword_like) print_byte(p, '(');
  p.chain_link = true;
  print_expression(p, expression, Precedence::Exponentiation, ctx);
  if (keyword_like) print_byte(p, ')');
  print_soft_space(p);
  print_space_before_identifier(p);
  print_str(p, satisfies ? "satisfies" : "as");
  if (!p.minify || ts_type_starts_with_word(type)) print_hard_space(p);
  print_ts_type(p, type, ctx);
}

void print_ts_type_assertion(Printer& p, const ast::TSTypeAssertion& node, ExprContext ctx) {
  if (last_byte_or_zero(p) == '<') print_hard_space(p);
  print_byte(p, '<');
  if (node.type_annotation.kind() == ast::TSTypeKind::TSFunctionType) print_hard_space(p);
  print_ts_type(p, node.type_annotation, ctx);
  print_byte(p, '>');
  print_expression(p, node.expression, Precedence::Exponentiation, ctx);
}

void print_ts_non_null(Printer& p, const ast::TSNonNullExpression& node, Precedence level,
                       ExprContext ctx) {
  p.chain_link = true;
  print_expression(p, node.expression, Precedence::Postfix, ctx);
  add_end_mapping(p, node.expression.span());
  print_byte(p, '!');
  set_prev_op(p, OperatorKind::Unary, uint8_t(ast::UnaryOperator::LogicalNot));
  if (level == Precedence::Postfix) add_end_mapping(p, node.span);
}

}  // namespace nuv::codegen
