// Test support: terse construction of syntax trees by hand for the unit tests
// of every library above the tree (header only, not part of any library).
// Names are copied into the arena; spans are empty unless a test sets them
// with `at` or takes them from the builder's source text with `span_of`.
// Where the schema's generated constructors (AstBuilder) build a node, the
// builder calls them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"

namespace nuv::ast::testing {

using namespace nuv::ast;  // NOLINT: test vocabulary

// Most methods fill a local node, copy it into the arena with node(), and return the tagged value
// that a parent stores, so a tree is built by nesting calls from the leaves up. Methods with a
// name in _node return the bare pointer instead, for changing fields later or for parents that
// hold a typed pointer. No method checks the grammar, so a test is responsible for passing parts
// that fit together.
class TreeBuilder {
 private:
  // Declared before arena and schema on purpose: members are constructed in declaration order, so
  // the reference below binds to a finished allocator, and the allocator is destroyed after the
  // members that refer to it. It goes unused when a test passes its own arena.
  Allocator owned_arena_;
  // Empty unless the source constructor is used. span_of searches it, and program gives it to the
  // tree as its source text.
  std::string source_;

 public:
  // The arena every node is built in: the builder's own, or one the test
  // passes in.
  Allocator& arena;
  // The constructors generated from the node schema.
  AstBuilder schema{arena};

  // The tree dies with the builder here, so no node may be used after the builder is gone.
  TreeBuilder() : arena(owned_arena_) {}
  // With an outside arena the nodes can outlive the builder, but not that arena.
  explicit TreeBuilder(Allocator& external) : arena(external) {}
  // Trees whose spans point into `source` (see `span_of`).
  explicit TreeBuilder(std::string source) : source_(std::move(source)), arena(owned_arena_) {}
  // A copied builder would keep its arena reference bound to the allocator inside the first one,
  // and would dangle once that one is destroyed.
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // The step nearly every method ends with: the local is left behind and the arena copy becomes
  // part of the tree. Later changes must go through the returned pointer.
  template <typename T>
  T* node(const T& value) {
    return alloc_node(arena, value);
  }
  template <typename T>
  ArenaVec<T> vec(std::initializer_list<T> items) {
    return ArenaVec<T>::from_list_in(items, arena);
  }
  // For lists whose length is known only at run time, such as the quasis gathered in
  // template_cooked_node.
  template <typename T>
  ArenaVec<T> vec(const std::vector<T>& items) {
    return ArenaVec<T>::from_iter_in(items, arena);
  }
  Ident name(std::string_view text) { return Ident::from_in(text, arena); }
  Atom atom(std::string_view text) { return Atom::from_in(text, arena); }

  // Sets the span of the node behind any tagged value (every node begins
  // with its span).
  template <typename E>
  E at(E value, uint32_t start, uint32_t end) {
    *static_cast<Span*>(value.address()) = Span(start, end);
    // Returned unchanged so that the call can sit inside a larger build, as in t.at(t.id("a"), 0,
    // 1). The node is changed in place, so other values that point to it see the new span too.
    return value;
  }

  // A view into the builder's own string, valid while the builder lives.
  std::string_view source() const { return source_; }
  // The span of the `nth` occurrence of `needle` in the source.
  Span span_of(std::string_view needle, int nth = 0) const {
    // Searching for "a" with nth = 1 in "a + a" finds offset 0 first, counts nth down to 0 and
    // goes on from offset 1; the next find is at 4, and the result is Span(4, 5).
    size_t from = 0;
    for (;;) {
      const size_t found = source_.find(needle, from);
      // Too few occurrences give an empty span and no failure, so a mistyped needle shows up only
      // in the test's later comparisons.
      if (found == std::string::npos) return Span();
      if (nth-- == 0) return Span(uint32_t(found), uint32_t(found + needle.size()));
      // Moving on by one byte and not by the needle's length makes overlapping matches count: "aa"
      // occurs in "aaa" at 0 and at 1.
      from = found + 1;
    }
  }

  // --- Expressions.
  IdentifierReference* id_node(std::string_view n, Span span = Span()) {
    // The bare reference node, for tests that need its address; id wraps it as an Expression.
    return schema.alloc_identifier_reference(span, name(n));
  }
  Expression id(std::string_view n, Span span = Span()) {
    return Expression::from_identifier_reference(id_node(n, span));
  }
  Expression num(double value, std::optional<std::string_view> raw = std::nullopt) {
    NumericLiteral n;
    n.value = value;
    // A literal without raw text looks like one made by a transform; pass raw when a test depends
    // on how the number was spelled.
    if (raw) n.raw = atom(*raw);
    return Expression::from_numeric_literal(node(n));
  }
  Expression str(std::string_view value, bool lone_surrogates = false) {
    StringLiteral* s = schema.alloc_string_literal(Span(), atom(value));
    // Set on the arena node after the call, as the constructor call above passes just the span and
    // the value.
    s->lone_surrogates = lone_surrogates;
    return Expression::from_string_literal(s);
  }
  Expression boolean(bool value) {
    BooleanLiteral b;
    b.value = value;
    return Expression::from_boolean_literal(node(b));
  }
  Expression null() { return Expression::from_null_literal(node(NullLiteral{})); }
  Expression this_() { return Expression::from_this_expression(node(ThisExpression{})); }
  Expression bigint(std::string_view digits) {
    BigIntLiteral b;
    b.value = atom(digits);
    return Expression::from_bigint_literal(node(b));
  }
  Expression regex(std::string_view pattern, uint8_t flags = 0,
                   std::optional<std::string_view> raw = std::nullopt) {
    RegExp regex;
    regex.pattern.text = atom(pattern);
    // The caller gives the flag bits directly; they are not derived from raw, so the two must be
    // kept in step by hand.
    regex.flags.bits = flags;
    RegExpLiteral* r = schema.alloc_regexp_literal(Span(), regex);
    if (raw) r->raw = atom(*raw);
    return Expression::from_regexp_literal(r);
  }
  // The operator comes first here but between the operands in the schema constructor, so mind the
  // order when changing this call.
  Expression bin(BinaryOperator op, Expression l, Expression r) {
    return Expression::from_binary_expression(schema.alloc_binary_expression(Span(), l, op, r));
  }
  Expression logical(LogicalOperator op, Expression l, Expression r) {
    LogicalExpression b;
    b.left = l;
    b.operator_ = op;
    b.right = r;
    return Expression::from_logical_expression(node(b));
  }
  Expression unary(UnaryOperator op, Expression argument) {
    return Expression::from_unary_expression(schema.alloc_unary_expression(Span(), op, argument));
  }
  // The target must be an expression that can be assigned to, such as an identifier or a member,
  // because it is converted to a simple assignment target.
  Expression update(UpdateOperator op, bool prefix, Expression target) {
    return Expression::from_update_expression(schema.alloc_update_expression(
        Span(), op, prefix, SimpleAssignmentTarget::from_expression(target)));
  }
  Expression assign(Expression target, Expression value,
                    AssignmentOperator op = AssignmentOperator::Assign) {
    // No new node is made. The conversion supplies the tag and the expression supplies the
    // address, which relies on AssignmentTarget numbering its simple targets as
    // SimpleAssignmentTarget does.
    return assign_to(AssignmentTarget::from_raw_parts(
                         SimpleAssignmentTarget::from_expression(target).tag(), target.address()),
                     value, op);
  }
  // Takes a finished target, so this is the way in for destructuring assignments, which assign
  // can't express.
  Expression assign_to(AssignmentTarget target, Expression value,
                       AssignmentOperator op = AssignmentOperator::Assign) {
    return Expression::from_assignment_expression(
        schema.alloc_assignment_expression(Span(), op, target, value));
  }
  Expression paren(Expression inner) {
    ParenthesizedExpression p;
    p.expression = inner;
    return Expression::from_parenthesized_expression(node(p));
  }
  Expression seq(std::initializer_list<Expression> items) {
    SequenceExpression s;
    s.expressions = vec(items);
    return Expression::from_sequence_expression(node(s));
  }
  Expression cond(Expression test, Expression consequent, Expression alternate) {
    ConditionalExpression c;
    c.test = test;
    c.consequent = consequent;
    c.alternate = alternate;
    return Expression::from_conditional_expression(node(c));
  }
  // Rewraps the same node under another type. This works because Argument shares its tags with
  // Expression for plain expressions; a spread has no Expression form and needs spread_arg.
  Argument arg(Expression e) { return Argument::from_raw_parts(e.tag(), e.address()); }
  Argument spread_arg(Expression e) {
    SpreadElement s;
    s.argument = e;
    return Argument::from_spread_element(node(s));
  }
  // Takes plain expressions alone. For a call with a spread, build the call first and push the
  // result of spread_arg onto its argument list.
  ArenaVec<Argument> args(std::initializer_list<Expression> items) {
    ArenaVec<Argument> out = ArenaVec<Argument>::new_in(arena);
    for (Expression e : items) out.push(arg(e));
    return out;
  }
  Expression call(Expression callee, std::initializer_list<Expression> arguments = {},
                  bool optional = false) {
    CallExpression c;
    c.callee = callee;
    c.arguments = args(arguments);
    c.optional = optional;
    return Expression::from_call_expression(node(c));
  }
  Expression call_pure(Expression callee, std::initializer_list<Expression> arguments = {}) {
    Expression e = call(callee, arguments);
    // The Expression holds a pointer to the call, so the flag set here is visible through the
    // returned value.
    e.as_call_expression()->pure = true;
    return e;
  }
  Expression new_(Expression callee, std::initializer_list<Expression> arguments = {}) {
    return Expression::from_new_expression(
        schema.alloc_new_expression(Span(), callee, nullptr, args(arguments)));
  }
  // The optional flag alone doesn't make a chain: `a?.b` is chain(member(id("a"), "b", true)).
  Expression member(Expression object, std::string_view property, bool optional = false) {
    StaticMemberExpression m;
    m.object = object;
    m.property.name = name(property);
    m.optional = optional;
    return Expression::from_static_member_expression(node(m));
  }
  Expression index(Expression object, Expression key, bool optional = false) {
    return Expression::from_computed_member_expression(
        schema.alloc_computed_member_expression(Span(), object, key, optional));
  }
  // field_span covers just the private name; the member expression around it keeps an empty span
  // until at sets one.
  Expression private_member(Expression object, std::string_view field, Span field_span = Span()) {
    PrivateIdentifier f;
    f.name = name(field);
    f.span = field_span;
    return Expression::from_private_field_expression(
        schema.alloc_private_field_expression(Span(), object, f, false));
  }
  Expression private_in(std::string_view field, Expression right) {
    PrivateInExpression e;
    e.left.name = name(field);
    e.right = right;
    return Expression::from_private_in_expression(node(e));
  }
  Expression import_meta() {
    return Expression::from_import_meta(schema.alloc_import_meta(Span()));
  }
  // Wraps the outermost member or call of a chain. For `a?.b.c` that is the access to c, while the
  // optional flag belongs to the inner access to b.
  Expression chain(Expression element) {
    ChainExpression c;
    c.expression = ChainElement::from_expression(element);
    return Expression::from_chain_expression(node(c));
  }
  Expression await_(Expression argument) {
    return Expression::from_await_expression(schema.alloc_await_expression(Span(), argument));
  }
  Expression yield_(Expression argument, bool delegate = false) {
    YieldExpression y;
    y.argument = argument;
    // With delegate set this is `yield* argument`.
    y.delegate = delegate;
    return Expression::from_yield_expression(node(y));
  }
  // Changes the type but not the node, as arg does; it relies on array elements sharing the
  // expression tags.
  ArrayExpressionElement element(Expression e) {
    return ArrayExpressionElement::from_raw_parts(e.tag(), e.address());
  }
  ArrayExpressionElement spread(Expression argument) {
    SpreadElement s;
    s.argument = argument;
    return ArrayExpressionElement::from_spread_element(node(s));
  }
  // In an array literal a hole is an Elision node of its own; a pattern's hole is a none value
  // instead.
  ArrayExpressionElement hole() { return ArrayExpressionElement::from_elision(node(Elision{})); }
  Expression array(std::initializer_list<ArrayExpressionElement> elements) {
    return Expression::from_array_expression(schema.alloc_array_expression(Span(), vec(elements)));
  }
  // The short form for arrays of plain expressions; use array with hole() or spread() for the
  // other element kinds.
  Expression array_of(std::initializer_list<Expression> items) {
    ArrayExpression a;
    a.elements = ArenaVec<ArrayExpressionElement>::new_in(arena);
    for (Expression e : items) a.elements.push(element(e));
    return Expression::from_array_expression(node(a));
  }
  PropertyKey key(std::string_view n, Span span = Span()) {
    IdentifierName k;
    k.name = name(n);
    k.span = span;
    return PropertyKey::from_static_identifier(node(k));
  }
  // This doesn't make the property computed. `{[k]: v}` is prop(key_expr(id("k")), v, true), with
  // the flag passed separately.
  PropertyKey key_expr(Expression e) { return PropertyKey::from_expression(e); }
  ObjectPropertyKind prop(PropertyKey k, Expression value, bool computed = false,
                          bool shorthand = false) {
    // The constructor takes shorthand before computed, the reverse of this method's own
    // parameters; swapping two bools compiles without a complaint.
    return ObjectPropertyKind::from_object_property(schema.alloc_object_property(
        Span(), PropertyKind::Init, k, value, false, shorthand, computed));
  }
  ObjectPropertyKind prop(std::string_view k, Expression value) { return prop(key(k), value); }
  ObjectPropertyKind method(PropertyKind kind, PropertyKey k, Expression function,
                            bool is_method = true) {
    ObjectProperty p;
    p.kind = kind;
    p.key = k;
    p.value = function;
    // Accessors never get the flag: with PropertyKind::Get it stays false whatever is_method says.
    // With Init, is_method = false gives `k: function () {}` and true gives `k() {}`.
    p.method = is_method && kind == PropertyKind::Init;
    return ObjectPropertyKind::from_object_property(node(p));
  }
  ObjectPropertyKind spread_prop(Expression argument) {
    SpreadElement s;
    s.argument = argument;
    return ObjectPropertyKind::from_spread_property(node(s));
  }
  ObjectExpression* object_node(std::initializer_list<ObjectPropertyKind> properties) {
    ObjectExpression o;
    o.properties = vec(properties);
    return node(o);
  }
  Expression object(std::initializer_list<ObjectPropertyKind> properties) {
    return Expression::from_object_expression(object_node(properties));
  }
  // Raw and cooked text are the same, so this suits texts without escapes; the tail flag keeps its
  // default. Use template_cooked where either of them matters.
  TemplateElement quasi(std::string_view raw) {
    TemplateElement t;
    t.raw = atom(raw);
    t.cooked = atom(raw);
    return t;
  }
  // Returned by value because a tagged template embeds its template, while template_ puts the same
  // value in the arena. `x${a}y` takes the raws "x" and "y" and one expression; the counts aren't
  // checked against each other.
  TemplateLiteral template_parts(std::initializer_list<std::string_view> raws,
                                 std::initializer_list<Expression> expressions) {
    TemplateLiteral t;
    t.quasis = ArenaVec<TemplateElement>::new_in(arena);
    for (std::string_view r : raws) t.quasis.push(quasi(r));
    t.expressions = vec(expressions);
    return t;
  }
  Expression template_(std::initializer_list<std::string_view> raws,
                       std::initializer_list<Expression> expressions = {}) {
    return Expression::from_template_literal(node(template_parts(raws, expressions)));
  }
  // A template of the given cooked texts (absent: an invalid escape) around
  // the expressions.
  TemplateLiteral* template_cooked_node(const std::vector<std::optional<std::string_view>>& cooked,
                                        const std::vector<Expression>& expressions) {
    TemplateLiteral t;
    std::vector<TemplateElement> quasis;
    for (size_t i = 0; i < cooked.size(); ++i) {
      TemplateElement q;
      // The stand-by raw text is a backslash and u{, an unfinished escape, which agrees with a
      // quasi that has no cooked value.
      q.raw = atom(cooked[i].value_or("\\u{"));
      if (cooked[i]) q.cooked = atom(*cooked[i]);
      // True for the last quasi only; with three texts that is i = 2.
      q.tail = i + 1 == cooked.size();
      quasis.push_back(q);
    }
    t.quasis = vec(quasis);
    t.expressions = vec(expressions);
    return node(t);
  }
  Expression template_cooked(std::vector<std::optional<std::string_view>> cooked,
                             std::vector<Expression> expressions = {}) {
    return Expression::from_template_literal(template_cooked_node(cooked, expressions));
  }
  // The template's raw and cooked texts are equal here too, as they come from template_parts.
  Expression tagged(Expression tag, std::initializer_list<std::string_view> raws,
                    std::initializer_list<Expression> expressions = {}) {
    return Expression::from_tagged_template_expression(
        schema.alloc_tagged_template_expression(Span(), tag, template_parts(raws, expressions)));
  }

  // --- Patterns and parameters.
  // A symbol of 0 leaves the binding unresolved.
  BindingIdentifier binding(std::string_view n, uint32_t symbol = 0) {
    BindingIdentifier b;
    b.name = name(n);
    if (symbol != 0) b.symbol_id = SymbolId::from_usize(symbol);
    return b;
  }
  BindingPatternKind bid(std::string_view n, uint32_t symbol = 0) {
    return BindingPatternKind::from_binding_identifier(node(binding(n, symbol)));
  }
  // Gives a binding its default: `{a = 1}` is obj_pattern({bprop(key("a"), with_default(bid("a"),
  // num(1)))}). The left side may itself be an object or array pattern.
  BindingPatternKind with_default(BindingPatternKind left, Expression right) {
    AssignmentPattern a;
    a.left = left;
    a.right = right;
    return BindingPatternKind::from_assignment_pattern(node(a));
  }
  // The key and the bound name are separate, so `{a}` needs "a" in both key and bid.
  BindingProperty bprop(PropertyKey k, BindingPatternKind value, bool computed = false) {
    BindingProperty b;
    b.key = k;
    b.value = value;
    b.computed = computed;
    return b;
  }
  // Wraps the pattern after `...` and returns a pointer, ready for the rest parameter of
  // obj_pattern and arr_pattern.
  BindingRestElement* brest(BindingPatternKind argument) {
    BindingRestElement r;
    r.argument = argument;
    return node(r);
  }
  BindingPatternKind obj_pattern(std::initializer_list<BindingProperty> properties,
                                 BindingRestElement* rest = nullptr) {
    ObjectPattern o;
    o.properties = vec(properties);
    o.rest = rest;
    return BindingPatternKind::from_object_pattern(node(o));
  }
  // `BindingPatternKind::none()` is a hole.
  BindingPatternKind arr_pattern(std::initializer_list<BindingPatternKind> elements,
                                 BindingRestElement* rest = nullptr) {
    ArrayPattern a;
    a.elements = vec(elements);
    a.rest = rest;
    return BindingPatternKind::from_array_pattern(node(a));
  }
  // The initializer is a pointer to an Expression, so pass boxed(e); the address of a local
  // Expression would dangle in the tree.
  FormalParameter param(BindingPatternKind pattern, Expression* initializer = nullptr) {
    FormalParameter f;
    f.decorators = ArenaVec<Decorator>::new_in(arena);
    f.pattern = pattern;
    f.initializer = initializer;
    return f;
  }
  FormalParameters* params(std::initializer_list<FormalParameter> items = {},
                           BindingPatternKind rest = BindingPatternKind::none()) {
    FormalParameters f;
    f.items = vec(items);
    // A rest parameter has a node of its own, with decorators around the rest element, and isn't
    // part of items. A none pattern leaves the pointer unset.
    if (rest.is_some()) {
      FormalParameterRest r;
      r.decorators = ArenaVec<Decorator>::new_in(arena);
      r.rest.argument = rest;
      f.rest = node(r);
    }
    return node(f);
  }
  // The short form for plain identifier parameters: names({"a", "b"}) is `(a, b)`. The kind is
  // open because class_method needs another one.
  FormalParameters* names(std::initializer_list<std::string_view> ns,
                          FormalParameterKind kind = FormalParameterKind::FormalParameter) {
    FormalParameters f;
    f.kind = kind;
    f.items = ArenaVec<FormalParameter>::new_in(arena);
    for (std::string_view n : ns) f.items.push(param(bid(n)));
    return node(f);
  }
  // Puts the tagged value itself in the arena, for fields that hold an Expression*. The node it
  // refers to is shared and not copied.
  Expression* boxed(Expression e) { return node(e); }

  // --- Functions and classes.
  FunctionBody* body(std::initializer_list<Statement> statements,
                     std::initializer_list<Directive> directives = {}) {
    FunctionBody b;
    b.directives = vec(directives);
    b.statements = vec(statements);
    return node(b);
  }
  // Always makes a body, even for no statements. The type isn't derived from the name, so a
  // declaration must ask for FunctionDeclaration, as function_decl does.
  Function* function(std::string_view fn_name, FormalParameters* ps,
                     std::initializer_list<Statement> statements,
                     FunctionType type = FunctionType::FunctionExpression,
                     std::initializer_list<Directive> directives = {}) {
    Function f;
    f.type = type;
    // An empty name leaves id unset, which makes the function anonymous; it doesn't create a
    // binding with an empty name.
    if (!fn_name.empty()) {
      BindingIdentifier b;
      b.name = name(fn_name);
      f.id = b;
    }
    f.params = ps;
    f.body = body(statements, directives);
    return node(f);
  }
  Expression fn(std::string_view fn_name = "", std::initializer_list<Statement> statements = {}) {
    return Expression::from_function_expression(function(fn_name, names({}), statements));
  }
  // For `x => x`, where the body is an expression; arrow_block builds the braced form, whose value
  // needs an explicit return statement.
  Expression arrow(FormalParameters* ps, Expression body_expression) {
    ArrowFunctionExpression a;
    a.params = ps;
    a.body = ArrowFunctionBody::from_expression(body_expression);
    return Expression::from_arrow_function_expression(node(a));
  }
  Expression arrow_block(FormalParameters* ps, std::initializer_list<Statement> statements,
                         std::initializer_list<Directive> directives = {}) {
    ArrowFunctionExpression a;
    a.params = ps;
    a.body = ArrowFunctionBody::from_function_body(body(statements, directives));
    return Expression::from_arrow_function_expression(node(a));
  }
  // The defaults give a declaration without a superclass; class_expr passes ClassExpression
  // instead. The body node exists even for an empty element list.
  Class* class_node(std::string_view class_name, std::initializer_list<ClassElement> elements,
                    ClassType type = ClassType::ClassDeclaration,
                    Expression super_class = Expression::none()) {
    Class c;
    c.type = type;
    c.decorators = ArenaVec<Decorator>::new_in(arena);
    c.implements = ArenaVec<TSClassImplements>::new_in(arena);
    if (!class_name.empty()) {
      BindingIdentifier b;
      b.name = name(class_name);
      c.id = b;
    }
    // A none superclass must leave the field unset, as a set field would mean that there is an
    // `extends` clause.
    if (super_class.is_some()) c.super_class = SuperClass{super_class, nullptr};
    ClassBody body;
    body.body = vec(elements);
    c.body = node(body);
    return node(c);
  }
  Expression class_expr(std::string_view class_name = "",
                        std::initializer_list<ClassElement> elements = {}) {
    return Expression::from_class_expression(
        class_node(class_name, elements, ClassType::ClassExpression));
  }
  Decorator decorator(Expression e) {
    Decorator d;
    d.expression = e;
    return d;
  }

  // --- Statements.
  Statement expr_stmt(Expression e) {
    ExpressionStatement s;
    s.expression = e;
    return Statement::from_expression_statement(node(s));
  }
  Statement block(std::initializer_list<Statement> statements) {
    BlockStatement b;
    b.body = vec(statements);
    return Statement::from_block_statement(node(b));
  }
  Statement empty() { return Statement::from_empty_statement(schema.alloc_empty_statement()); }
  // A none alternate means there is no else branch, which differs from an else with an empty
  // statement.
  Statement if_(Expression test, Statement consequent, Statement alternate = Statement::none()) {
    IfStatement s;
    s.test = test;
    s.consequent = consequent;
    s.alternate = alternate;
    return Statement::from_if_statement(node(s));
  }
  Statement while_(Expression test, Statement body_statement) {
    WhileStatement s;
    s.test = test;
    s.body = body_statement;
    return Statement::from_while_statement(node(s));
  }
  Statement do_while(Statement body_statement, Expression test) {
    DoWhileStatement s;
    s.body = body_statement;
    s.test = test;
    return Statement::from_do_while_statement(node(s));
  }
  // The parts of the head are stored as given; pass Expression::none() for a missing test or
  // update.
  Statement for_(ForStatementInit init, Expression test, Expression update_expression,
                 Statement body_statement) {
    ForStatement s;
    s.init = init;
    s.test = test;
    s.update = update_expression;
    s.body = body_statement;
    return Statement::from_for_statement(node(s));
  }
  ForStatementInit init_expr(Expression e) { return ForStatementInit::from_expression(e); }
  // Takes the statement made by var or let and moves its declaration node, not a copy, into the
  // loop head. The statement must hold a variable declaration.
  ForStatementInit init_decl(Statement var_statement) {
    return ForStatementInit::from_variable_declaration(var_statement.as_variable_declaration());
  }
  ForStatementLeft left_expr(Expression e) {
    // The tag comes from the simple target conversion and the address from the expression, as in
    // assign, so the loop head shares the expression's node.
    return ForStatementLeft::from_raw_parts(SimpleAssignmentTarget::from_expression(e).tag(),
                                            e.address());
  }
  // Pass a declaration without an initializer, as in left_decl(let("x")) for `for (let x of xs)`.
  ForStatementLeft left_decl(Statement var_statement) {
    return ForStatementLeft::from_variable_declaration(var_statement.as_variable_declaration());
  }
  Statement for_in(ForStatementLeft left, Expression right, Statement body_statement) {
    ForInStatement s;
    s.left = left;
    s.right = right;
    s.body = body_statement;
    return Statement::from_for_in_statement(node(s));
  }
  // With await set this is `for await (... of ...)`; whether the function around it is async isn't
  // looked at.
  Statement for_of(ForStatementLeft left, Expression right, Statement body_statement,
                   bool await = false) {
    ForOfStatement s;
    s.left = left;
    s.right = right;
    s.body = body_statement;
    s.await = await;
    return Statement::from_for_of_statement(node(s));
  }
  // Without an argument this is a bare `return;`.
  Statement return_(Expression argument = Expression::none()) {
    return Statement::from_return_statement(schema.alloc_return_statement(Span(), argument));
  }
  Statement throw_(Expression argument) {
    ThrowStatement s;
    s.argument = argument;
    return Statement::from_throw_statement(node(s));
  }
  Statement break_(std::string_view label = "") {
    BreakStatement s;
    // An empty text means a plain `break;`, so the label field stays unset.
    if (!label.empty()) {
      LabelIdentifier l;
      l.name = name(label);
      s.label = l;
    }
    return Statement::from_break_statement(node(s));
  }
  Statement with_(Expression object, Statement body_statement) {
    WithStatement s;
    s.object = object;
    s.body = body_statement;
    return Statement::from_with_statement(node(s));
  }
  Statement labeled(std::string_view label, Statement body_statement) {
    LabeledStatement s;
    s.label.name = name(label);
    s.body = body_statement;
    return Statement::from_labeled_statement(node(s));
  }
  // A none test makes the `default:` case. The case is returned by value because a switch stores
  // its cases inline.
  SwitchCase case_(Expression test, std::initializer_list<Statement> consequent) {
    SwitchCase c;
    c.test = test;
    c.consequent = vec(consequent);
    return c;
  }
  Statement switch_(Expression discriminant, std::initializer_list<SwitchCase> cases) {
    SwitchStatement s;
    s.discriminant = discriminant;
    s.cases = vec(cases);
    return Statement::from_switch_statement(node(s));
  }
  // Unwraps the pointer that try_ needs for its three blocks, which a Statement can't be passed
  // for.
  BlockStatement* block_node(std::initializer_list<Statement> statements) {
    return block(statements).as_block_statement();
  }
  // A null handler leaves out the catch clause, and a null finalizer the finally block. `try {}
  // finally {}` therefore passes a none pattern, a null handler and a finalizer.
  Statement try_(BlockStatement* block_statement, BindingPatternKind catch_param,
                 BlockStatement* handler, BlockStatement* finalizer) {
    TryStatement s;
    s.block = block_statement;
    // Without a handler there is no clause to put catch_param in, so the pattern is ignored.
    if (handler != nullptr) {
      CatchClause c;
      // A none pattern with a handler gives `catch {}`, which has no parameter.
      if (catch_param.is_some()) {
        CatchParameter cp;
        cp.pattern = catch_param;
        c.param = cp;
      }
      c.body = handler;
      s.handler = node(c);
    }
    s.finalizer = finalizer;
    return Statement::from_try_statement(node(s));
  }
  VariableDeclarator declarator(BindingPatternKind pattern, Expression init = Expression::none()) {
    VariableDeclarator d;
    d.id = pattern;
    d.init = init;
    return d;
  }
  // One declaration can hold several declarators: `let a, b = 1` passes two, and the second has an
  // initializer.
  Statement var(VariableDeclarationKind kind, std::initializer_list<VariableDeclarator> items) {
    VariableDeclaration d;
    d.kind = kind;
    d.declarations = vec(items);
    return Statement::from_variable_declaration(node(d));
  }
  Statement let(std::string_view n, Expression init = Expression::none()) {
    return var(VariableDeclarationKind::Let, {declarator(bid(n), init)});
  }
  Statement function_decl(std::string_view fn_name, FormalParameters* ps,
                          std::initializer_list<Statement> statements) {
    return Statement::from_function_declaration(
        function(fn_name, ps, statements, FunctionType::FunctionDeclaration));
  }
  Statement class_decl(Class* c) { return Statement::from_class_declaration(c); }
  Statement class_decl(std::string_view class_name, std::initializer_list<ClassElement> elements) {
    return class_decl(class_node(class_name, elements));
  }
  // `export` before a declaration statement (VariableDeclaration to
  // TSImportEqualsDeclaration).
  Statement export_(Statement declaration) {
    ExportNamedDeclaration e;
    // The node is shared, and just the type around its address changes. That relies on Declaration
    // and Statement using the same tags for declarations, so no other statement kind may be
    // passed.
    e.declaration = Declaration::from_raw_parts(declaration.tag(), declaration.address());
    return Statement::from_export_named_declaration(node(e));
  }
  // Without a value this is `k;`. There is no parameter for a computed key, so a test sets that
  // flag on the node itself.
  ClassElement field(PropertyKey k, Expression value = Expression::none(), bool is_static = false) {
    PropertyDefinition d;
    d.decorators = ArenaVec<Decorator>::new_in(arena);
    d.key = k;
    d.value = value;
    d.static_ = is_static;
    return ClassElement::from_property_definition(node(d));
  }
  // Methods take unique formal parameters, as parsed ones do.
  ClassElement class_method(PropertyKey k, MethodDefinitionKind kind = MethodDefinitionKind::Method,
                            bool computed = false, bool with_body = true, bool is_static = false,
                            std::initializer_list<Statement> statements = {}) {
    MethodDefinition m;
    m.decorators = ArenaVec<Decorator>::new_in(arena);
    m.key = k;
    m.kind = kind;
    m.computed = computed;
    m.static_ = is_static;
    // Passes an empty name because a method is named by its key; the function inside is anonymous.
    m.value = function("", names({}, FormalParameterKind::UniqueFormalParameters), statements);
    // A signature without a body, as overloads and abstract methods have, needs both changes: the
    // null body and the function type that says so. Statements given along with with_body = false
    // don't reach the tree.
    if (!with_body) {
      m.value->body = nullptr;
      m.value->type = FunctionType::TSEmptyBodyFunctionExpression;
    }
    return ClassElement::from_method_definition(node(m));
  }
  // Makes `accessor k` without a value; the fields not set here keep their defaults.
  ClassElement accessor(PropertyKey k) {
    AccessorProperty a;
    a.decorators = ArenaVec<Decorator>::new_in(arena);
    a.key = k;
    return ClassElement::from_accessor_property(node(a));
  }
  ClassElement static_block(std::initializer_list<Statement> statements) {
    StaticBlock b;
    b.body = vec(statements);
    return ClassElement::from_static_block(node(b));
  }
  // The name is stored as given. The span belongs to the key node, not to the member that uses it.
  PropertyKey private_key(std::string_view n, Span span = Span()) {
    PrivateIdentifier k;
    k.name = name(n);
    k.span = span;
    return PropertyKey::from_private_identifier(node(k));
  }

  // --- TypeScript types. Keyword types by tag (TSAnyKeyword to
  // TSVoidKeyword, JSDocUnknownType); all keyword nodes hold only their span.
  template <typename N>
  TSType keyword_node(uint8_t tag) {
    // The tag decides how the address is read later, so N must be the node type that the tag
    // stands for; the compiler can't check that the two agree.
    return TSType::from_raw_parts(tag, node(N{}));
  }
  // Picks the node type and the tag together, so that a test names just the kind. The numbers must
  // follow the tags of TSType: if the schema reorders its variants, these literals have to change
  // with it.
  TSType kw(TSTypeKind kind) {
    switch (kind) {
      case TSTypeKind::TSAnyKeyword:
        return keyword_node<TSAnyKeyword>(0);
      case TSTypeKind::TSBigIntKeyword:
        return keyword_node<TSBigIntKeyword>(1);
      case TSTypeKind::TSBooleanKeyword:
        return keyword_node<TSBooleanKeyword>(2);
      case TSTypeKind::TSIntrinsicKeyword:
        return keyword_node<TSIntrinsicKeyword>(3);
      case TSTypeKind::TSNeverKeyword:
        return keyword_node<TSNeverKeyword>(4);
      case TSTypeKind::TSNullKeyword:
        return keyword_node<TSNullKeyword>(5);
      case TSTypeKind::TSNumberKeyword:
        return keyword_node<TSNumberKeyword>(6);
      case TSTypeKind::TSObjectKeyword:
        return keyword_node<TSObjectKeyword>(7);
      case TSTypeKind::TSStringKeyword:
        return keyword_node<TSStringKeyword>(8);
      case TSTypeKind::TSSymbolKeyword:
        return keyword_node<TSSymbolKeyword>(9);
      case TSTypeKind::TSThisType:
        return keyword_node<TSThisType>(10);
      case TSTypeKind::TSUndefinedKeyword:
        return keyword_node<TSUndefinedKeyword>(11);
      case TSTypeKind::TSUnknownKeyword:
        return keyword_node<TSUnknownKeyword>(12);
      case TSTypeKind::TSVoidKeyword:
        return keyword_node<TSVoidKeyword>(13);
      // Reached by JSDocUnknownType and also by kinds that aren't keywords, such as a union, which
      // come out as the unknown type and not as an error.
      default:
        return keyword_node<JSDocUnknownType>(37);
    }
  }
  TSTypeName tname(std::string_view n) {
    IdentifierReference r;
    r.name = name(n);
    return TSTypeName::from_identifier_reference(node(r));
  }
  // Builds outward from the left: `A.B.C` is qualified(qualified(tname("A"), "B"), "C").
  TSTypeName qualified(TSTypeName left, std::string_view right) {
    TSQualifiedName q;
    q.left = left;
    q.right.name = name(right);
    return TSTypeName::from_qualified_name(node(q));
  }
  TSTypeParameterInstantiation* type_args(std::initializer_list<TSType> types) {
    TSTypeParameterInstantiation a;
    a.params = vec(types);
    return node(a);
  }
  // Takes a finished name, so it also serves qualified names such as `A.B<T>`; the overload below
  // starts from a plain identifier.
  TSType ref(TSTypeName type_name, TSTypeParameterInstantiation* args = nullptr) {
    TSTypeReference r;
    r.type_name = type_name;
    r.type_arguments = args;
    return TSType::from_ts_type_reference(node(r));
  }
  TSType ref(std::string_view n, std::initializer_list<TSType> args = {}) {
    // No arguments gives a null pointer, so ref("T") is `T` and not `T<>`, which would be a node
    // with an empty list.
    return ref(tname(n), args.size() == 0 ? nullptr : type_args(args));
  }
  TSType union_(std::initializer_list<TSType> types) {
    TSUnionType u;
    u.types = vec(types);
    return TSType::from_ts_union_type(node(u));
  }
  TSType inter(std::initializer_list<TSType> types) {
    TSIntersectionType i;
    i.types = vec(types);
    return TSType::from_ts_intersection_type(node(i));
  }
  TSType array_t(TSType element) {
    TSArrayType a;
    a.element_type = element;
    return TSType::from_ts_array_type(node(a));
  }
  // Keeps the brackets as a node, for tests where `(A | B)[]` must differ from a tree without
  // them.
  TSType paren_t(TSType inner) {
    TSParenthesizedType p;
    p.type_annotation = inner;
    return TSType::from_ts_parenthesized_type(node(p));
  }
  TSType type_op(TSTypeOperatorOperator op, TSType operand) {
    TSTypeOperator o;
    o.operator_ = op;
    o.type_annotation = operand;
    return TSType::from_ts_type_operator(node(o));
  }
  // The arguments follow the source order: `check extends extends ? if_true : if_false`.
  TSType cond_t(TSType check, TSType extends, TSType if_true, TSType if_false) {
    TSConditionalType c;
    c.check_type = check;
    c.extends_type = extends;
    c.true_type = if_true;
    c.false_type = if_false;
    return TSType::from_ts_conditional_type(node(c));
  }
  // Signatures, declarators and function types hold an annotation node and not a bare type; this
  // adds that layer.
  TSTypeAnnotation* annotation(TSType type) {
    TSTypeAnnotation a;
    a.type_annotation = type;
    return node(a);
  }
  // The return type is wrapped in its annotation here, so pass the bare type.
  TSType fn_t(FormalParameters* ps, TSType ret, TSTypeParameterDeclaration* tps = nullptr) {
    TSFunctionType f;
    f.type_parameters = tps;
    f.params = ps;
    f.return_type = annotation(ret);
    return TSType::from_ts_function_type(node(f));
  }
  TSType ctor_t(FormalParameters* ps, TSType ret, bool is_abstract = false) {
    TSConstructorType c;
    c.abstract = is_abstract;
    c.params = ps;
    c.return_type = annotation(ret);
    return TSType::from_ts_constructor_type(node(c));
  }
  // Returned by value because tparams stores the parameters inline, while infer_t puts a single
  // one in the arena. A none constraint or default means that the clause is absent.
  TSTypeParameter tparam(std::string_view n, TSType constraint = TSType::none(),
                         TSType default_type = TSType::none()) {
    TSTypeParameter p;
    p.name.name = name(n);
    p.constraint = constraint;
    p.default_ = default_type;
    return p;
  }
  TSTypeParameterDeclaration* tparams(std::initializer_list<TSTypeParameter> items) {
    TSTypeParameterDeclaration d;
    d.params = vec(items);
    return node(d);
  }
  TSType infer_t(std::string_view n, TSType constraint = TSType::none()) {
    TSInferType i;
    i.type_parameter = node(tparam(n, constraint));
    return TSType::from_ts_infer_type(node(i));
  }
  TSType lit_t(TSLiteral literal) {
    TSLiteralType l;
    l.literal = literal;
    return TSType::from_ts_literal_type(node(l));
  }
  TSType str_t(std::string_view value) {
    // str wraps its literal node in an Expression; the pointer is taken out again and used as the
    // type's literal, so no second node is made.
    return lit_t(TSLiteral::from_string_literal(str(value).as_string_literal()));
  }
  // Raw is required here, since the value alone doesn't say how the literal was written: 255 may
  // be "255" or "0xff". The two aren't compared.
  TSType num_t(double value, std::string_view raw) {
    Expression n = num(value);
    n.as_numeric_literal()->raw = atom(raw);
    return lit_t(TSLiteral::from_numeric_literal(n.as_numeric_literal()));
  }
  TSTupleElement elem(TSType type) { return TSTupleElement::from_ts_type(type); }
  // Makes the unlabelled optional element `T?`; a labelled one carries the flag on its member,
  // through named_t.
  TSTupleElement opt_elem(TSType type) {
    TSOptionalType o;
    o.type_annotation = type;
    return TSTupleElement::from_optional_type(node(o));
  }
  TSTupleElement rest_elem(TSType type) {
    TSRestType r;
    r.type_annotation = type;
    return TSTupleElement::from_rest_type(node(r));
  }
  // Returns a TSType, so it needs elem to go into a tuple: `[a?: string]` is
  // tuple_t({elem(named_t("a", elem(kw(TSTypeKind::TSStringKeyword)), true))}).
  TSType named_t(std::string_view label, TSTupleElement element, bool optional = false) {
    TSNamedTupleMember m;
    m.label.name = name(label);
    m.element_type = element;
    m.optional = optional;
    return TSType::from_ts_named_tuple_member(node(m));
  }
  TSType tuple_t(std::initializer_list<TSTupleElement> elements) {
    TSTupleType t;
    t.element_types = vec(elements);
    return TSType::from_ts_tuple_type(node(t));
  }
  TSSignature prop_sig(PropertyKey k, TSType type = TSType::none(), bool optional = false) {
    TSPropertySignature s;
    s.key = k;
    s.optional = optional;
    // Without a type there is no annotation node at all, which keeps `a;` apart from `a: T;`.
    if (type.is_some()) s.type_annotation = annotation(type);
    return TSSignature::from_property_signature(node(s));
  }
  // The kind also covers accessors in a type, so a getter is a method signature with another kind.
  // A none return type leaves the annotation out.
  TSSignature method_sig(PropertyKey k, FormalParameters* ps, TSType ret = TSType::none(),
                         TSMethodSignatureKind kind = TSMethodSignatureKind::Method) {
    TSMethodSignature m;
    m.key = k;
    m.kind = kind;
    m.params = ps;
    if (ret.is_some()) m.return_type = annotation(ret);
    return TSSignature::from_method_signature(node(m));
  }
  TSType type_lit(std::initializer_list<TSSignature> members) {
    TSTypeLiteral l;
    l.members = vec(members);
    return TSType::from_ts_type_literal(node(l));
  }
  // Stands for `{[key_name in constraint as name_type]: value}`. The name type comes last because
  // it is optional, although it precedes the value in source.
  TSType mapped_t(std::string_view key_name, TSType constraint, TSType value,
                  TSType name_type = TSType::none()) {
    TSMappedType m;
    m.key.name = name(key_name);
    m.constraint = constraint;
    m.type_annotation = value;
    m.name_type = name_type;
    return TSType::from_ts_mapped_type(node(m));
  }
  // The type counterpart of template_parts: the holes contain types, and the caller passes one
  // more text than types.
  TSType template_t(std::initializer_list<std::string_view> raws,
                    std::initializer_list<TSType> types) {
    TSTemplateLiteralType t;
    t.quasis = ArenaVec<TemplateElement>::new_in(arena);
    for (std::string_view r : raws) t.quasis.push(quasi(r));
    t.types = vec(types);
    return TSType::from_ts_template_literal_type(node(t));
  }
  TSType query_t(TSTypeName expr_name) {
    TSTypeQuery q;
    q.expr_name = TSTypeQueryExprName::from_ts_type_name(expr_name);
    return TSType::from_ts_type_query(node(q));
  }
  // Returns the node and not a TSType, so a test can set more fields first and choose where to
  // wrap it.
  TSImportType* import_t(std::string_view source) {
    TSImportType i;
    i.argument.value = atom(source);
    return node(i);
  }
  Expression as_(Expression e, TSType type) {
    return Expression::from_ts_as_expression(schema.alloc_ts_as_expression(Span(), e, type));
  }
  Expression satisfies(Expression e, TSType type) {
    return Expression::from_ts_satisfies_expression(
        schema.alloc_ts_satisfies_expression(Span(), e, type));
  }
  // `f<T>` without a call. The argument node is made even for an empty list, unlike in ref.
  Expression instantiation(Expression e, std::initializer_list<TSType> types) {
    TSInstantiationExpression i;
    i.expression = e;
    i.type_arguments = type_args(types);
    return Expression::from_ts_instantiation_expression(node(i));
  }
  Expression non_null(Expression e) {
    TSNonNullExpression n;
    n.expression = e;
    return Expression::from_ts_non_null_expression(node(n));
  }
  // `let name: type;`
  Statement typed_let(std::string_view n, TSType type) {
    VariableDeclarator d = declarator(bid(n));
    // Has to come before var, which copies the declarator into the declaration's list; a later
    // change to d wouldn't reach the tree.
    d.type_annotation = annotation(type);
    return var(VariableDeclarationKind::Let, {d});
  }

  // --- TypeScript declarations.
  Statement type_alias(std::string_view n, TSType type, TSTypeParameterDeclaration* tps = nullptr) {
    TSTypeAliasDeclaration a;
    a.id.name = name(n);
    a.type_parameters = tps;
    a.type_annotation = type;
    return Statement::from_ts_type_alias_declaration(node(a));
  }
  // Makes an interface without heritage: extends is an empty list, and a test adds to it through
  // the returned node.
  TSInterfaceDeclaration* interface_node(std::string_view n,
                                         std::initializer_list<TSSignature> members) {
    TSInterfaceDeclaration i;
    i.id.name = name(n);
    i.extends = ArenaVec<TSInterfaceHeritage>::new_in(arena);
    TSInterfaceBody body;
    body.body = vec(members);
    i.body = node(body);
    return node(i);
  }
  TSEnumMember enum_member(std::string_view n, Expression init = Expression::none()) {
    IdentifierName id;
    id.name = name(n);
    TSEnumMember m;
    m.id = TSEnumMemberName::from_identifier(node(id));
    // A none initializer is a member without `= value`, as in `enum E { A }`.
    m.initializer = init;
    return m;
  }
  Statement enum_(std::string_view n, std::initializer_list<TSEnumMember> members) {
    TSEnumDeclaration e;
    e.id.name = name(n);
    e.body.members = vec(members);
    return Statement::from_ts_enum_declaration(node(e));
  }
  TSModuleBlock* module_block(std::initializer_list<Statement> statements,
                              std::initializer_list<Directive> directives = {}) {
    TSModuleBlock b;
    b.directives = vec(directives);
    b.body = vec(statements);
    return node(b);
  }
  // `namespace A.B.C {...}` from the dotted names, outermost first.
  Statement namespace_(std::initializer_list<std::string_view> names_list, TSModuleBlock* block,
                       TSModuleDeclarationKind kind = TSModuleDeclarationKind::Namespace) {
    TSModuleDeclarationBody body = TSModuleDeclarationBody::from_ts_module_block(block);
    TSNamespaceDeclaration* outer = nullptr;
    // Runs from the innermost name outwards, because a node needs its finished body. For A, B, C
    // the first round wraps the block in C, the second puts C in B and the third puts B in A,
    // which outer then points to. At least one name is needed: without a round, outer stays null.
    for (auto it = std::rbegin(names_list); it != std::rend(names_list); ++it) {
      TSNamespaceDeclaration d;
      d.id.name = name(*it);
      d.body = body;
      d.kind = kind;
      outer = node(d);
      // The namespace just made becomes the body of the next one out.
      body = TSModuleDeclarationBody::from_ts_namespace_declaration(outer);
    }
    return Statement::from_ts_namespace_declaration(outer);
  }

  // --- Modules.
  ModuleExportName men(std::string_view n) {
    IdentifierName id;
    id.name = name(n);
    return ModuleExportName::from_identifier_name(id);
  }
  ModuleExportName mes(std::string_view value) {
    StringLiteral s;
    s.value = atom(value);
    return ModuleExportName::from_string_literal(s);
  }
  StringLiteral source(std::string_view value) {
    StringLiteral s;
    s.value = atom(value);
    return s;
  }
  // Both names are always needed: `import {a}` passes men("a") and "a", and a rename passes two
  // different texts.
  ImportDeclarationSpecifier import_spec(ModuleExportName imported, std::string_view local) {
    ImportSpecifier s;
    s.imported = imported;
    s.local.name = name(local);
    return ImportDeclarationSpecifier::from_import_specifier(node(s));
  }
  ImportDeclarationSpecifier import_default(std::string_view local) {
    ImportDefaultSpecifier s;
    s.local.name = name(local);
    return ImportDeclarationSpecifier::from_import_default_specifier(node(s));
  }
  ImportDeclarationSpecifier import_ns(std::string_view local) {
    ImportNamespaceSpecifier s;
    s.local.name = name(local);
    return ImportDeclarationSpecifier::from_import_namespace_specifier(node(s));
  }
  ImportDeclaration* import_node(
      std::optional<std::initializer_list<ImportDeclarationSpecifier>> specs,
      std::string_view from) {
    ImportDeclaration d;
    // An absent list and an empty one are different trees: std::nullopt is `import "m"`, while {}
    // is `import {} from "m"`.
    if (specs.has_value()) d.specifiers = vec(*specs);
    d.source = source(from);
    return node(d);
  }
  Statement import_(std::optional<std::initializer_list<ImportDeclarationSpecifier>> specs,
                    std::string_view from) {
    return Statement::from_import_declaration(import_node(specs, from));
  }
  WithClause* with_clause(
      std::initializer_list<std::pair<std::string_view, std::string_view>> entries,
      WithClauseKeyword keyword = WithClauseKeyword::With) {
    WithClause w;
    w.keyword = keyword;
    w.with_entries = ArenaVec<ImportAttribute>::new_in(arena);
    for (const auto& [k, v] : entries) {
      ImportAttribute a;
      IdentifierName key_name;
      key_name.name = name(k);
      // The keys always become identifier names; a quoted attribute key can't be made here.
      a.key = ImportAttributeKey::from_identifier_name(key_name);
      a.value = source(v);
      w.with_entries.push(a);
    }
    return node(w);
  }
  // Without a rename the two names are equal, so `export {a}` passes men("a") twice.
  ExportSpecifier export_spec(ModuleExportName local, ModuleExportName exported) {
    ExportSpecifier s;
    s.local = local;
    s.exported = exported;
    return s;
  }
  Statement export_list(std::initializer_list<ExportSpecifier> specs) {
    ExportSpecifiersDeclaration d;
    d.specifiers = vec(specs);
    return Statement::from_export_specifiers_declaration(node(d));
  }
  // A re-export has its own node type, so a source can't simply be added to the result of
  // export_list.
  Statement export_from(std::initializer_list<ExportSpecifier> specs, std::string_view from) {
    ExportFromDeclaration d;
    d.specifiers = vec(specs);
    d.source = source(from);
    return Statement::from_export_from_declaration(node(d));
  }
  // A none name is `export * from "m"`, and a given one is `export * as ns from "m"`.
  Statement export_all(std::string_view from, ModuleExportName exported = ModuleExportName::none(),
                       WithClause* clause = nullptr) {
    ExportAllDeclaration d;
    d.exported = exported;
    d.source = source(from);
    d.with_clause = clause;
    return Statement::from_export_all_declaration(node(d));
  }
  // For declarations and other forms already wrapped by the test; the overload below takes a plain
  // expression.
  Statement export_default(ExportDefaultDeclarationKind declaration) {
    ExportDefaultDeclaration d;
    d.declaration = declaration;
    return Statement::from_export_default_declaration(node(d));
  }
  Statement export_default(Expression e) {
    return export_default(ExportDefaultDeclarationKind::from_expression(e));
  }

  // --- JSX.
  JSXIdentifier jsx_id(std::string_view n) {
    JSXIdentifier id;
    id.name = atom(n);
    return id;
  }
  // For tags that name no variable, such as `<div>`. The caller chooses between this and
  // jsx_component; the case of the first letter isn't looked at.
  JSXElementName jsx_tag(std::string_view n) {
    return JSXElementName::from_identifier(node(jsx_id(n)));
  }
  // The tag is an identifier reference, like any use of a variable, so `<Foo>` counts as a use of
  // Foo.
  JSXElementName jsx_component(std::string_view n) {
    IdentifierReference r;
    r.name = name(n);
    return JSXElementName::from_identifier_reference(node(r));
  }
  // Without a value this is the bare form, as in `<input disabled>`.
  JSXAttributeItem jsx_attr(std::string_view n,
                            JSXAttributeValue value = JSXAttributeValue::none()) {
    JSXAttribute a;
    a.name = JSXAttributeName::from_identifier(node(jsx_id(n)));
    a.value = value;
    return JSXAttributeItem::from_attribute(node(a));
  }
  JSXAttributeValue jsx_str(std::string_view text) {
    return JSXAttributeValue::from_string_literal(str(text).as_string_literal());
  }
  JSXExpressionContainer* jsx_container(Expression e) {
    JSXExpressionContainer c;
    // A none expression becomes an explicit empty node, so `{}` among the children is still a
    // container with something in it.
    c.expression = e.is_none() ? JSXExpression::from_empty_expression(node(JSXEmptyExpression{}))
                               : JSXExpression::from_expression(e);
    return node(c);
  }
  JSXAttributeValue jsx_value(Expression e) {
    return JSXAttributeValue::from_expression_container(jsx_container(e));
  }
  JSXAttributeItem jsx_spread(Expression e) {
    JSXSpreadAttribute s;
    s.argument = e;
    return JSXAttributeItem::from_spread_attribute(node(s));
  }
  JSXChild jsx_text(std::string_view text) {
    return JSXChild::from_text(schema.alloc_jsx_text(Span(), atom(text)));
  }
  JSXChild jsx_child(Expression e) { return JSXChild::from_expression_container(jsx_container(e)); }
  // Self-closing when `closed` is false.
  JSXElement* jsx_node(JSXElementName tag, std::initializer_list<JSXAttributeItem> attributes,
                       std::initializer_list<JSXChild> children = {}, bool closed = false) {
    JSXOpeningElement o;
    o.name = tag;
    o.attributes = vec(attributes);
    JSXElement e;
    e.opening_element = node(o);
    e.children = vec(children);
    // Children force a closing element even when closed is false. The flag matters just for an
    // empty element: `<a></a>` with it, `<a />` without.
    if (closed || children.size() != 0) {
      JSXClosingElement c;
      // Opening and closing elements share one name node, so a span set on the tag shows in both.
      c.name = tag;
      e.closing_element = node(c);
    }
    return node(e);
  }
  Expression jsx(JSXElementName tag, std::initializer_list<JSXAttributeItem> attributes,
                 std::initializer_list<JSXChild> children = {}, bool closed = false) {
    return Expression::from_jsx_element(jsx_node(tag, attributes, children, closed));
  }
  Expression fragment(std::initializer_list<JSXChild> children) {
    JSXFragment f;
    f.children = vec(children);
    return Expression::from_jsx_fragment(node(f));
  }

  Directive directive(std::string_view raw) {
    Directive d;
    d.directive = atom(raw);
    // Raw text and value are equal, which fits directives without escapes, such as "use strict".
    d.expression.value = d.directive;
    return d;
  }

  // Returns a reference to the arena copy, so the program lives as long as its arena. Scopes and
  // symbols aren't set up here.
  Program& program(std::initializer_list<Statement> statements,
                   std::initializer_list<Directive> directives = {}, SourceType type = SourceType(),
                   bool hashbang = false) {
    Program p;
    p.source_type = type;
    // Made straight from the builder's string and not through the arena as atom does, so keep the
    // builder alive while the source text is read.
    p.source_text = Atom(source_);
    p.comments = ArenaVec<Comment>::new_in(arena);
    p.directives = vec(directives);
    p.body = vec(statements);
    // Only the presence of a hashbang can be chosen; its fields keep their defaults.
    if (hashbang) p.hashbang = Hashbang{};
    return *node(p);
  }
};

}  // namespace nuv::ast::testing
