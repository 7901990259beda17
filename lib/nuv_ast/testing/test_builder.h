// Test support: terse construction of small syntax trees by hand, for the
// unit tests of the tree queries and conversions (header only).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/generated/nodes.h"

namespace nuv::ast::testing {

// Each method fills a node as a local variable, hands it to make for a place in the arena, and
// wraps the resulting pointer in the tagged value that parent nodes store. Calls therefore nest
// from the leaves up: `a + 1` is binary(id("a"), op, num(1)). Nothing checks that the tree is
// valid syntax, so a test can also build shapes a parser would reject.
class TestBuilder {
 public:
  explicit TestBuilder(Allocator& arena) : arena_(arena) {}

  Allocator& arena() const { return arena_; }

  // The local that a caller passes dies when the caller returns, so a tree must hold the pointer
  // returned here and never the local's own address.
  template <typename N>
  N* make(const N& node = N()) {
    return alloc_node(arena_, node);
  }
  // For braced lists, whose length is fixed where the call is written.
  template <typename T>
  ArenaVec<T> list(std::initializer_list<T> items) {
    return ArenaVec<T>::from_iter_in(items, arena_);
  }
  // For lists gathered in a loop, such as the quasis of template_node or the directives of body.
  template <typename T>
  ArenaVec<T> list(const std::vector<T>& items) {
    return ArenaVec<T>::from_iter_in(items, arena_);
  }
  Atom atom(std::string_view text) { return Atom::from_in(text, arena_); }
  Ident ident(std::string_view text) { return Ident::from_in(text, arena_); }

  // --- Literals

  Expression num(double value, std::optional<std::string_view> raw = std::nullopt) {
    NumericLiteral node;
    node.value = value;
    // Without a raw argument the field keeps its default, which gives a literal that has no source
    // text.
    if (raw) node.raw = atom(*raw);
    return Expression::from_numeric_literal(make(node));
  }
  Expression str(std::string_view value, bool lone_surrogates = false) {
    StringLiteral node;
    node.value = atom(value);
    // The flag is taken from the caller and not worked out from the text.
    node.lone_surrogates = lone_surrogates;
    return Expression::from_string_literal(make(node));
  }
  Expression boolean(bool value) {
    BooleanLiteral node;
    node.value = value;
    return Expression::from_boolean_literal(make(node));
  }
  Expression null() { return Expression::from_null_literal(make<NullLiteral>()); }
  Expression bigint(std::string_view value) {
    BigIntLiteral node;
    node.value = atom(value);
    return Expression::from_bigint_literal(make(node));
  }
  Expression regex(std::string_view pattern, uint8_t flags,
                   std::optional<std::string_view> raw = std::nullopt) {
    RegExpLiteral node;
    node.regex.pattern.text = atom(pattern);
    // The bits are wrapped as given, with no check against the pattern or the raw text.
    node.regex.flags = RegExpFlags{flags};
    if (raw) node.raw = atom(*raw);
    return Expression::from_regexp_literal(make(node));
  }
  // A template of the given cooked texts (absent: an invalid escape) around
  // the expressions.
  Expression tmpl(std::vector<std::optional<std::string_view>> cooked,
                  std::vector<Expression> expressions = {}) {
    return Expression::from_template_literal(template_node(cooked, expressions));
  }
  // Makes one quasi for each entry of cooked. Given "a" and an absent entry, the first quasi has
  // raw and cooked "a" and no tail flag; the second has no cooked text and is the tail. The number
  // of expressions isn't compared with the number of texts, so the caller must pass one fewer
  // expression than texts for a well-formed template.
  TemplateLiteral* template_node(const std::vector<std::optional<std::string_view>>& cooked,
                                 const std::vector<Expression>& expressions) {
    TemplateLiteral node;
    std::vector<TemplateElement> quasis;
    for (size_t i = 0; i < cooked.size(); ++i) {
      TemplateElement quasi;
      // An absent cooked text still needs some raw text: a backslash followed by u{, the start of
      // an escape that never ends.
      quasi.raw = atom(cooked[i].value_or("\\u{"));
      if (cooked[i]) quasi.cooked = atom(*cooked[i]);
      // Marks the last quasi alone: with two texts, i = 0 compares 1 with 2 and i = 1 compares 2
      // with 2.
      quasi.tail = i + 1 == cooked.size();
      quasis.push_back(quasi);
    }
    node.quasis = list(quasis);
    node.expressions = list(expressions);
    return make(node);
  }

  // --- Names

  IdentifierReference* ref(std::string_view name) {
    IdentifierReference node;
    node.name = ident(name);
    return make(node);
  }
  Expression id(std::string_view name) { return Expression::from_identifier_reference(ref(name)); }
  // Returned by value because a member expression embeds its property name; key passes the result
  // to make where a pointer is needed.
  IdentifierName name(std::string_view text) {
    IdentifierName node;
    node.name = ident(text);
    return node;
  }
  BindingIdentifier binding(std::string_view text, uint32_t symbol = 0) {
    BindingIdentifier node;
    node.name = ident(text);
    // Symbol 0 means no symbol here: the field keeps its default, so an id of 0 can't be requested
    // through this method.
    if (symbol != 0) node.symbol_id = SymbolId::from_usize(symbol);
    return node;
  }

  // --- Expressions

  Expression binary(Expression left, BinaryOperator op, Expression right) {
    BinaryExpression node;
    node.left = left;
    node.operator_ = op;
    node.right = right;
    return Expression::from_binary_expression(make(node));
  }
  Expression logical(Expression left, LogicalOperator op, Expression right) {
    LogicalExpression node;
    node.left = left;
    node.operator_ = op;
    node.right = right;
    return Expression::from_logical_expression(make(node));
  }
  Expression unary(UnaryOperator op, Expression argument) {
    UnaryExpression node;
    node.operator_ = op;
    node.argument = argument;
    return Expression::from_unary_expression(make(node));
  }
  Expression seq(std::initializer_list<Expression> expressions) {
    SequenceExpression node;
    node.expressions = list(expressions);
    return Expression::from_sequence_expression(make(node));
  }
  Expression cond(Expression test, Expression consequent, Expression alternate) {
    ConditionalExpression node;
    node.test = test;
    node.consequent = consequent;
    node.alternate = alternate;
    return Expression::from_conditional_expression(make(node));
  }
  Expression paren(Expression inner) {
    ParenthesizedExpression node;
    node.expression = inner;
    return Expression::from_parenthesized_expression(make(node));
  }
  // `name op= right`.
  Expression assign(std::string_view name, AssignmentOperator op, Expression right) {
    AssignmentExpression node;
    node.operator_ = op;
    // The target takes two wrappings, identifier to simple target and simple target to assignment
    // target. This method can't build a member or destructuring target.
    node.left = AssignmentTarget::from_simple_assignment_target(
        SimpleAssignmentTarget::from_assignment_target_identifier(ref(name)));
    node.right = right;
    return Expression::from_assignment_expression(make(node));
  }
  Expression private_in(std::string_view field, Expression object) {
    PrivateInExpression node;
    // The field text is stored as given; no # is added or removed.
    node.left.name = ident(field);
    node.right = object;
    return Expression::from_private_in_expression(make(node));
  }
  Expression import_meta() { return Expression::from_import_meta(make<ImportMeta>()); }
  Expression this_() { return Expression::from_this_expression(make<ThisExpression>()); }
  Expression new_(Expression callee) {
    NewExpression node;
    node.callee = callee;
    // This method takes no arguments for the call, so the list is an empty vector made in the
    // arena.
    node.arguments = ArenaVec<Argument>::new_in(arena_);
    return Expression::from_new_expression(make(node));
  }
  Expression call(Expression callee, std::initializer_list<Argument> arguments) {
    CallExpression node;
    node.callee = callee;
    node.arguments = list(arguments);
    return Expression::from_call_expression(make(node));
  }
  // Gives the node itself, for tests that need its address or want to change its fields after the
  // build.
  CallExpression* call_node(Expression callee, std::initializer_list<Argument> arguments) {
    return call(callee, arguments).as_call_expression();
  }
  static Argument arg(Expression e) { return Argument::from_expression(e); }

  // Returns the bare pointer because two wrappers share it: member turns it into an Expression,
  // optional_chain into a ChainElement.
  StaticMemberExpression* static_member_node(Expression object, std::string_view property,
                                             bool optional = false) {
    StaticMemberExpression node;
    node.object = object;
    node.property = name(property);
    node.optional = optional;
    return make(node);
  }
  Expression member(Expression object, std::string_view property) {
    return Expression::from_static_member_expression(static_member_node(object, property));
  }
  Expression computed(Expression object, Expression key) {
    ComputedMemberExpression node;
    node.object = object;
    node.expression = key;
    return Expression::from_computed_member_expression(make(node));
  }
  Expression private_field(Expression object, std::string_view field) {
    PrivateFieldExpression node;
    node.object = object;
    node.field.name = ident(field);
    return Expression::from_private_field_expression(make(node));
  }
  // `object?.property`.
  Expression optional_chain(Expression object, std::string_view property) {
    // `a?.b` takes two nodes. The optional flag sits on the inner member, and the chain around it
    // marks where the short circuit ends.
    ChainExpression node;
    node.expression =
        ChainElement::from_static_member_expression(static_member_node(object, property, true));
    return Expression::from_chain_expression(make(node));
  }

  TSType any_type() { return TSType::from_ts_any_keyword(make<TSAnyKeyword>()); }
  // The type is fixed, so the result is `inner as any`.
  Expression ts_as(Expression inner) {
    TSAsExpression node;
    node.expression = inner;
    node.type_annotation = any_type();
    return Expression::from_ts_as_expression(make(node));
  }
  Expression ts_non_null(Expression inner) {
    TSNonNullExpression node;
    node.expression = inner;
    return Expression::from_ts_non_null_expression(make(node));
  }

  FormalParameters* params(std::initializer_list<FormalParameter> items = {}) {
    FormalParameters node;
    node.items = list(items);
    return make(node);
  }
  // Only directives can be given; the statement list starts empty, and a test that needs
  // statements adds them to the returned node.
  FunctionBody* body(std::initializer_list<std::string_view> directives = {}) {
    FunctionBody node;
    std::vector<Directive> list_of;
    for (std::string_view text : directives) {
      Directive directive;
      // Both fields get the same text, so a directive whose raw text and value differ, as with an
      // escape, can't be built here.
      directive.directive = atom(text);
      directive.expression.value = atom(text);
      list_of.push_back(directive);
    }
    node.directives = list(list_of);
    node.statements = ArenaVec<Statement>::new_in(arena_);
    return make(node);
  }
  Function* function_node(FunctionType type = FunctionType::FunctionExpression) {
    Function node;
    node.type = type;
    node.params = params();
    // Only declarations and expressions get a body. For other function types the field keeps its
    // default, so a signature without a body is made by passing its type.
    if (type == FunctionType::FunctionDeclaration || type == FunctionType::FunctionExpression) {
      node.body = body();
    }
    return make(node);
  }
  Expression function() { return Expression::from_function_expression(function_node()); }
  Expression arrow() {
    ArrowFunctionExpression node;
    node.params = params();
    node.body = ArrowFunctionBody::from_function_body(body());
    return Expression::from_arrow_function_expression(make(node));
  }
  // Builds an anonymous class without members. The class body node is allocated even so, and a
  // test may add elements to it through the returned pointer.
  Class* class_node(ClassType type = ClassType::ClassExpression) {
    Class node;
    node.type = type;
    node.decorators = ArenaVec<Decorator>::new_in(arena_);
    node.implements = ArenaVec<TSClassImplements>::new_in(arena_);
    ClassBody body_node;
    body_node.body = ArenaVec<ClassElement>::new_in(arena_);
    node.body = make(body_node);
    return make(node);
  }
  Expression class_() { return Expression::from_class_expression(class_node()); }

  // --- Array and object literals

  static ArrayExpressionElement el(Expression e) {
    return ArrayExpressionElement::from_expression(e);
  }
  // A hole in an array literal is a real Elision node, unlike a hole in array_pattern, which is a
  // kind that holds nothing.
  ArrayExpressionElement hole() { return ArrayExpressionElement::from_elision(make<Elision>()); }
  ArrayExpressionElement spread(Expression argument) {
    SpreadElement node;
    node.argument = argument;
    return ArrayExpressionElement::from_spread_element(make(node));
  }
  Expression array(std::initializer_list<ArrayExpressionElement> elements) {
    ArrayExpression node;
    node.elements = list(elements);
    return Expression::from_array_expression(make(node));
  }

  PropertyKey key(std::string_view text) {
    return PropertyKey::from_static_identifier(make(name(text)));
  }
  // Makes the key from an expression but can't mark the property as computed; for `{[k]: v}` pass
  // computed = true to prop as well.
  static PropertyKey key(Expression e) { return PropertyKey::from_expression(e); }
  PropertyKey private_key(std::string_view text) {
    PrivateIdentifier node;
    node.name = ident(text);
    return PropertyKey::from_private_identifier(make(node));
  }
  // The flags are stored independently of the key and value. For the shorthand `{a}` the caller
  // passes key("a"), id("a") and shorthand = true.
  ObjectPropertyKind prop(PropertyKey key, Expression value, bool computed = false,
                          bool shorthand = false) {
    ObjectProperty node;
    node.key = key;
    node.value = value;
    node.computed = computed;
    node.shorthand = shorthand;
    return ObjectPropertyKind::from_object_property(make(node));
  }
  ObjectPropertyKind spread_prop(Expression argument) {
    SpreadElement node;
    node.argument = argument;
    return ObjectPropertyKind::from_spread_property(make(node));
  }
  // Returns the node for tests that work on the object itself; object wraps the same result as an
  // Expression.
  ObjectExpression* object_node(std::initializer_list<ObjectPropertyKind> properties) {
    ObjectExpression node;
    node.properties = list(properties);
    return make(node);
  }
  Expression object(std::initializer_list<ObjectPropertyKind> properties) {
    return Expression::from_object_expression(object_node(properties));
  }

  // --- Binding patterns

  BindingPatternKind bid(std::string_view text, uint32_t symbol = 0) {
    return BindingPatternKind::from_binding_identifier(make(binding(text, symbol)));
  }
  // The rest argument is the bare pattern, which is wrapped here: for `{...r}` pass bid("r") and
  // not a rest element.
  BindingPatternKind object_pattern(std::initializer_list<BindingProperty> properties,
                                    std::optional<BindingPatternKind> rest = std::nullopt) {
    ObjectPattern node;
    node.properties = list(properties);
    if (rest) node.rest = rest_element(*rest);
    return BindingPatternKind::from_object_pattern(make(node));
  }
  // Returned by value, since an object pattern stores its properties inline in its list.
  BindingProperty property(PropertyKey key, BindingPatternKind value, bool computed = false) {
    BindingProperty node;
    node.key = key;
    node.value = value;
    node.computed = computed;
    return node;
  }
  // Elements: none for a hole.
  BindingPatternKind array_pattern(std::initializer_list<BindingPatternKind> elements,
                                   std::optional<BindingPatternKind> rest = std::nullopt) {
    ArrayPattern node;
    node.elements = list(elements);
    // With no rest argument the pointer keeps its default, so `[a]` and `[a, ...b]` differ in this
    // field alone.
    if (rest) node.rest = rest_element(*rest);
    return BindingPatternKind::from_array_pattern(make(node));
  }
  // Puts a default value on a binding: `{a = 1}` is a property whose value is
  // assignment_pattern(bid("a"), num(1)).
  BindingPatternKind assignment_pattern(BindingPatternKind left, Expression right) {
    AssignmentPattern node;
    node.left = left;
    node.right = right;
    return BindingPatternKind::from_assignment_pattern(make(node));
  }
  BindingRestElement* rest_element(BindingPatternKind argument) {
    BindingRestElement node;
    node.argument = argument;
    return make(node);
  }

 private:
  // Not owned. The nodes and lists live in this arena, so it must outlive the trees as well as the
  // builder.
  Allocator& arena_;
};

}  // namespace nuv::ast::testing
