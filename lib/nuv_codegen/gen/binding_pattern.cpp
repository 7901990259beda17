// Destructuring targets of declarations and parameters: identifiers, object
// and array patterns, defaults and rest elements.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

namespace {

void print_pattern_inner(Printer& p, ast::BindingPatternKind pattern, ExprContext ctx);

// The argument goes back through print_binding_pattern, so a rest can hold a nested pattern, as in
// `...[a, b]`.
void print_binding_rest(Printer& p, const ast::BindingRestElement& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_str(p, "...");
  print_binding_pattern(p, node.argument, ctx);
}

void print_assignment_pattern(Printer& p, const ast::AssignmentPattern& node, ExprContext ctx) {
  print_binding_pattern(p, node.left, ctx);
  print_soft_space(p);
  print_byte(p, '=');
  print_soft_space(p);
  // The default is a new expression, so it does not inherit ctx. The Comma level keeps a sequence
  // such as `(x, y)` in parentheses; bare, its comma would end this element.
  print_expression(p, node.right, Precedence::Comma, ExprContext::empty());
}

// `{ a: a }` and `{ a: a = 1 }` print as `{ a }` and `{ a = 1 }`.
bool is_shorthand(const ast::BindingProperty& node) {
  // In `{ [a]: a }` the key is an expression to evaluate, so dropping it would change which
  // property is read.
  if (node.computed) return false;
  const ast::IdentifierName* key = node.key.as_static_identifier();
  if (key == nullptr) return false;
  ast::BindingPatternKind value = node.value;
  // Looks through the default to the target: `{ a: a = 1 }` compares key `a` with the left side
  // `a`. A nested pattern as target, as in `{ a: { b } }`, gives a null id below and keeps its
  // key.
  if (const ast::AssignmentPattern* with_default = value.as_assignment_pattern()) {
    value = with_default->left;
  }
  const ast::BindingIdentifier* id = value.as_binding_identifier();
  return id != nullptr && id->name == key->name;
}

void print_binding_property(Printer& p, const ast::BindingProperty& node, ExprContext ctx) {
  if (!is_shorthand(node)) {
    print_property_key_maybe_computed(p, node.key, node.computed);
    print_byte(p, ':');
    print_soft_space(p);
  }
  // The value carries both target and default, so for a shorthand it is the whole property: `a =
  // 1`.
  print_binding_pattern(p, node.value, ctx);
}

void print_object_pattern(Printer& p, const ast::ObjectPattern& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  if (node.properties.is_empty() && node.rest == nullptr) {
    print_str(p, "{}");
    return;
  }
  print_byte(p, '{');
  print_soft_space(p);
  bool first = true;
  for (const ast::BindingProperty& property : node.properties) {
    if (!first) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    first = false;
    print_binding_property(p, property, ctx);
  }
  if (node.rest != nullptr) {
    // With a rest and no properties `first` is still true, and no comma precedes the dots.
    if (!first) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    print_binding_rest(p, *node.rest, ctx);
  }
  print_soft_space(p);
  print_byte(p, '}');
}

void print_array_pattern(Printer& p, const ast::ArrayPattern& node, ExprContext ctx) {
  add_source_mapping(p, node.span);
  print_byte(p, '[');
  const size_t n = node.elements.size();
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) {
      print_byte(p, ',');
      print_soft_space(p);
    }
    // A hole prints nothing itself; the comma written before the next element, or the one after
    // the loop, marks its place. `[a, , b]` has a hole at index 1.
    const ast::BindingPatternKind element = node.elements[i];
    if (element.is_some()) print_binding_pattern(p, element, ctx);
  }
  // The element count survives: a trailing hole keeps its comma, and a rest
  // is separated from the elements.
  if (n != 0 && (node.elements[n - 1].is_none() || node.rest != nullptr)) print_byte(p, ',');
  if (node.rest != nullptr) {
    print_soft_space(p);
    print_binding_rest(p, *node.rest, ctx);
  }
  print_byte(p, ']');
}

// Dispatches on the kind alone. The printers it calls return to print_binding_pattern for their
// children, not to this function, so each nested pattern passes through `nested` again.
void print_pattern_inner(Printer& p, ast::BindingPatternKind pattern, ExprContext ctx) {
  switch (pattern.kind()) {
    case ast::BindingPatternKindKind::BindingIdentifier:
      print_binding_identifier(p, *pattern.as_binding_identifier());
      return;
    case ast::BindingPatternKindKind::ObjectPattern:
      print_object_pattern(p, *pattern.as_object_pattern(), ctx);
      return;
    case ast::BindingPatternKindKind::ArrayPattern:
      print_array_pattern(p, *pattern.as_array_pattern(), ctx);
      return;
    case ast::BindingPatternKindKind::AssignmentPattern:
      print_assignment_pattern(p, *pattern.as_assignment_pattern(), ctx);
      return;
  }
  NUV_UNREACHABLE();
}

}  // namespace

void print_binding_pattern(Printer& p, ast::BindingPatternKind pattern, ExprContext ctx) {
  nested(p, pattern.span(), 1, [&] { print_pattern_inner(p, pattern, ctx); });
}

}  // namespace nuv::codegen
