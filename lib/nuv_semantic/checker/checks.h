// The early-error checks, called by the semantic walk at fixed points and
// only while the builder's `check_early_errors` switch is on. Each looks at
// its node, the current scope, the node's ancestors or the tables, and
// reports through `semantic_error` (diagnostics/diagnostics.h); none changes
// the tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_span/span/span.h"

namespace nuv::semantic {

class SemanticBuilder;

// --- Identifiers and literals

// Every binding identifier, label identifier and identifier reference.
void check_identifier_reserved(SemanticBuilder& builder, std::string_view name, Span span);
void check_binding_identifier(SemanticBuilder& builder, const ast::BindingIdentifier& ident);
void check_identifier_reference(SemanticBuilder& builder, const ast::IdentifierReference& ident);

// Cheap filters the walk applies before those checks, which only report
// these names: false proves the check would report nothing.
// `check_identifier_reserved`: `await` and the strict-mode reserved words,
// 3 to 10 bytes starting with a, i, l, p, s or y.
inline bool may_be_reserved_word(std::string_view name) {
  if (name.size() < 3 || name.size() > 10) return false;
  const unsigned letter = unsigned(uint8_t(name[0])) - 'a';
  constexpr uint32_t kFirstLetters = 1u << ('a' - 'a') | 1u << ('i' - 'a') | 1u << ('l' - 'a') |
                                     1u << ('p' - 'a') | 1u << ('s' - 'a') | 1u << ('y' - 'a');
  return letter < 26 && (kFirstLetters >> letter & 1u) != 0;
}
// `check_binding_identifier`: `let`, `eval` and `arguments`.
inline bool may_be_checked_binding_name(std::string_view name) {
  return name.size() == 3 || name.size() == 4 || name.size() == 9;
}
// `check_identifier_reference`: `eval` and `arguments`.
inline bool may_be_checked_reference_name(std::string_view name) {
  return name.size() == 4 || name.size() == 9;
}
// `check_string_escapes`: a literal whose text between the quotes is its
// value has no escapes. `source` is the program's text.
inline bool may_have_escapes(const ast::StringLiteral& literal, std::string_view source) {
  if (literal.lone_surrogates) return true;
  const size_t raw = literal.raw ? literal.raw->size()
                     : literal.span.start <= literal.span.end && literal.span.end <= source.size()
                         ? size_t(literal.span.end - literal.span.start)
                         : 0;
  return raw >= 2 && raw - 2 != literal.value.size();
}
// `check_numeric_literal`: only a literal written with a leading zero and
// another digit.
inline bool may_have_leading_zero(const ast::NumericLiteral& literal, std::string_view source) {
  std::string_view raw;
  if (literal.raw) {
    raw = literal.raw->as_str();
  } else if (literal.span.start <= literal.span.end && literal.span.end <= source.size()) {
    raw = source.substr(literal.span.start, literal.span.end - literal.span.start);
  }
  return raw.size() >= 2 && raw[0] == '0' && raw[1] >= '0' && raw[1] <= '9';
}
void check_numeric_literal(SemanticBuilder& builder, const ast::NumericLiteral& literal);
void check_string_escapes(SemanticBuilder& builder, const ast::StringLiteral& literal);
void check_use_strict_directive(SemanticBuilder& builder, const ast::Directive& directive);

// --- Expressions

void check_super(SemanticBuilder& builder, const ast::Super& super);
void check_await_expression(SemanticBuilder& builder, const ast::AwaitExpression& expression);
// `delete` expressions.
void check_delete(SemanticBuilder& builder, const ast::UnaryExpression& expression);
void check_duplicate_proto(SemanticBuilder& builder, const ast::ObjectExpression& object);
// `yield` inside a parameter list.
void check_yield_in_parameters(SemanticBuilder& builder, const ast::YieldExpression& expression);
// A private name used in an expression (`this.#x`, `#x in o`) outside every
// class body.
void check_private_identifier_use(SemanticBuilder& builder, const ast::PrivateIdentifier& ident);

// --- Statements

// The body of a `while` or `do ... while`.
void check_function_in_statement_position(SemanticBuilder& builder, ast::Statement body);
// A function declaration as the consequent or alternate of an `if`.
void check_if_statement_function(SemanticBuilder& builder, const ast::IfStatement& statement);
// A function declaration as the body of a `for`, `for ... in`, `for ... of`
// or `with`; called inside the statement's own scope.
void check_loop_body_function(SemanticBuilder& builder, ast::Statement body);
// Called inside the `with` body's scope.
void check_with_statement(SemanticBuilder& builder, const ast::WithStatement& statement);
void check_for_in_of_initializer(SemanticBuilder& builder, const ast::ForInStatement& statement);
// The `for ... of` head: an initializer, `for await` in a static block.
// Called in the scope enclosing the loop.
void check_for_of_head(SemanticBuilder& builder, const ast::ForOfStatement& statement);
// Type annotations on a `for ... in` / `for ... of` declaration.
void check_for_head_type_annotation(SemanticBuilder& builder, ast::ForStatementLeft left,
                                    bool is_for_in);
void check_using_declaration(SemanticBuilder& builder, const ast::VariableDeclaration& declaration);
// JavaScript only.
void check_var_redeclares_function(SemanticBuilder& builder,
                                   const ast::VariableDeclaration& declaration,
                                   const ast::VariableDeclarator& declarator);
// JavaScript only; after a function's walk.
void check_function_redeclarations_of(SemanticBuilder& builder, const ast::Function& function);
void check_label_redeclaration(SemanticBuilder& builder, const ast::LabeledStatement& statement);
void check_labeled_function(SemanticBuilder& builder, const ast::LabeledStatement& statement);
void check_break(SemanticBuilder& builder, const ast::BreakStatement& statement);
void check_continue(SemanticBuilder& builder, const ast::ContinueStatement& statement);

// --- Classes and functions

// After the class body, once the class scope is left.
void check_class(SemanticBuilder& builder, const ast::Class& klass);
void check_class_redeclares_function(SemanticBuilder& builder, const ast::Class& klass);
// TypeScript only.
void check_class_typescript(SemanticBuilder& builder, const ast::Class& klass);
void check_method_definition(SemanticBuilder& builder, const ast::MethodDefinition& method);
// A TypeScript-signature parameter list binding a name twice.
void check_signature_parameters(SemanticBuilder& builder, const ast::FormalParameters& params);

// --- TypeScript

// Every annotated type.
void check_jsdoc_type(SemanticBuilder& builder, ast::TSType type);
void check_infer_type(SemanticBuilder& builder, const ast::TSInferType& type);
void check_type_predicate(SemanticBuilder& builder, const ast::TSTypePredicate& predicate);
void check_ambient_module(SemanticBuilder& builder, const ast::TSModuleDeclaration& declaration);
void check_namespace_placement(SemanticBuilder& builder,
                               const ast::TSNamespaceDeclaration& declaration);
void check_namespace_placement(SemanticBuilder& builder, const ast::TSGlobalDeclaration& global);
void check_global_augmentation(SemanticBuilder& builder, const ast::TSGlobalDeclaration& global);
// One statement list: the program's, a namespace body's, an ambient module's.
void check_export_assignment(SemanticBuilder& builder, const ArenaVec<ast::Statement>& statements);
// Enum members without initializer that cannot be numbered.
void check_enum_member_initializers(SemanticBuilder& builder,
                                    const ast::TSEnumDeclaration& declaration);

// --- At the end of the program

void check_undefined_exports(SemanticBuilder& builder, const ast::Program& program);
void check_import_redeclarations(SemanticBuilder& builder, const ast::Program& program);

}  // namespace nuv::semantic
