// Test support: terse construction of syntax trees by hand for the semantic
// builder's tests (header only, not part of the library).
//
// Spans are zero unless a test asks for them with `at`, which finds a text in
// the source the tree builder was given.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/generated/nodes.h"

namespace nuv::semantic::testing {

using namespace nuv::ast;  // NOLINT: test vocabulary

// Builds syntax trees bottom-up: inner calls return small tagged handles or node pointers, and
// outer calls store them in a parent. Almost every helper follows one pattern: fill a node on the
// stack, then let `make` place it in the arena and wrap the result in the matching union type. The
// nodes live in this object's arena, so it must outlive every tree it has built. Handles refer to
// nodes and do not copy them, so call a helper again when the same text is needed in two places of
// a tree.
class Trees {
 public:
  explicit Trees(std::string source = "") : source_(std::move(source)) {}

  Allocator& arena() { return arena_; }
  std::string_view source() const { return source_; }

  // The span of the `nth` occurrence of `needle` in the source.
  Span at(std::string_view needle, int nth = 0) const {
    // Matches are plain substrings, not whole words, and may overlap because the search resumes
    // one byte after the last hit. In `ab b`, `at("b")` gives 1..2 and `at("b", 1)` gives 3..4.
    // With fewer than `nth + 1` matches the result is the default span, the same as a node that
    // was given no span.
    size_t from = 0;
    for (;;) {
      const size_t found = source_.find(needle, from);
      if (found == std::string::npos) return Span();
      if (nth-- == 0) return Span(uint32_t(found), uint32_t(found + needle.size()));
      from = found + 1;
    }
  }

  // Places a node in the arena and returns its address there, which is what parents store. Finish
  // filling the stack node first: later changes to it do not reach the arena node. With no
  // argument it makes a default node, enough for kinds without children to set, such as `this_`
  // and `never`.
  template <typename T>
  T* make(const T& node = T()) {
    return alloc_node(arena_, node);
  }
  // Serves both forwarded `initializer_list` parameters and literal braces such as `list({c})`.
  // Template deduction cannot find T for the vector overload from braces, so that call depends on
  // this one.
  template <typename T>
  ArenaVec<T> list(std::initializer_list<T> items) {
    return ArenaVec<T>::from_iter_in(items, arena_);
  }
  // For children that have to be converted one by one in a loop before they can be stored.
  template <typename T>
  ArenaVec<T> list(const std::vector<T>& items) {
    return ArenaVec<T>::from_iter_in(items, arena_);
  }
  Ident ident(std::string_view name) { return Ident::from_in(name, arena_); }

  // --- Program

  Program& program(std::initializer_list<Statement> body, SourceType type = SourceType(),
                   std::initializer_list<std::string_view> directives = {}, bool hashbang = false) {
    Program p;
    p.source_type = type;
    // The same string that `at` searches, so spans obtained from it are offsets into the program's
    // own source text. The tree is not parsed from this text, and nothing here checks that the two
    // agree.
    p.source_text = Atom(source_);
    p.body = list(body);
    std::vector<Directive> ds;
    for (std::string_view d : directives) ds.push_back(directive(d));
    p.directives = list(ds);
    if (hashbang) p.hashbang = Hashbang{};
    // The reference is to the arena copy, not to the local `p`.
    return *make(p);
  }

  // Uses one text for both the directive and its string expression, so the raw and the evaluated
  // form are equal here.
  Directive directive(std::string_view text) {
    Directive d;
    d.directive = Atom::from_in(text, arena_);
    d.expression.value = d.directive;
    return d;
  }

  // --- Expressions

  IdentifierReference* ref(std::string_view name, Span span = Span()) {
    IdentifierReference node;
    node.name = ident(name);
    node.span = span;
    return make(node);
  }
  // Wraps `ref` for use as an expression. Callers that need the typed pointer, such as `assign`
  // and `type_ref`, use `ref` directly.
  Expression id(std::string_view name, Span span = Span()) {
    return Expression::from_identifier_reference(ref(name, span));
  }
  Expression num(double value) {
    NumericLiteral node;
    node.value = value;
    return Expression::from_numeric_literal(make(node));
  }
  Expression str(std::string_view value) {
    StringLiteral node;
    node.value = Atom::from_in(value, arena_);
    return Expression::from_string_literal(make(node));
  }
  Expression this_() { return Expression::from_this_expression(make<ThisExpression>()); }
  Expression call(Expression callee, std::initializer_list<Expression> args = {},
                  bool optional = false) {
    CallExpression node;
    node.callee = callee;
    std::vector<Argument> as;
    // Converts by reusing the tag and address, so the argument is the same node and not a copy.
    // This relies on Argument giving its expression variants the tag values Expression uses.
    for (Expression a : args) as.push_back(Argument::from_raw_parts(a.tag(), a.address()));
    node.arguments = list(as);
    node.optional = optional;
    return Expression::from_call_expression(make(node));
  }
  Expression paren(Expression inner) {
    ParenthesizedExpression node;
    node.expression = inner;
    return Expression::from_parenthesized_expression(make(node));
  }
  Expression member(Expression object, std::string_view property) {
    StaticMemberExpression node;
    node.object = object;
    node.property.name = ident(property);
    return Expression::from_static_member_expression(make(node));
  }
  // The span goes on the field name and not on the whole expression. The name is stored as passed,
  // so spell it the same way here as in the private `key` it should match.
  Expression private_member(Expression object, std::string_view field, Span span = Span()) {
    PrivateFieldExpression node;
    node.object = object;
    node.field.name = ident(field);
    node.field.span = span;
    return Expression::from_private_field_expression(make(node));
  }
  Expression conditional(Expression test, Expression consequent, Expression alternate) {
    ConditionalExpression node;
    node.test = test;
    node.consequent = consequent;
    node.alternate = alternate;
    return Expression::from_conditional_expression(make(node));
  }
  // The operator is fixed, so this serves tests that care about the operands and their order.
  Expression binary(Expression left, Expression right) {
    BinaryExpression node;
    node.left = left;
    node.operator_ = BinaryOperator::Addition;
    node.right = right;
    return Expression::from_binary_expression(make(node));
  }
  Expression array(std::initializer_list<Expression> elements) {
    ArrayExpression node;
    std::vector<ArrayExpressionElement> es;
    // Same tag-preserving conversion as for call arguments.
    for (Expression e : elements)
      es.push_back(ArrayExpressionElement::from_raw_parts(e.tag(), e.address()));
    node.elements = list(es);
    return Expression::from_array_expression(make(node));
  }
  Expression assign(std::string_view target, Expression value) {
    AssignmentExpression node;
    // The address carries no type of its own, so the literal tag has to be the one
    // AssignmentTarget uses for an identifier reference, the node `ref` returns.
    node.left = AssignmentTarget::from_raw_parts(0, ref(target));
    node.right = value;
    return Expression::from_assignment_expression(make(node));
  }
  // An arrow with a braced body. Its parameters get the arrow kind, not the default kind of
  // `parameters`.
  Expression arrow(std::initializer_list<Statement> body,
                   std::initializer_list<std::string_view> directives = {},
                   std::initializer_list<std::string_view> params = {}) {
    ArrowFunctionExpression node;
    node.params = parameters(params, FormalParameterKind::ArrowFormalParameters);
    node.body = ArrowFunctionBody::from_function_body(function_body(body, directives));
    return Expression::from_arrow_function_expression(make(node));
  }
  // An arrow whose body is a bare expression. The expression's own tag and address become the
  // body, so there is no FunctionBody node and no place for directives.
  Expression arrow_expression(Expression body) {
    ArrowFunctionExpression node;
    node.params = parameters({}, FormalParameterKind::ArrowFormalParameters);
    node.body = ArrowFunctionBody::from_raw_parts(body.tag(), body.address());
    return Expression::from_arrow_function_expression(make(node));
  }
  Expression function_expression(std::string_view name, std::initializer_list<Statement> body,
                                 std::initializer_list<std::string_view> directives = {}) {
    return Expression::from_function_expression(
        function(FunctionType::FunctionExpression, name, body, directives));
  }
  Expression class_expression(std::string_view name, std::initializer_list<ClassElement> body) {
    return Expression::from_class_expression(klass(ClassType::ClassExpression, name, body));
  }

  // --- Functions and classes

  FormalParameters* parameters(std::initializer_list<std::string_view> names,
                               FormalParameterKind kind = FormalParameterKind::FormalParameter) {
    // Each name becomes a plain identifier pattern with its own binding node. Repeated names are
    // kept, so `{"a", "a"}` gives two parameters, which lets a test declare duplicates.
    FormalParameters node;
    node.kind = kind;
    std::vector<FormalParameter> items;
    for (std::string_view name : names) {
      FormalParameter param;
      param.pattern = binding(name);
      items.push_back(param);
    }
    node.items = list(items);
    return make(node);
  }
  FunctionBody* function_body(std::initializer_list<Statement> body,
                              std::initializer_list<std::string_view> directives = {}) {
    FunctionBody node;
    node.statements = list(body);
    std::vector<Directive> ds;
    for (std::string_view d : directives) ds.push_back(directive(d));
    node.directives = list(ds);
    return make(node);
  }
  // Common base of declarations, expressions and methods. An empty name leaves `id` unset. With
  // `has_body` false the body stays unset and `body` and `directives` are ignored. Null `params`
  // is replaced by a new empty list, so the node always has a parameter list.
  Function* function(FunctionType type, std::string_view name,
                     std::initializer_list<Statement> body,
                     std::initializer_list<std::string_view> directives = {}, bool has_body = true,
                     FormalParameters* params = nullptr) {
    Function node;
    node.type = type;
    if (!name.empty()) node.id = binding_identifier(name);
    node.params = params ? params : parameters({});
    if (has_body) node.body = function_body(body, directives);
    return make(node);
  }
  // Returned by value because owners such as functions, classes and type parameters embed the
  // identifier. `binding` puts it in the arena for patterns, which hold a handle.
  BindingIdentifier binding_identifier(std::string_view name, Span span = Span()) {
    BindingIdentifier node;
    node.name = ident(name);
    node.span = span;
    return node;
  }
  BindingPatternKind binding(std::string_view name) {
    return BindingPatternKind::from_binding_identifier(make(binding_identifier(name)));
  }
  // An empty name leaves the class anonymous. The body node is created even when there are no
  // elements.
  Class* klass(ClassType type, std::string_view name, std::initializer_list<ClassElement> body) {
    Class node;
    node.type = type;
    if (!name.empty()) node.id = binding_identifier(name);
    ClassBody class_body;
    class_body.body = list(body);
    node.body = make(class_body);
    return make(node);
  }
  // `is_private` selects the node type behind the key. The name is stored as given in both cases,
  // with nothing added to a private one.
  PropertyKey key(std::string_view name, bool is_private = false, Span span = Span()) {
    if (is_private) {
      PrivateIdentifier node;
      node.name = ident(name);
      node.span = span;
      return PropertyKey::from_private_identifier(make(node));
    }
    IdentifierName node;
    node.name = ident(name);
    node.span = span;
    return PropertyKey::from_static_identifier(make(node));
  }
  ClassElement method(PropertyKey key, MethodDefinitionKind kind = MethodDefinitionKind::Method,
                      bool is_static = false, std::initializer_list<Statement> body = {},
                      bool has_body = true) {
    MethodDefinition node;
    node.key = key;
    node.kind = kind;
    node.static_ = is_static;
    // `has_body` decides the function type and the presence of the body together, so the two
    // cannot disagree. The function itself is unnamed, as the method's name is in its key.
    node.value = function(
        has_body ? FunctionType::FunctionExpression : FunctionType::TSEmptyBodyFunctionExpression,
        "", body, {}, has_body, parameters({}, FormalParameterKind::UniqueFormalParameters));
    return ClassElement::from_method_definition(make(node));
  }
  // Without a value the default Expression is stored, meaning no initializer.
  ClassElement property(PropertyKey key, bool is_static = false, Expression value = Expression()) {
    PropertyDefinition node;
    node.key = key;
    node.static_ = is_static;
    node.value = value;
    return ClassElement::from_property_definition(make(node));
  }
  ClassElement accessor(PropertyKey key) {
    AccessorProperty node;
    node.key = key;
    return ClassElement::from_accessor_property(make(node));
  }
  // Statements sit directly in the block with no function body between, so a static block takes no
  // directives.
  ClassElement static_block(std::initializer_list<Statement> body) {
    StaticBlock node;
    node.body = list(body);
    return ClassElement::from_static_block(make(node));
  }

  // --- Statements

  Statement expr(Expression e) {
    ExpressionStatement node;
    node.expression = e;
    return Statement::from_expression_statement(make(node));
  }
  Statement block(std::initializer_list<Statement> body) {
    BlockStatement node;
    node.body = list(body);
    return Statement::from_block_statement(make(node));
  }
  // Gives the typed pointer that try and catch nodes store. The cast is valid because `block`
  // wraps nothing but a BlockStatement.
  BlockStatement* block_node(std::initializer_list<Statement> body) {
    return static_cast<BlockStatement*>(block(body).address());
  }
  // Makes one declaration with a declarator per name: `{"a", "b"}` without an initializer
  // corresponds to `let a, b`. An initializer needs exactly one name, so an empty list fails the
  // check as well.
  VariableDeclaration* declaration(VariableDeclarationKind kind,
                                   std::initializer_list<std::string_view> names,
                                   Expression init = Expression()) {
    VariableDeclaration node;
    node.kind = kind;
    // One initializer node must not be shared by several declarators.
    NUV_CHECK(init.is_none() || names.size() == 1, "test tree: one initializer per declarator");
    std::vector<VariableDeclarator> ds;
    for (std::string_view name : names) {
      VariableDeclarator d;
      d.id = binding(name);
      d.init = init;
      ds.push_back(d);
    }
    node.declarations = list(ds);
    return make(node);
  }
  Statement let(std::initializer_list<std::string_view> names, Expression init = Expression()) {
    return Statement::from_variable_declaration(
        declaration(VariableDeclarationKind::Let, names, init));
  }
  // Always has a body, possibly an empty one. For a function without a body, call `function` with
  // `has_body` false.
  Statement function_declaration(std::string_view name, std::initializer_list<Statement> body,
                                 std::initializer_list<std::string_view> directives = {},
                                 FormalParameters* params = nullptr) {
    return Statement::from_function_declaration(
        function(FunctionType::FunctionDeclaration, name, body, directives, true, params));
  }
  Statement class_declaration(std::string_view name, std::initializer_list<ClassElement> body) {
    return Statement::from_class_declaration(klass(ClassType::ClassDeclaration, name, body));
  }
  // Builds a switch with exactly one case.
  Statement switch_(Expression discriminant, Expression test,
                    std::initializer_list<Statement> consequent) {
    SwitchCase c;
    c.test = test;
    c.consequent = list(consequent);
    SwitchStatement node;
    node.discriminant = discriminant;
    node.cases = list({c});
    return Statement::from_switch_statement(make(node));
  }
  Statement try_catch(std::string_view param, std::initializer_list<Statement> handler) {
    CatchClause clause;
    // An empty name gives a catch clause without a parameter. The try block is always empty, since
    // just the handler varies.
    if (!param.empty()) {
      CatchParameter p;
      p.pattern = binding(param);
      clause.param = p;
    }
    clause.body = block_node(handler);
    TryStatement node;
    node.block = block_node({});
    node.handler = make(clause);
    return Statement::from_try_statement(make(node));
  }
  Statement for_(Statement init_let, Statement body) {
    ForStatement node;
    // The statement's own tag is dropped and a fixed one is put on its address. `init_let`
    // therefore has to be a variable declaration, such as the result of `let`; another kind of
    // statement would be mislabelled.
    node.init = ForStatementInit::from_raw_parts(64, init_let.address());
    node.body = body;
    return Statement::from_for_statement(make(node));
  }
  Statement with(Expression object, Statement body) {
    WithStatement node;
    node.object = object;
    node.body = body;
    return Statement::from_with_statement(make(node));
  }
  // Leaves the alternate unset, so there is no else branch.
  Statement if_(Expression test, Statement consequent) {
    IfStatement node;
    node.test = test;
    node.consequent = consequent;
    return Statement::from_if_statement(make(node));
  }

  // --- TypeScript

  TSType type_ref(std::string_view name) {
    // The name is the same IdentifierReference node that `id` makes for values. Only its place
    // under a type tells the two uses apart.
    TSTypeReference node;
    node.type_name = TSTypeName::from_identifier_reference(ref(name));
    return TSType::from_ts_type_reference(make(node));
  }
  TSType never() { return TSType::from_ts_never_keyword(make<TSNeverKeyword>()); }
  // Declares a new type parameter inside the infer node; a use of it elsewhere is a separate
  // `type_ref`.
  TSType infer(std::string_view name) {
    TSTypeParameter param;
    param.name = binding_identifier(name);
    TSInferType node;
    node.type_parameter = make(param);
    return TSType::from_ts_infer_type(make(node));
  }
  // Arguments follow source order. `T extends infer U ? U : never` is
  // `conditional_type(type_ref("T"), infer("U"), type_ref("U"), never())`.
  TSType conditional_type(TSType check, TSType extends, TSType true_type, TSType false_type) {
    TSConditionalType node;
    node.check_type = check;
    node.extends_type = extends;
    node.true_type = true_type;
    node.false_type = false_type;
    return TSType::from_ts_conditional_type(make(node));
  }
  Statement type_alias(std::string_view name, TSType type,
                       std::initializer_list<std::string_view> type_params = {}) {
    TSTypeAliasDeclaration node;
    node.id = binding_identifier(name);
    node.type_annotation = type;
    // Without type parameters the field stays unset instead of holding an empty declaration.
    if (type_params.size() != 0) {
      TSTypeParameterDeclaration params;
      std::vector<TSTypeParameter> ps;
      for (std::string_view p : type_params) {
        TSTypeParameter param;
        param.name = binding_identifier(p);
        ps.push_back(param);
      }
      params.params = list(ps);
      node.type_parameters = make(params);
    }
    return Statement::from_ts_type_alias_declaration(make(node));
  }
  // Directives belong to the module block and not to the namespace node, much as a function's
  // belong to its body.
  Statement namespace_(std::string_view name, std::initializer_list<Statement> body,
                       std::initializer_list<std::string_view> directives = {}) {
    TSModuleBlock block;
    block.body = list(body);
    std::vector<Directive> ds;
    for (std::string_view d : directives) ds.push_back(directive(d));
    block.directives = list(ds);
    TSNamespaceDeclaration node;
    node.id = binding_identifier(name);
    node.body = TSModuleDeclarationBody::from_ts_module_block(make(block));
    return Statement::from_ts_namespace_declaration(make(node));
  }
  // Members have plain identifier names and no initializers. The enum's body is embedded in the
  // node, so its member list is set in place rather than through a separate `make`.
  Statement enum_(std::string_view name, std::initializer_list<std::string_view> members) {
    TSEnumDeclaration node;
    node.id = binding_identifier(name);
    std::vector<TSEnumMember> ms;
    for (std::string_view m : members) {
      IdentifierName member_name;
      member_name.name = ident(m);
      TSEnumMember member;
      member.id = TSEnumMemberName::from_identifier(make(member_name));
      ms.push_back(member);
    }
    node.body.members = list(ms);
    return Statement::from_ts_enum_declaration(make(node));
  }

 private:
  std::string source_;
  // Owns the nodes, lists and names made by the helpers; destroying it ends the life of every tree
  // built here.
  Allocator arena_;
};

}  // namespace nuv::semantic::testing
