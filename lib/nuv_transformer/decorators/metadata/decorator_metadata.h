// Design-time type metadata for legacy decorators: decorated classes and
// members also get `_decorateMetadata("design:type", T)`,
// `("design:paramtypes", [...])` and `("design:returntype", T)` calls, with
// the values serialised from the TypeScript annotations.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

class LegacyDecoratorMetadata {
 public:
  explicit LegacyDecoratorMetadata(bool strict_null_checks);

  ast::Expression create_metadata_call(std::string_view key, ast::Expression value,
                                       TraverseCtx& ctx);
  // Per class: the constructor's `design:paramtypes` when the class is a
  // decorated declaration.
  void enter_class(ast::Class& klass, TraverseCtx& ctx);
  // Per decorated method, getter or setter, before it is walked.
  void transform_class_element(ast::MethodDefinition& method, TraverseCtx& ctx);
  // A decorated property or accessor property: its `design:type` call as
  // its last decorator.
  void enter_property(ArenaVec<ast::Decorator>& decorators, ast::TSTypeAnnotation* annotation,
                      TraverseCtx& ctx);
  void record_enum_type(ast::Statement& statement, TraverseCtx& ctx);

  // The consumers, when the decorator array of a method or of the class's
  // constructor is built: each pops the entry of its element.
  void pop_method_calls(ArenaVec<ast::ArrayExpressionElement>& array);
  void pop_constructor_call(ArenaVec<ast::ArrayExpressionElement>* array);

  ast::Expression serialize_type_annotation(const ast::TSType& type, TraverseCtx& ctx);
  ast::Expression serialize_parameter_types(const ast::FormalParameters& params, TraverseCtx& ctx);

 private:
  ast::Expression serialize_annotation(const ast::TSTypeAnnotation* annotation, TraverseCtx& ctx);
  ast::Expression serialize(const ast::TSType& type, TraverseCtx& ctx);
  ast::Expression reduce(const ast::TSType* const* types, size_t count, bool is_intersection,
                         TraverseCtx& ctx);
  ast::Expression serialize_type_reference(const ast::TSTypeReference& reference, TraverseCtx& ctx);

  std::vector<bool> method_flags_;
  std::vector<std::array<ast::Expression, 3>> method_calls_;
  std::vector<bool> constructor_flags_;
  std::vector<ast::Expression> constructor_calls_;
  // 0 string members, 1 numeric members, 2 anything else.
  FastHashMap<SymbolId, uint8_t> enum_kinds_;
  bool strict_null_checks_;
  NestingBudget* budget_ = nullptr;
};

}  // namespace nuv::transformer
