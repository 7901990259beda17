// The semantic walk: one depth-first pass over the program in source order.
//
// The same walk serves three times. The build numbers nodes, opens scopes,
// calls the binder and reference creation at each declaration and
// identifier, and calls the checks; it has one instance per way of keeping
// the nodes (`WalkMode::Tables`, a node-table row per node, and
// `WalkMode::Stack`, only the stack of open nodes), so that the choice is
// made once per program rather than at every node, and the row push is
// inlined where it is the common path. `WalkMode::Count` is the counting
// pre-pass run before it: the same traversal with every effect replaced by a
// counter, so that the tables are sized from exactly the nodes and scopes
// the build will make (and an upper bound of its symbols and references).
//
// Recursion follows the one nesting policy (nuv_allocator/nesting): each
// node family's entry is a level; a subtree nested past the budget is not
// walked, and the build reports "nesting too deep" once, at its root; deep
// walks continue on fresh stack segments. Left-nested chains (operator
// chains, member and call chains, qualified names) are walked in loops and
// the `if` of an `else if` is no level of its own, so only genuine nesting
// counts against the budget.
//
// Private to the semantic library: the walk's families are defined in the
// walk_*_inl.h files, which only walk.cpp includes.
#pragma once

#include <cstdint>
#include <string_view>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/work_stack.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

// At the entry of a recursive family: one level (`levels`, 0 for a chain
// link) of the nesting budget. Past the budget the subtree is skipped; near
// the end of the stack segment `call` runs again on a fresh one.
#define NUV_WALK_LEVEL(span, levels, call)                     \
  NestingLevel level_(budget_, levels);                        \
  if (level_.refused()) [[unlikely]] {                         \
    refuse(level_, span);                                      \
    return;                                                    \
  }                                                            \
  if (budget_.stack_low()) [[unlikely]] {                      \
    level_.again([&] { call; });                               \
    return;                                                    \
  }

enum class WalkMode : uint8_t { Count, Stack, Tables };

template <WalkMode kMode>
class Walk {
 public:
  static constexpr bool kBuild = kMode != WalkMode::Count;
  static constexpr bool kTables = kMode == WalkMode::Tables;

  // The build walk works on the builder; the counting walk only on `stats`.
  Walk(SemanticBuilder* builder, Stats* stats)
      : b_(builder),
        stats_(stats),
        pending_(kBuild ? &builder->pending_reference_flags_ : &own_pending_),
        ambient_(kBuild ? &builder->ambient_depth_ : &own_ambient_) {}

  // --- Node and scope protocol

  template <typename T>
  [[gnu::always_inline]] void enter(T& node) {
    if constexpr (kBuild) {
      b_->create_node_in<kTables>(kAstKindOf<T>, &node, node.node_id);
    } else {
      ++stats_->nodes;
    }
  }

  [[gnu::always_inline]] void leave() {
    if constexpr (kBuild) b_->leave_node_in<kTables>();
  }

  // `enter` then `leave` for a node with nothing walked below it.
  template <typename T>
  [[gnu::always_inline]] void enter_leaf(T& node) {
    if constexpr (kBuild) {
      b_->create_leaf_node_in<kTables>(kAstKindOf<T>, &node, node.node_id);
    } else {
      ++stats_->nodes;
    }
  }

  void open_scope(ScopeFlags flags, ScopeId& cell) {
    if constexpr (kBuild) {
      b_->enter_scope(flags, cell);
    } else {
      ++stats_->scopes;
    }
  }

  void close_scope() {
    if constexpr (kBuild) b_->leave_scope();
  }

  bool checks() const {
    if constexpr (kBuild) {
      return b_->check_early_errors_;
    } else {
      return false;
    }
  }

  bool is_javascript() const {
    if constexpr (kBuild) {
      return b_->source_type_.is_javascript();
    } else {
      return false;
    }
  }

  bool is_typescript() const {
    if constexpr (kBuild) {
      return b_->source_type_.is_typescript();
    } else {
      return false;
    }
  }

  ReferenceFlags& pending() { return *pending_; }
  uint32_t& ambient() { return *ambient_; }

  // The subtree at `span` is past the nesting budget: the build reports it
  // at the first such subtree.
  void refuse(const NestingLevel& level, Span span) {
    if constexpr (kBuild) {
      if (level.first_refusal()) {
        b_->report_error(semantic_error(SemanticError::NestingTooDeep, span));
      }
    }
  }

  // The next statement is the `if` of an `else if`: a chain link.
  uint32_t statement_levels() {
    const bool link = else_if_;
    else_if_ = false;
    return link ? 0 : 1;
  }

  // --- Names

  void identifier_name(ast::IdentifierName& name) { enter_leaf(name); }

  // A name no check looks at is numbered as a leaf; a checked one is the
  // current node while its checks run, since they read the ancestry.
  void binding_identifier(ast::BindingIdentifier& ident) {
    if constexpr (!kBuild) ++stats_->symbols;
    const std::string_view name = ident.name.as_str();
    const bool reserved = checks() && may_be_reserved_word(name);
    const bool checked = checks() && may_be_checked_binding_name(name);
    if (!reserved && !checked) {
      enter_leaf(ident);
      return;
    }
    enter(ident);
    if (reserved) check_identifier_reserved(*b_, name, ident.span);
    if (checked) check_binding_identifier(*b_, ident);
    leave();
  }

  void identifier_reference(ast::IdentifierReference& ident) {
    const std::string_view name = ident.name.as_str();
    const bool reserved = checks() && may_be_reserved_word(name);
    const bool checked = checks() && may_be_checked_reference_name(name);
    const bool leaf = !reserved && !checked;
    if (leaf) {
      enter_leaf(ident);
    } else {
      enter(ident);
    }
    ReferenceFlags flags = pending();
    pending() = ReferenceFlags::None;
    if (is_empty(flags)) flags = ReferenceFlags::Read;
    if constexpr (kBuild) {
      b_->create_reference(ident, flags);
    } else {
      ++stats_->references;
    }
    if (leaf) return;
    if (reserved) check_identifier_reserved(*b_, name, ident.span);
    if (checked) check_identifier_reference(*b_, ident);
    leave();
  }

  void label_identifier(ast::LabelIdentifier& label) {
    if (!checks() || !may_be_reserved_word(label.name.as_str())) {
      enter_leaf(label);
      return;
    }
    enter(label);
    check_identifier_reserved(*b_, label.name.as_str(), label.span);
    leave();
  }

  // A private name used in an expression: recorded against the current
  // class.
  void private_identifier_use(ast::PrivateIdentifier& ident) {
    enter(ident);
    if constexpr (kBuild) {
      b_->class_table_builder_.add_private_reference(ident.name.as_str(), ident.span,
                                                     ident.node_id);
    }
    if (checks()) check_private_identifier_use(*b_, ident);
    leave();
  }

  void private_identifier(ast::PrivateIdentifier& ident) { enter_leaf(ident); }

  // --- Literals

  template <typename T>
  void leaf(T& node) {
    enter_leaf(node);
  }

  // `check`: the literal stands where escapes are checked.
  void string_literal(ast::StringLiteral& literal, bool check) {
    enter(literal);
    if (check && checks() && may_have_escapes(literal, b_->source_text_)) {
      check_string_escapes(*b_, literal);
    }
    leave();
  }

  void numeric_literal(ast::NumericLiteral& literal) {
    enter(literal);
    if (checks() && may_have_leading_zero(literal, b_->source_text_)) {
      check_numeric_literal(*b_, literal);
    }
    leave();
  }

  void template_literal(ast::TemplateLiteral& literal) {
    enter(literal);
    for (ast::TemplateElement& quasi : literal.quasis) leaf(quasi);
    for (ast::Expression expression : literal.expressions) this->expression(expression);
    leave();
  }

  // --- Program parts

  void directive(ast::Directive& directive) {
    enter(directive);
    string_literal(directive.expression, true);
    if (checks()) check_use_strict_directive(*b_, directive);
    leave();
  }

  void directives(ArenaVec<ast::Directive>& list) {
    for (ast::Directive& d : list) directive(d);
  }

  void statements(ArenaVec<ast::Statement>& list) {
    for (ast::Statement s : list) statement(s);
  }

  // --- Statements

  void statement(ast::Statement s);
  void block_statement(ast::BlockStatement& block);
  void jump_label(ast::LabelIdentifier& label);
  void labeled_statement(ast::LabeledStatement& node);
  void for_statement(ast::ForStatement& node);
  void for_left(ast::ForStatementLeft left);
  void for_in_statement(ast::ForInStatement& node);
  void for_of_statement(ast::ForOfStatement& node);
  void switch_statement(ast::SwitchStatement& node);
  void catch_clause(ast::CatchClause& clause);
  void with_statement(ast::WithStatement& node);

  // --- Variable declarations

  void declaration(ast::Declaration d);
  void variable_declaration(ast::VariableDeclaration& node);

  // --- Modules

  void module_declaration(ast::ModuleDeclaration d);
  void import_declaration(ast::ImportDeclaration& node);
  void with_clause(ast::WithClause& clause);
  void module_export_name(ast::ModuleExportName& name);
  void export_default(ast::ExportDefaultDeclaration& node);

  // --- Functions

  void function(ast::Function& node, ScopeFlags flags);
  void function_body(ast::FunctionBody& body);
  void arrow(ast::ArrowFunctionExpression& node);
  void this_parameter(ast::TSThisParameter& param);
  void formal_parameters(ast::FormalParameters& params);
  // Parameter decorators run outside the function: they are walked in the
  // scope that encloses the parameters' scope.
  void parameter_decorators(ArenaVec<ast::Decorator>& list);
  void decorators(ArenaVec<ast::Decorator>& list);

  // --- Classes

  void class_(ast::Class& node);
  void class_element(ast::ClassElement element);
  static ScopeFlags method_scope_flags(ast::MethodDefinitionKind kind);
  // `value_in_type`: a computed key whose names are only types (in ambient
  // code, abstract members and type members).
  void property_key(ast::PropertyKey key, bool value_in_type);
  void index_signature(ast::TSIndexSignature& signature);

  // --- Binding patterns

  void binding_pattern(ast::BindingPatternKind pattern);
  void binding_rest_element(ast::BindingRestElement& rest);

  // --- Assignment targets

  void assignment_target(ast::AssignmentTarget target);
  void assignment_target_rest(ast::AssignmentTargetRest& rest);
  void assignment_target_maybe_default(ast::AssignmentTargetMaybeDefault target);
  void simple_assignment_target(ast::SimpleAssignmentTarget target);

  // --- Expressions

  void expression(ast::Expression e);
  // Left-nested chains (`a + b + c`, `a.b.c`, `f()()`, `a?.b!.c`, `x as A
  // as B`) are walked with a work stack instead of recursion, in the order
  // the recursive walk would take, so that flat chains of any length are
  // analysed whole. `top` is a chain link (`is_chain_link`).
  void chain(ast::Expression top);
  static bool is_chain_link(ast::Expression e);
  void spread_element(ast::SpreadElement& spread);
  void arguments(ArenaVec<ast::Argument>& list);
  static ast::Expression chain_element_expression(ast::ChainElement element);
  void object_expression(ast::ObjectExpression& object);
  void unary_expression(ast::UnaryExpression& node);
  // A member expression entered while a write is pending is an assignment
  // target: its object is read and member-written, and nothing pending
  // outlives it (the chain walk clears it after the member).
  bool member_target();
  // TypeScript wrappers: in target position the pending flags pass through
  // to the wrapped expression (`as`, `satisfies` and `!` are chain links).
  void ts_type_assertion(ast::TSTypeAssertion& node);

  // --- JSX

  void jsx_element(ast::JSXElement& element);
  void jsx_fragment(ast::JSXFragment& fragment);
  void jsx_children(ArenaVec<ast::JSXChild>& children);
  void jsx_expression_container(ast::JSXExpressionContainer& container);
  void jsx_element_name(ast::JSXElementName name);
  void jsx_namespaced_name(ast::JSXNamespacedName& name);
  void jsx_member_expression(ast::JSXMemberExpression& member);
  void jsx_attribute_item(ast::JSXAttributeItem item);

  // --- TypeScript declarations

  void type_alias(ast::TSTypeAliasDeclaration& node);
  void interface(ast::TSInterfaceDeclaration& node);
  void enum_declaration(ast::TSEnumDeclaration& node);
  void enum_member_name(ast::TSEnumMemberName name);
  void module_block(ast::TSModuleBlock& block);
  void ts_module_declaration(ast::TSModuleDeclaration& node);
  void namespace_declaration(ast::TSNamespaceDeclaration& node);
  void global_declaration(ast::TSGlobalDeclaration& node);
  void import_equals(ast::TSImportEqualsDeclaration& node);

  // --- TypeScript types

  void type_annotation(ast::TSTypeAnnotation& annotation);
  void type_parameter_declaration(ast::TSTypeParameterDeclaration& declaration);
  void type_parameter(ast::TSTypeParameter& param, bool in_infer);
  void type_parameter_instantiation(ast::TSTypeParameterInstantiation& instantiation);
  void ts_type(ast::TSType type);
  void tuple_element(ast::TSTupleElement element);
  void ts_literal(ast::TSLiteral literal);
  void ts_type_name(ast::TSTypeName name);
  void qualified_name(ast::TSQualifiedName& name);
  void import_type(ast::TSImportType& node);
  void import_type_qualifier(ast::TSImportTypeQualifier qualifier);
  void signature(ast::TSSignature signature);

 private:
  // The variant's node, by tag; the caller has tested the tag.
  template <typename T, typename E>
  static T& node_of(const E& value) {
    return *static_cast<T*>(value.address());
  }

  // The Expression with the same tag and node (for enums that contain the
  // expression variants under the same tags).
  template <typename E>
  static ast::Expression as_expression(const E& value) {
    return ast::Expression::from_raw_parts(value.tag(), value.address());
  }

  // The callee is the identifier `eval`, through parentheses and TypeScript
  // expression wrappers.
  static bool is_eval(ast::Expression callee) {
    for (;;) {
      switch (callee.kind()) {
        case ast::ExpressionKind::IdentifierReference:
          return node_of<ast::IdentifierReference>(callee).name.as_str() == "eval";
        case ast::ExpressionKind::ParenthesizedExpression:
          callee = node_of<ast::ParenthesizedExpression>(callee).expression;
          break;
        case ast::ExpressionKind::TSAsExpression:
          callee = node_of<ast::TSAsExpression>(callee).expression;
          break;
        case ast::ExpressionKind::TSSatisfiesExpression:
          callee = node_of<ast::TSSatisfiesExpression>(callee).expression;
          break;
        case ast::ExpressionKind::TSTypeAssertion:
          callee = node_of<ast::TSTypeAssertion>(callee).expression;
          break;
        case ast::ExpressionKind::TSNonNullExpression:
          callee = node_of<ast::TSNonNullExpression>(callee).expression;
          break;
        case ast::ExpressionKind::TSInstantiationExpression:
          callee = node_of<ast::TSInstantiationExpression>(callee).expression;
          break;
        default:
          return false;
      }
    }
  }

  static bool is_member_expression_tag(uint8_t tag) { return tag >= 48 && tag <= 50; }

  static constexpr uint8_t kIdentifierReferenceTag = 7;

  SemanticBuilder* b_;
  Stats* stats_;
  ReferenceFlags* pending_;
  uint32_t* ambient_;
  // The counting walk's own copies of the builder state it must track.
  ReferenceFlags own_pending_ = ReferenceFlags::None;
  uint32_t own_ambient_ = 0;
  NestingBudget budget_;
  bool else_if_ = false;
  // The links of the chains being walked (`chain`); short chains need no
  // heap.
  struct ChainLink {
    ast::Expression node;
    bool target;  // a member expression in assignment-target position
  };
  absl::InlinedVector<ChainLink, 8> chain_links_;
};

}  // namespace nuv::semantic
