// Small read-only queries over syntax-tree nodes that the parser, the
// semantic builder, the transforms and the printer share: looking through
// parentheses and TypeScript wrappers, recognising identifiers, member
// accesses and `require` calls, static names of keys, "use strict"
// directives, declarations that exist only for TypeScript, the names a
// pattern binds and the texts of regular-expression flags.
//
// Pointers returned point into the tree (null for nothing); borrowed texts
// live as long as the tree's arena.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_ast/generated/ast_kind.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_span/span/span.h"
#include "nuv_str/cow_str/cow_str.h"

namespace nuv::ast {

// --- Parameters

// Every item is a plain identifier without default value, and no rest.
// Type annotations, decorators and modifiers do not matter.
bool is_simple_parameter_list(const FormalParameters& params);
// The items, plus one for a rest parameter.
uint32_t parameters_count(const FormalParameters& params);

// --- "use strict" among the directives (as written, escapes not decoded)

bool has_use_strict_directive(const Program& program);
bool has_use_strict_directive(const FunctionBody& body);
bool has_use_strict_directive(const TSModuleBlock& block);
// False without a body.
bool has_use_strict_directive(const Function& function);
// False for an expression body.
bool has_use_strict_directive(const ArrowFunctionExpression& arrow);
// False without a body.
bool has_use_strict_directive(const TSModuleDeclaration& declaration);
// False when the body is a nested declaration.
bool has_use_strict_directive(const TSNamespaceDeclaration& declaration);
bool has_use_strict_directive(const TSModuleDeclarationBody& body);

// --- Expressions
//
// "Through the wrappers" means through `ParenthesizedExpression`,
// `TSAsExpression`, `TSSatisfiesExpression`, `TSTypeAssertion`,
// `TSNonNullExpression` and `TSInstantiationExpression`, repeatedly.

// The expression inside the wrappers (itself when it is no wrapper).
Expression without_wrappers(Expression expression);
// The expression inside any number of parentheses, TypeScript wrappers kept.
Expression without_parentheses(Expression expression);
// The identifier reference the expression is, through the wrappers.
IdentifierReference* get_identifier_reference(const Expression& expression);
// Through the wrappers, an identifier reference named exactly `name`.
bool is_specific_id(const Expression& expression, std::string_view name);
// `object.property`, `object["property"]`, `object[`property`]` or
// `object?.property`, with the object an identifier reference named exactly
// `object` (through the wrappers). Private fields never match.
bool is_specific_member_access(const Expression& expression, std::string_view object,
                               std::string_view property);
// The string literal of `require("...")`: the callee, through the wrappers,
// an identifier reference named "require", and exactly one argument that is
// a string literal.
StringLiteral* common_js_require(const CallExpression& call);
// The `expression` of a TypeScript-wrapped target (`x as T`, `x satisfies T`,
// `x!`, `<T>x`); null for every other target.
Expression* inner_expression(const SimpleAssignmentTarget& target);

// The object slot and the `optional` flag of a member expression (computed,
// static or private); null for every other expression.
Expression* member_object(Expression& member);
bool* member_optional(Expression& member);

// --- Keys and names

// The name and key span of a plain `key: value` property (neither shorthand
// nor computed) whose key is a string literal, an identifier reference or a
// static identifier.
std::optional<std::pair<std::string_view, Span>> static_key_name(
    const ObjectPropertyKind& property);
// The static name of a key, whether or not it was written in brackets:
// "null", a number in plain decimal notation, the text of a BigInt or string
// literal, "/pattern/flags", the cooked text of a template without
// substitutions, the name of a static identifier; nothing for other keys.
std::optional<CowStr> static_name(const PropertyKey& key);
// A private identifier's name, else `static_name`.
std::optional<CowStr> name(const PropertyKey& key);
// The member's name. A template name that does not have exactly one quasi
// with a cooked text is an internal error (the grammar never builds one).
std::string_view static_name(const TSEnumMemberName& name);
// The first name of a possibly qualified type name; null for `this`.
IdentifierReference* get_identifier_reference(const TSTypeName& name);
// The literal's source text when it has one, else its value as `static_name`
// formats it.
CowStr raw_or_value_str(const NumericLiteral& literal);
// The type inside any number of parenthesized types.
TSType without_parenthesized(const TSType& type);
// The kinds of the module declarations, which the semantic builder skips when
// it walks up a node's ancestry.
bool is_module_declaration_kind(AstKind kind);

// --- Declarations that vanish when TypeScript is removed

bool is_typescript_syntax(const Statement& statement);
bool is_typescript_syntax(const Declaration& declaration);
bool is_typescript_syntax(const ModuleDeclaration& declaration);
bool is_typescript_syntax(const ExportDefaultDeclaration& declaration);

// Any declarator has an initializer.
bool has_initializer(const VariableDeclaration& declaration);

// --- Binding patterns

// The identifier under any number of default values; null for patterns.
BindingIdentifier* get_binding_identifier(const BindingPatternKind& pattern);
// That identifier's name.
std::optional<Ident> get_identifier_name(const BindingPatternKind& pattern);
// The symbols of every identifier the pattern binds, in the order of the
// bound-names walk. An identifier without a symbol is an internal error: ask
// only after semantic analysis.
std::vector<SymbolId> collect_symbol_ids(const BindingPatternKind& pattern);

// --- Regular expressions

// The letters of a flag set, at most eight bytes.
class RegExpFlagsText {
 public:
  std::string_view as_str() const { return {bytes_, len_}; }
  void push(char letter) { bytes_[len_++] = letter; }

 private:
  char bytes_[8] = {};
  uint8_t len_ = 0;
};

// The set flags in the order d g i m s u v y.
RegExpFlagsText to_string(RegExpFlags flags);
// "/", the pattern text, "/", the flags.
std::string to_string(const RegExp& regex);

}  // namespace nuv::ast
