// Postfix expressions: calls, `new`, `import()`, V8 intrinsics, member
// accesses, optional chains and tagged templates, with the argument lists
// they share.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::Expression;

namespace {

// The closing parenthesis maps to the source's closing parenthesis.
void add_closing_paren_mapping(Printer& p, Span span) { add_closing_mapping(p, span); }

// Each argument starts with an empty context, because the parentheses of the list shield it from
// restrictions on the call. The Comma level makes a sequence keep its parentheses; `f((a, b))`
// would otherwise become a call with two arguments.
void print_argument(Printer& p, const ast::Argument& argument) {
  if (const ast::SpreadElement* spread = argument.as_spread_element()) {
    print_spread_element(p, *spread);
  } else {
    print_expression(p, argument.to_expression(), Precedence::Comma, ExprContext::empty());
  }
}

void print_arguments_multiline(Printer& p, const ArenaVec<ast::Argument>& arguments) {
  bool first = true;
  for (const ast::Argument& argument : arguments) {
    if (!first) print_byte(p, ',');
    first = false;
    // print_inner_comments returns whether it printed anything. The newline is added only when it
    // did not, so each argument starts on its own line either way.
    if (!print_inner_comments(p, argument.span().start)) print_soft_newline(p);
    print_indent(p);
    print_argument(p, argument);
  }
}

bool any_argument_has_comments(const Printer& p, const ArenaVec<ast::Argument>& arguments) {
  // Skips the walk over the arguments when there are no comments at all.
  if (p.comments.empty()) return false;
  for (const ast::Argument& argument : arguments) {
    if (has_comments_at(p, argument.span().start)) return true;
  }
  return false;
}

// Covers the two standard functions that take a property name as second argument;
// print_call_expression uses this to choose how that name is quoted.
bool is_define_property(Expression callee) {
  return is_specific_member_access(callee, "Object", "defineProperty") ||
         is_specific_member_access(callee, "Reflect", "defineProperty");
}

}  // namespace

void print_spread_element(Printer& p, const ast::SpreadElement& node) {
  add_source_mapping(p, node.span);
  print_str(p, "...");
  print_expression(p, node.argument, Precedence::Comma, ExprContext::empty());
}

void print_arguments(Printer& p, Span span, const ArenaVec<ast::Argument>& arguments) {
  print_byte(p, '(');
  // The span's end is exclusive, so `end - 1` is the closing parenthesis: `f(a, b)` at 0 to 7 has
  // it at 6. The test for 0 comes first so that an end of 0 is never decremented.
  if (span.end > 0 && has_comments_at(p, span.end - 1)) {
    // Comments before ")": one argument per line, the comments on their own.
    indent_in(p);
    print_arguments_multiline(p, arguments);
    if (!print_inner_comments(p, span.end - 1)) print_soft_newline(p);
    indent_out(p);
    // The indent level is lowered first, so the closing parenthesis lines up with the line that
    // opened the call.
    print_indent(p);
  } else if (any_argument_has_comments(p, arguments)) {
    indent_in(p);
    print_arguments_multiline(p, arguments);
    print_soft_newline(p);
    indent_out(p);
    print_indent(p);
  } else {
    bool first = true;
    for (const ast::Argument& argument : arguments) {
      if (!first) {
        print_byte(p, ',');
        print_soft_space(p);
      }
      first = false;
      print_argument(p, argument);
    }
  }
  add_closing_paren_mapping(p, span);
  print_byte(p, ')');
}

void print_call_expression(Printer& p, const ast::CallExpression& node, Precedence level,
                           ExprContext ctx) {
  // Both marks are compared before anything is written, since an opening parenthesis or a pure
  // marker would change the output length and the match would be lost.
  const bool at_default_export = out_len(p) == p.start_of_default_export;
  const bool at_statement = out_len(p) == p.start_of_statement;
  const bool marker = node.pure && p.annotation;
  // A call inside the callee of `new` needs parentheses, or `new` would take the call's arguments
  // as its own. For `new (f().x)()` the member printer passes the no-call flag on to `f()`, which
  // gives `new (f()).x()`. At Postfix level a marked call is wrapped too, so that the marker
  // covers this call and not the longer chain around it.
  const bool wrap =
      level >= Precedence::New || ctx.has_no_call() || (level == Precedence::Postfix && marker);
  if (wrap) print_byte(p, '(');
  if (marker) {
    add_source_mapping(p, node.span);
    print_annotation_marker(p, node.span.start, MarkerKind::Pure, false);
  }
  // The callee's first token now stands where the call began. Both marks
  // move when both matched: at the very start of the output they are both
  // zero, and an object-literal callee reads only the statement mark.
  if (at_default_export) p.start_of_default_export = out_len(p);
  if (at_statement) p.start_of_statement = out_len(p);
  p.chain_link = true;
  print_expression(p, node.callee, Precedence::Postfix, ExprContext::empty());
  add_end_mapping(p, node.callee.span());
  // The order is fixed by the grammar: an optional call with type arguments reads `f?.<T>(x)`.
  if (node.optional) print_str(p, "?.");
  if (node.type_arguments != nullptr) print_ts_type_arguments(p, *node.type_arguments, ctx);

  const ArenaVec<ast::Argument>& args = node.arguments;
  const ast::StringLiteral* required = p.minify ? common_js_require(node) : nullptr;
  // The size test must stay ahead of the access to `args[1]`. Without minify neither special case
  // applies and the call takes the ordinary path through print_arguments.
  const bool define_property = p.minify && args.size() >= 2 &&
                               args[1].as_string_literal() != nullptr &&
                               is_define_property(node.callee);
  if (define_property || required != nullptr) {
    // CommonJS tooling reads these strings: never a template literal.
    print_byte(p, '(');
    if (required != nullptr) {
      print_string_literal(p, *required, /*allow_backtick=*/false);
    } else {
      for (size_t i = 0; i < args.size(); ++i) {
        if (i != 0) print_byte(p, ',');
        // Only the property name is forced to a plain string; the other arguments print as usual.
        if (i == 1) {
          print_string_literal(p, *args[1].as_string_literal(), /*allow_backtick=*/false);
        } else {
          print_argument(p, args[i]);
        }
      }
    }
    add_closing_paren_mapping(p, node.span);
    print_byte(p, ')');
  } else {
    print_arguments(p, node.span, args);
  }
  if (wrap) print_byte(p, ')');
}

void print_new_expression(Printer& p, const ast::NewExpression& node, Precedence level,
                          ExprContext ctx, bool pure_marker) {
  if (pure_marker) print_annotation_marker(p, node.span.start, MarkerKind::Pure, false);
  print_space_before_identifier(p);
  add_source_mapping(p, node.span);
  print_str(p, "new");
  print_soft_space(p);
  // The no-call context travels down through member objects, so a call buried in the callee is
  // still found and wrapped.
  print_expression(p, node.callee, Precedence::New, ExprContext::no_call());
  if (node.type_arguments != nullptr) print_ts_type_arguments(p, *node.type_arguments, ctx);
  // `new C<T>` without `()` would read its type arguments as comparisons.
  if (p.minify && node.arguments.is_empty() && level < Precedence::Postfix &&
      node.type_arguments == nullptr) {
    return;
  }
  print_arguments(p, node.span, node.arguments);
}

void print_import_expression(Printer& p, const ast::ImportExpression& node) {
  const Span span = node.span;
  bool comments_before_close = false;
  bool multiline = false;
  // The layout is settled before the opening parenthesis is written, since a comment at the end or
  // before the second argument already decides the indentation of the first.
  if (p.annotation) {
    comments_before_close = span.end > 0 && has_comments_at(p, span.end - 1);
    multiline = comments_before_close || has_comments_at(p, node.source.span().start) ||
                (node.options.is_some() && has_comments_at(p, node.options.span().start));
  }
  print_space_before_identifier(p);
  add_source_mapping(p, span);
  print_str(p, "import");
  // The phase is part of the callee syntax, as in `import.defer(x)`, so it comes before the
  // parenthesis.
  if (node.phase.has_value()) {
    print_byte(p, '.');
    print_str(p, ast::as_str(node.phase.value()));
  }
  print_byte(p, '(');
  if (multiline) indent_in(p);
  // Three outcomes: comments were printed and only the indent is missing; the call is multiline
  // without comments here and needs its own line break; or the source follows the parenthesis
  // directly.
  if (print_inner_comments(p, node.source.span().start)) {
    print_indent(p);
  } else if (multiline) {
    print_soft_newline(p);
    print_indent(p);
  }
  print_expression(p, node.source, Precedence::Comma, ExprContext::empty());
  if (node.options.is_some()) {
    print_byte(p, ',');
    if (multiline) {
      print_soft_newline(p);
      print_indent(p);
    } else {
      print_soft_space(p);
    }
    print_expression(p, node.options, Precedence::Comma, ExprContext::empty());
  }
  if (multiline) {
    if (!comments_before_close || !print_inner_comments(p, span.end - 1)) print_soft_newline(p);
    indent_out(p);
  }
  print_byte(p, ')');
}

// Prints the `%Name(args)` form; the argument list is shared with ordinary calls, including its
// comment handling.
void print_v8_intrinsic(Printer& p, const ast::V8IntrinsicExpression& node) {
  add_source_mapping(p, node.span);
  print_byte(p, '%');
  print_name(p, node.name.span, node.name.name);
  print_arguments(p, node.span, node.arguments);
}

void print_computed_member_expression(Printer& p, const ast::ComputedMemberExpression& node,
                                      ExprContext ctx) {
  // No statement may begin with "let [".
  const ast::IdentifierReference* id = get_identifier_reference(node.object);
  // The check does not depend on position: `let` as object is wrapped wherever it occurs, giving
  // `(let)[0]`.
  const bool wrap = id != nullptr && id->name == "let";
  if (wrap) print_byte(p, '(');
  p.chain_link = true;
  // Only the no-call flag is passed on to the object, which is still part of a surrounding `new`
  // callee.
  print_expression(p, node.object, Precedence::Postfix, ctx.only(ExprContext::kNoCall));
  add_end_mapping(p, node.object.span());
  if (wrap) print_byte(p, ')');
  if (node.optional) print_str(p, "?.");
  print_byte(p, '[');
  // The brackets delimit the index, so it needs neither a precedence nor the no-call flag: in `new
  // a[f()]` the call stays bare.
  print_expression(p, node.expression, Precedence::Lowest, ExprContext::empty());
  print_byte(p, ']');
}

namespace {

// Shared by the static and private member printers: writes the object and the accessor, and leaves
// the name to the caller.
void print_member_object(Printer& p, Expression object, bool optional, ExprContext ctx) {
  p.chain_link = true;
  print_expression(p, object, Precedence::Postfix, ctx.only(ExprContext::kNoCall));
  add_end_mapping(p, object.span());
  if (optional) {
    // Only the question mark; the dot printed below for both forms completes `?.`.
    print_byte(p, '?');
  } else if (p.number_end == out_len(p)) {
    // "1.x" would read as the number "1." followed by "x".
    print_hard_space(p);
  }
  print_byte(p, '.');
}

}  // namespace

void print_static_member_expression(Printer& p, const ast::StaticMemberExpression& node,
                                    ExprContext ctx) {
  print_member_object(p, node.object, node.optional, ctx);
  print_name(p, node.property.span, node.property.name);
}

void print_private_field_expression(Printer& p, const ast::PrivateFieldExpression& node,
                                    ExprContext ctx) {
  print_member_object(p, node.object, node.optional, ctx);
  print_private_identifier(p, node.field);
}

// Adds no syntax for the chain itself: each `?.` comes from the `optional` flag of a link, printed
// by that link's own printer. Only a call receives `level`, because it decides about its own
// parentheses.
void print_chain_expression(Printer& p, const ast::ChainExpression& node, Precedence level,
                            ExprContext ctx) {
  const ast::ChainElement element = node.expression;
  switch (element.kind()) {
    case ast::ChainElementKind::CallExpression:
      print_call_expression(p, *element.as_call_expression(), level, ctx);
      break;
    case ast::ChainElementKind::TSNonNullExpression: {
      const ast::TSNonNullExpression& non_null = *element.as_ts_non_null_expression();
      print_expression(p, non_null.expression, Precedence::Postfix, ctx);
      add_end_mapping(p, non_null.expression.span());
      print_byte(p, '!');
      // Records the non-null `!` as if it were a logical not, so that later checks of the previous
      // operator see the character that was just written.
      set_prev_op(p, OperatorKind::Unary, uint8_t(ast::UnaryOperator::LogicalNot));
      break;
    }
    case ast::ChainElementKind::ComputedMemberExpression:
      print_computed_member_expression(p, *element.as_computed_member_expression(), ctx);
      break;
    case ast::ChainElementKind::StaticMemberExpression:
      print_static_member_expression(p, *element.as_static_member_expression(), ctx);
      break;
    case ast::ChainElementKind::PrivateFieldExpression:
      print_private_field_expression(p, *element.as_private_field_expression(), ctx);
      break;
    default:
      NUV_UNREACHABLE();
  }
  // Postfix is the level that the printers here pass for an object, callee or tag, so this marks
  // where the chain ends inside a longer expression.
  if (level == Precedence::Postfix) add_end_mapping(p, element.span());
}

void print_tagged_template(Printer& p, const ast::TaggedTemplateExpression& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  p.chain_link = true;
  print_expression(p, node.tag, Precedence::Postfix, ctx.only(ExprContext::kNoCall));
  add_end_mapping(p, node.tag.span());
  if (node.type_arguments != nullptr) print_ts_type_arguments(p, *node.type_arguments, ctx);
  // The added flag tells the template printer that this literal has a tag; the rest of ctx is
  // kept, unlike for the tag expression, which receives only the no-call flag.
  print_template_literal(p, node.quasi, ctx.with(ExprContext::kTaggedTemplate));
}

}  // namespace nuv::codegen
