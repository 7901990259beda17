// TypeScript enums: each declaration becomes a variable initialised by an
// immediately invoked function that fills the enum object member by member,
// with the reverse mapping for every member whose value is not a string.
// Values that semantic analysis computed are written as literals; other
// initializers are kept, their references to members rewritten to reads of
// the enum object. Optionally `E.A` elsewhere is replaced by its value and
// enums left without a value use are dropped.
#pragma once

#include <optional>
#include <string_view>

#include "nuv_ast/ast/ast.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

using EnumValue = semantic::ConstantValue;

class TypeScriptEnum {
 public:
  explicit TypeScriptEnum(const TypeScriptOptions& options)
      : inline_const_enums_(options.inline_const_enums),
        inline_regular_enums_(options.inline_regular_enums) {}

  // The enum step of the statement hook: a plain enum is lowered at once
  // unless it may be inlined; an exported one always is.
  void enter_statement(ast::Statement& statement, TraverseCtx& ctx);
  // On leaving a statement list (only with an inline option): the enums
  // left in place are lowered, or removed when none of them is used.
  void exit_statements(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx);
  // Replaces `E.A`, `E["A"]` and `E?.A` (through parentheses and type
  // wrappers) by the member's value when an inline option allows it.
  void enter_expression(ast::Expression& expression, TraverseCtx& ctx);

  // The statement replacing the declaration; nothing for `declare enum`.
  std::optional<ast::Statement> transform_enum(ast::TSEnumDeclaration& declaration, bool is_export,
                                               Span export_span, TraverseCtx& ctx);
  bool is_inlinable(const ast::TSEnumDeclaration& declaration, const TraverseCtx& ctx) const;
  // The value of member `name` of the enum `reference` resolves to.
  std::optional<EnumValue> lookup_member_value(const ast::IdentifierReference& reference,
                                               std::string_view name, const TraverseCtx& ctx) const;

  // A literal for values that are not below zero (NaN and -0 included),
  // `Infinity`, or unary minus of one of those.
  static ast::Expression number_expression(double value, TraverseCtx& ctx);
  // A string or template literal, parenthesized or as either operand of a
  // `+`, at any depth.
  static bool is_string_expression(const ast::Expression& expression);
  // Rewrites references to the members of the enum whose body is
  // `body_scope` inside `initializer` to reads of `param`.
  static void rewrite_initializer(ast::Expression& initializer, const BoundIdentifier& param,
                                  ScopeId body_scope, TraverseCtx& ctx);

 private:
  bool inline_const_enums_;
  bool inline_regular_enums_;
};

}  // namespace nuv::transformer
