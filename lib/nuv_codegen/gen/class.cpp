// Classes: decorators, the header, the body and its five kinds of element
// with their modifiers in a fixed order.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::Expression;

namespace {

// A decorator may stand bare only as an identifier followed by `.name` and
// `.#name` accesses, optionally called once; anything else needs
// parentheses, or `@(a[b].c)` would read back as `@a` applied to `[b].c`.
bool decorator_is_bare(Expression e) {
  // Only the outermost call is peeled off. `f()` leaves `f` and can pass, while `f()()` leaves the
  // call `f()`, which the loop below turns down.
  if (const ast::CallExpression* call = e.as_call_expression()) e = call->callee;
  while (true) {
    if (const ast::StaticMemberExpression* member = e.as_static_member_expression()) {
      // One optional link is enough to refuse the whole chain, so `a?.b` gets parentheses even
      // though `a.b` would stay bare.
      if (member->optional) return false;
      e = member->object;
    } else if (const ast::PrivateFieldExpression* field = e.as_private_field_expression()) {
      if (field->optional) return false;
      e = field->object;
    } else {
      // The chain has to end in a plain identifier. `foo.bar` steps down to `foo` and passes,
      // while `this.x` ends at `this` and fails, as does any computed access met on the way.
      return e.kind() == ast::ExpressionKind::IdentifierReference;
    }
  }
}

// The space after the word is a soft one and disappears in minified output. Whatever comes next
// must therefore ask for its own separator, which is how the same call yields `static x` but
// `static#y`.
void print_modifier(Printer& p, std::string_view word) {
  print_space_before_identifier(p);
  print_str(p, word);
  print_soft_space(p);
}

void print_accessibility(Printer& p, ast::OptionalByte<ast::TSAccessibility, 255> accessibility) {
  if (accessibility.has_value()) print_modifier(p, ast::as_str(accessibility.value()));
}

// A missing value prints nothing, not even the `=`. Comma precedence puts parentheses around a
// sequence, as in `x = (a, b)`; without them the value would end at the first comma.
void print_initializer(Printer& p, Expression value) {
  if (value.is_none()) return;
  print_soft_space(p);
  print_byte(p, '=');
  print_soft_space(p);
  print_expression(p, value, Precedence::Comma, ExprContext::empty());
}

void print_static_block(Printer& p, const ast::StaticBlock& node) {
  add_source_mapping(p, node.span);
  print_str(p, "static");
  print_soft_space(p);
  add_source_mapping(p, node.span);
  print_byte(p, '{');
  // Comments waiting before the closing brace also force the multi-line form, since an empty body
  // would otherwise leave them no place to be printed. With neither statements nor comments the
  // result is `static {}`.
  if (!node.body.is_empty() || has_pending_statement_comments(p, node.span.end)) {
    print_soft_newline(p);
    indent_in(p);
    for (const ast::Statement s : node.body) {
      print_statement_comments(p, s.span().start);
      // This pays the semicolon owed by the previous statement. Nothing pays for the last one, so
      // a minified block reads `static{f()}`.
      print_semicolon_if_needed(p);
      print_statement(p, s, ExprContext::empty());
    }
    print_statement_comments(p, node.span.end);
    indent_out(p);
    print_indent(p);
    add_closing_mapping(p, node.span);
  }
  print_byte(p, '}');
  // The closing brace ends the last statement. If the flag stayed set, the next class element
  // would start by printing a stray `;`.
  p.needs_semicolon = false;
}

// Modifiers come out in the order of these tests, whatever order the source had: accessibility,
// abstract, static, override, get or set, async, then `*`. The caller adds the line break.
void print_method_definition(Printer& p, const ast::MethodDefinition& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_decorators(p, node.decorators, ctx);
  print_accessibility(p, node.accessibility);
  if (node.type == ast::MethodDefinitionType::TSAbstractMethodDefinition) {
    print_modifier(p, "abstract");
  }
  if (node.static_) print_modifier(p, "static");
  if (node.override) print_modifier(p, "override");
  if (node.kind == ast::MethodDefinitionKind::Get) print_modifier(p, "get");
  if (node.kind == ast::MethodDefinitionKind::Set) print_modifier(p, "set");
  // `async` and the generator mark belong to the function value, while `static`, `override` and
  // the accessor kind belong to the method node, so the prefix is gathered from both.
  const ast::Function& f = *node.value;
  if (f.async) print_modifier(p, "async");
  if (f.generator) print_byte(p, '*');
  print_property_key_maybe_computed(p, node.key, node.computed);
  if (node.optional) print_byte(p, '?');
  if (f.type_parameters != nullptr) print_ts_type_parameters(p, *f.type_parameters, ctx);
  print_parameter_list(p, f.this_param, *f.params, ctx);
  print_type_annotation_suffix(p, f.return_type, ctx);
  if (f.body != nullptr) {
    print_soft_space(p);
    print_function_body(p, *f.body, ctx);
  } else {
    // An overload or abstract signature needs its semicolon in both modes, so it is written at
    // once instead of being left as owed. Minified output then reads `m();m(){}`.
    print_byte(p, ';');
  }
}

// Unlike a method, a field prints no terminator here; print_class_element settles that after the
// call. `declare` goes ahead of the accessibility word.
void print_property_definition(Printer& p, const ast::PropertyDefinition& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_decorators(p, node.decorators, ctx);
  if (node.declare) print_modifier(p, "declare");
  print_accessibility(p, node.accessibility);
  if (node.type == ast::PropertyDefinitionType::TSAbstractPropertyDefinition) {
    print_modifier(p, "abstract");
  }
  if (node.static_) print_modifier(p, "static");
  if (node.override) print_modifier(p, "override");
  if (node.readonly) print_modifier(p, "readonly");
  print_property_key_maybe_computed(p, node.key, node.computed);
  if (node.optional) print_byte(p, '?');
  if (node.definite) print_byte(p, '!');
  print_type_annotation_suffix(p, node.type_annotation, ctx);
  print_initializer(p, node.value);
}

void print_accessor_property(Printer& p, const ast::AccessorProperty& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_decorators(p, node.decorators, ctx);
  print_accessibility(p, node.accessibility);
  if (node.type == ast::AccessorPropertyType::TSAbstractAccessorProperty) {
    print_modifier(p, "abstract");
  }
  if (node.static_) print_modifier(p, "static");
  if (node.override) print_modifier(p, "override");
  // The keyword is not sent through print_modifier because the separator after it depends on the
  // key, which the two branches below decide.
  print_space_before_identifier(p);
  print_str(p, "accessor");
  if (node.computed) {
    print_soft_space(p);
    print_byte(p, '[');
    print_property_key(p, node.key);
    print_byte(p, ']');
  } else {
    // A private name starts with `#` and cannot run into the keyword, so minified output may write
    // `accessor#z`. An ordinary name keeps the space, or `accessor z` would become one word.
    if (!(p.minify && node.key.as_private_identifier() != nullptr)) print_hard_space(p);
    print_property_key_maybe_computed(p, node.key, false);
  }
  if (node.definite) print_byte(p, '!');
  print_type_annotation_suffix(p, node.type_annotation, ctx);
  print_initializer(p, node.value);
}

// Blocks and methods are complete when printed and need only a soft newline. The other three kinds
// end in a semicolon, which minified output holds back until another element follows.
void print_class_element(Printer& p, ast::ClassElement element, ExprContext ctx) {
  switch (element.kind()) {
    case ast::ClassElementKind::StaticBlock:
      print_static_block(p, *element.as_static_block());
      print_soft_newline(p);
      return;
    case ast::ClassElementKind::MethodDefinition:
      print_method_definition(p, *element.as_method_definition(), ctx);
      print_soft_newline(p);
      return;
    case ast::ClassElementKind::PropertyDefinition:
      print_property_definition(p, *element.as_property_definition(), ctx);
      print_semicolon_after_statement(p);
      return;
    case ast::ClassElementKind::AccessorProperty:
      print_accessor_property(p, *element.as_accessor_property(), ctx);
      print_semicolon_after_statement(p);
      return;
    case ast::ClassElementKind::TSIndexSignature:
      print_ts_index_signature(p, *element.as_ts_index_signature(), ctx);
      print_semicolon_after_statement(p);
      return;
  }
  NUV_UNREACHABLE();
}

void print_class_body(Printer& p, const ast::ClassBody& body, ExprContext ctx) {
  add_source_mapping(p, body.span);
  print_byte(p, '{');
  if (!body.body.is_empty()) {
    print_soft_newline(p);
    indent_in(p);
    for (const ast::ClassElement element : body.body) {
      // The semicolon owed by the previous field has to come out before this element's comments
      // and indentation. None is paid after the loop, which gives `class A{x=1;y}` with no `;`
      // before the brace.
      print_semicolon_if_needed(p);
      print_comments_at(p, element.span().start);
      print_indent(p);
      print_class_element(p, element, ctx);
    }
    indent_out(p);
    print_indent(p);
  }
  add_closing_mapping(p, body.span);
  print_byte(p, '}');
}

}  // namespace

// No terminator is printed; the class body adds it. The modifiers carry a fixed space, so it stays
// in minified output too.
void print_ts_index_signature(Printer& p, const ast::TSIndexSignature& node, ExprContext ctx) {
  if (node.static_) print_str(p, "static ");
  if (node.readonly) print_str(p, "readonly ");
  print_byte(p, '[');
  print_text(p, node.parameter.name.as_str());
  print_byte(p, ':');
  print_soft_space(p);
  if (node.parameter.type_annotation != nullptr) {
    print_ts_type(p, node.parameter.type_annotation->type_annotation, ctx);
  }
  print_byte(p, ']');
  print_byte(p, ':');
  print_soft_space(p);
  if (node.type_annotation != nullptr) print_ts_type(p, node.type_annotation->type_annotation, ctx);
}

void print_decorators(Printer& p, const ArenaVec<ast::Decorator>& decorators, ExprContext ctx) {
  (void)ctx;
  for (const ast::Decorator& decorator : decorators) {
    add_source_mapping(p, decorator.span);
    print_byte(p, '@');
    // A function read inside parentheses prints them itself; a second pair
    // here would make `@((function () {}))` of what a tree without the mark
    // prints as `@(function () {})`.
    const ast::Function* function =
        ast::without_parentheses(decorator.expression).as_function_expression();
    // A function marked `pife` counts as bare here because its own printer supplies the
    // parentheses.
    const bool bare =
        decorator_is_bare(decorator.expression) || (function != nullptr && function->pife);
    if (!bare) print_byte(p, '(');
    print_expression(p, decorator.expression, Precedence::Lowest, ExprContext::empty());
    if (!bare) print_byte(p, ')');
    // Two steps cover both modes. Normal output gets its space from the first. In minified output
    // the second adds one only where words would join: `@dec class A{}` but `@foo.bar()class A{}`.
    print_soft_space(p);
    print_space_before_identifier(p);
  }
}

void print_class(Printer& p, const ast::Class& node, ExprContext ctx) {
  print_decorators(p, node.decorators, ctx);
  print_space_before_identifier(p);
  add_source_mapping(p, node.span);
  if (node.declare) print_str(p, "declare ");
  if (node.abstract) print_str(p, "abstract ");
  print_str(p, "class");
  if (node.id.has_value()) {
    print_hard_space(p);
    print_binding_identifier(p, *node.id);
  }
  if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
  if (node.super_class.has_value()) {
    const ast::SuperClass& super_class = *node.super_class;
    print_soft_space(p);
    print_space_before_identifier(p);
    print_str(p, "extends ");
    // Postfix precedence leaves a call alone, as in `extends f()`, and wraps looser expressions,
    // as in `extends (a, b)`.
    print_expression(p, super_class.expression, Precedence::Postfix, ExprContext::empty());
    add_end_mapping(p, super_class.expression.span());
    if (super_class.type_arguments != nullptr) {
      print_ts_type_arguments(p, *super_class.type_arguments, ctx);
    }
  }
  if (!node.implements.is_empty()) {
    print_soft_space(p);
    print_space_before_identifier(p);
    print_str(p, "implements ");
    bool first = true;
    for (const ast::TSClassImplements& item : node.implements) {
      if (!first) {
        print_byte(p, ',');
        print_soft_space(p);
      }
      first = false;
      print_ts_type_name(p, item.expression);
      if (item.type_arguments != nullptr) print_ts_type_arguments(p, *item.type_arguments, ctx);
    }
  }
  print_soft_space(p);
  // The check runs before the increment, so the counter cannot wrap round to an index already
  // given out.
  NUV_CHECK(p.class_count != UINT32_MAX, "index_vec index overflow");
  // Each class takes the next index, and the top of the stack names the class whose body is being
  // printed. With an outer class at 0, a nested one pushes 1, its pop brings 0 back, and a later
  // class gets 2. The heritage clause is printed before the push, so it still belongs to the
  // enclosing class.
  p.class_stack.push_back(p.class_count);
  ++p.class_count;
  print_class_body(p, *node.body, ctx);
  p.class_stack.pop_back();
  // The last field may still owe a semicolon that the brace has made needless; clearing the flag
  // keeps it from leaking into what follows the class.
  p.needs_semicolon = false;
}

}  // namespace nuv::codegen
