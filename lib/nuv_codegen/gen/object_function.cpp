// Array and object literals with every property form, property keys, arrow
// functions and the `Function` node shared by function expressions and
// declarations.
#include <cmath>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::Expression;

// Arrays of three or more elements put each on its own line unless minified; shorter ones stay on
// one line. Each comma is written before the next element, so a hole needs no text of its own:
// `a`, hole, `b` gives `[a,,b]`.
void print_array_expression(Printer& p, const ast::ArrayExpression& node) {
  add_source_mapping(p, node.span);
  print_byte(p, '[');
  const size_t n = node.elements.size();
  const bool multiline = n >= 3 && !p.minify;
  if (multiline) indent_in(p);
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) {
      print_byte(p, ',');
      if (!multiline) print_soft_space(p);
    }
    if (multiline) {
      print_soft_newline(p);
      print_indent(p);
    }
    const ast::ArrayExpressionElement& element = node.elements[i];
    if (const ast::SpreadElement* spread = element.as_spread_element()) {
      print_spread_element(p, *spread);
    } else if (element.as_elision() == nullptr) {
      // Printing at comma level makes a sequence keep its parentheses; without them `[(a, b)]`
      // would turn into an array of two elements.
      print_expression(p, element.to_expression(), Precedence::Comma, ExprContext::empty());
    }
  }
  // A trailing hole needs its comma to survive.
  if (n != 0 && node.elements[n - 1].as_elision() != nullptr) print_byte(p, ',');
  if (multiline) {
    print_soft_newline(p);
    // The indent is lowered before it is printed, so the closing bracket lines up with the line
    // that opened the array.
    indent_out(p);
    print_indent(p);
  }
  add_closing_mapping(p, node.span);
  print_byte(p, ']');
}

namespace {

// A numeric or BigInt key that cannot stand bare.
bool key_needs_brackets(ast::PropertyKey key) {
  if (const ast::NumericLiteral* number = key.as_numeric_literal()) {
    // The sign bit also catches `-0`, which a comparison with zero would miss. A minus sign is an
    // operator and not part of a numeric key, so `-1` has to be written `[-1]`.
    return number->value == std::numeric_limits<double>::infinity() || std::signbit(number->value);
  }
  if (const ast::BigIntLiteral* bigint = key.as_bigint_literal()) {
    // A BigInt value is held as text, so the sign is its first character. The emptiness test comes
    // first because that character is read directly.
    return !bigint->value.empty() && bigint->value.as_str()[0] == '-';
  }
  return false;
}

void print_property_comments(Printer& p, uint32_t position) {
  if (!has_comments_at(p, position)) return;
  print_comments_at(p, position);
  // Used where properties share a line. No `print_indent` follows there to use up the pending
  // flag, so it is turned into a space and cleared here; left set, it would affect a later,
  // unrelated indent.
  if (p.print_next_indent_as_space) {
    print_soft_space(p);
    p.print_next_indent_as_space = false;
  }
}

}  // namespace

// Writes the key alone and never adds brackets; that choice is made in
// `print_property_key_maybe_computed`.
void print_property_key(Printer& p, ast::PropertyKey key) {
  if (const ast::StringLiteral* s = key.as_string_literal()) {
    // A template literal is not a valid property name, so backticks are ruled out even where they
    // would be shorter.
    print_string_literal(p, *s, /*allow_backtick=*/false);
  } else if (const ast::IdentifierName* name = key.as_static_identifier()) {
    print_name(p, name->span, name->name);
  } else if (const ast::PrivateIdentifier* private_name = key.as_private_identifier()) {
    print_private_identifier(p, *private_name);
  } else {
    NUV_CHECK(key.is_some(), kUnreachable);
    print_expression(p, key.to_expression(), Precedence::Comma, ExprContext::empty());
  }
}

void print_property_key_maybe_computed(Printer& p, ast::PropertyKey key, bool computed) {
  if (computed || key_needs_brackets(key)) {
    print_byte(p, '[');
    print_property_key(p, key);
    print_byte(p, ']');
  } else {
    print_property_key(p, key);
  }
}

void print_object_expression(Printer& p, const ast::ObjectExpression& node) {
  const bool comments = has_comments_at(p, node.span.start);
  // An object literal first in a statement or arrow body would read as a
  // block.
  const bool wrap =
      comments || out_len(p) == p.start_of_statement || out_len(p) == p.start_of_arrow_body;
  // `wrap` is settled before this byte is written, because the parenthesis itself moves `out_len`
  // past the recorded start positions. With comments, the parenthesis opens ahead of them, so a
  // line break inside them can't end a preceding `return`.
  if (wrap) print_byte(p, '(');
  if (comments) {
    print_comments_at(p, node.span.start);
    print_indent(p);
  }
  add_source_mapping(p, node.span);
  print_byte(p, '{');
  const size_t n = node.properties.size();
  // Objects break into lines from two properties on, one fewer than arrays.
  const bool multiline = n >= 2 && !p.minify;
  if (multiline) {
    indent_in(p);
    for (size_t i = 0; i < n; ++i) {
      if (i != 0) print_byte(p, ',');
      print_soft_newline(p);
      const ast::ObjectPropertyKind& property = node.properties[i];
      print_comments_at(p, property.span().start);
      print_indent(p);
      if (const ast::ObjectProperty* prop = property.as_object_property()) {
        print_object_property(p, *prop);
      } else {
        // A property is either an object property or a spread, so the pointer is used without a
        // test. A third variant would need its own branch, here and in the loop below.
        print_spread_element(p, *property.as_spread_property());
      }
    }
    print_soft_newline(p);
    indent_out(p);
    print_indent(p);
  } else {
    // Reached with at most one property, or with any number when minified, where the soft spaces
    // vanish.
    for (size_t i = 0; i < n; ++i) {
      if (i != 0) print_byte(p, ',');
      print_soft_space(p);
      const ast::ObjectPropertyKind& property = node.properties[i];
      print_property_comments(p, property.span().start);
      if (const ast::ObjectProperty* prop = property.as_object_property()) {
        print_object_property(p, *prop);
      } else {
        print_spread_element(p, *property.as_spread_property());
      }
    }
    // Pads `{ a: 1 }` on the right and leaves an empty object as `{}`.
    if (n != 0) print_soft_space(p);
  }
  add_closing_mapping(p, node.span);
  print_byte(p, '}');
  if (wrap) print_byte(p, ')');
}

void print_object_property(Printer& p, const ast::ObjectProperty& node) {
  // Looks at the value itself without removing parentheses. Methods, getters and setters are
  // printed from the function's parts and return early; a plain `a: function() {}` falls through
  // to the key and value form.
  const ast::Function* function = node.value.as_function_expression();
  if (function != nullptr) {
    add_source_mapping(p, node.span);
    if (node.kind != ast::PropertyKind::Init || node.method) {
      if (node.kind == ast::PropertyKind::Get || node.kind == ast::PropertyKind::Set) {
        print_str(p, node.kind == ast::PropertyKind::Get ? "get" : "set");
        print_soft_space(p);
      }
      if (function->async) {
        print_space_before_identifier(p);
        print_str(p, "async");
        print_soft_space(p);
      }
      if (function->generator) print_byte(p, '*');
      print_property_key_maybe_computed(p, node.key, node.computed);
      if (function->type_parameters != nullptr) {
        print_ts_type_parameters(p, *function->type_parameters, ExprContext::empty());
      }
      print_parameter_list(p, function->this_param, *function->params, ExprContext::empty());
      print_type_annotation_suffix(p, function->return_type, ExprContext::empty());
      if (function->body != nullptr) {
        print_soft_space(p);
        print_function_body(p, *function->body, ExprContext::empty());
      }
      return;
    }
  }

  // Parentheses are looked through, so `a: (a)` can shorten to `a` as well.
  const ast::IdentifierReference* value_id = ast::without_parentheses(node.value).as_identifier_reference();
  bool shorthand = false;
  bool proto_own_property = false;
  // A computed key is never shortened: in `[a]: a` the key is the value of `a`, not its name.
  if (!node.computed) {
    if (const ast::IdentifierName* key = node.key.as_static_identifier()) {
      if (key->name == "__proto__") {
        // The two spellings differ: `__proto__: v` sets the prototype, the
        // shorthand defines an own property.
        if (node.shorthand) {
          // Shorthand survives only while the value is still named `__proto__`. If it now has
          // another name, say `p`, the property becomes `["__proto__"]: p`, since a computed key
          // defines an own property too. A source `__proto__: v` leaves both flags false and
          // prints as it was.
          shorthand = value_id != nullptr && value_id->name == key->name;
          proto_own_property = !shorthand;
        }
      } else {
        // The names decide, not the source spelling: `a: a` shortens to `a`, and a source `{ a }`
        // whose value is now called `b` prints as `a: b`.
        shorthand = value_id != nullptr && value_id->name == key->name;
      }
    }
  }
  if (!shorthand) {
    if (proto_own_property) {
      print_byte(p, '[');
      print_byte(p, char(p.quote));
      print_str(p, "__proto__");
      print_byte(p, char(p.quote));
      print_byte(p, ']');
    } else {
      print_property_key_maybe_computed(p, node.key, node.computed);
    }
    print_byte(p, ':');
    print_soft_space(p);
  }
  print_leading_comments_of(p, node.value);
  // With shorthand nothing was printed before this point, and the value alone spells the whole
  // property.
  print_expression(p, node.value, Precedence::Comma, ExprContext::empty());
}

void print_arrow_function(Printer& p, const ast::ArrowFunctionExpression& node, ExprContext ctx,
                          ExprContext params_ctx, ExprContext body_ctx) {
  if (node.pife) print_leading_comments(p, node.span.start);
  if (node.async) {
    print_space_before_identifier(p);
    add_source_mapping(p, node.span);
    print_str(p, "async");
    print_soft_space(p);
  }
  if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
  const ast::FormalParameters& params = *node.params;
  bool bare = false;
  // Only a lone plain identifier may drop its parentheses, as in `a=>a`. A default, rest, pattern,
  // modifier or type annotation needs them, and so do type parameters or a return type on the
  // arrow itself.
  if (p.minify && params.items.size() == 1 && params.rest == nullptr &&
      node.type_parameters == nullptr && node.return_type == nullptr) {
    const ast::FormalParameter& only = params.items[0];
    bare = only.decorators.is_empty() && !only.accessibility.has_value() && !only.readonly &&
           !only.override && !only.optional && only.type_annotation == nullptr &&
           only.initializer == nullptr && only.pattern.as_binding_identifier() != nullptr;
  }
  if (bare) {
    print_formal_parameters(p, params, params_ctx);
  } else {
    print_byte(p, '(');
    print_formal_parameters(p, params, params_ctx);
    print_byte(p, ')');
  }
  print_type_annotation_suffix(p, node.return_type, ctx);
  print_soft_space(p);
  print_str(p, "=>");
  print_soft_space(p);
  if (const ast::FunctionBody* body = node.body.as_function_body()) {
    print_function_body(p, *body, body_ctx);
  } else {
    // Recorded after the space and right before the body, so that an object literal printed first
    // finds `out_len` unchanged. In `()=>` the value is 4; the object sees 4 as well and wraps
    // itself, giving `()=>({})` instead of an empty block.
    p.start_of_arrow_body = out_len(p);
    print_expression(p, node.body.to_expression(), Precedence::Comma, body_ctx);
  }
}

void print_function(Printer& p, const ast::Function& node, ExprContext ctx) {
  if (node.pife) print_leading_comments(p, node.span.start);
  print_space_before_identifier(p);
  add_source_mapping(p, node.span);
  if (node.declare) print_str(p, "declare ");
  if (node.async) print_str(p, "async ");
  print_str(p, "function");
  // The star ends the word `function`, so the space after it is optional: `function* a` becomes
  // `function*a` when minified.
  if (node.generator) {
    print_byte(p, '*');
    print_soft_space(p);
  }
  // Without a name the parameter list follows the keyword directly, as in `function() {}`.
  if (node.id.has_value()) {
    print_space_before_identifier(p);
    print_binding_identifier(p, *node.id);
  }
  if (node.type_parameters != nullptr) print_ts_type_parameters(p, *node.type_parameters, ctx);
  print_parameter_list(p, node.this_param, *node.params, ctx);
  print_type_annotation_suffix(p, node.return_type, ctx);
  if (node.body != nullptr) {
    print_soft_space(p);
    print_function_body(p, *node.body, ctx);
  } else {
    // A function without a body, such as an overload signature or a `declare` form, ends with a
    // semicolon here.
    print_byte(p, ';');
  }
}

}  // namespace nuv::codegen
