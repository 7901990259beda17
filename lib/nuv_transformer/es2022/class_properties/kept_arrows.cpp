// Arrows that arrow lowering kept for the `super` they held, in code whose
// `super` members are rewritten into helper calls by now. The walk decided
// their fate before the rewrite; once it is done, an arrow that holds no
// `super` any more becomes a function like every other arrow, so that
// lowering the output again finds nothing left to lower.

#include <optional>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

namespace {

// The `this` of a method, read through one `var` of the method: the
// functions made from arrows no longer share it. Functions are not entered
// (those made from nested arrows are done already), nor the members of
// nested classes, which have their own `this`.
class ThisCapture : public GeneratedVisitor<ThisCapture, true> {
 public:
  using Base = GeneratedVisitor<ThisCapture, true>;

  ThisCapture(std::optional<BoundIdentifier>& binding, ScopeId scope, TraverseCtx& ctx)
      : binding_(binding), scope_(scope), ctx_(ctx) {}

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  void visit_expression(Expression& slot) {
    if (slot.kind() == ExpressionKind::ThisExpression) {
      slot = Expression::from_identifier_reference(reference(slot.span()));
      return;
    }
    Base::visit_expression(slot);
  }
  void visit_jsx_element_name(JSXElementName& slot) {
    if (const ThisExpression* node = slot.as_this_expression()) {
      slot = JSXElementName::from_identifier_reference(reference(node->span));
      return;
    }
    Base::visit_jsx_element_name(slot);
  }
  void visit_jsx_member_expression_object(JSXMemberExpressionObject& slot) {
    if (const ThisExpression* node = slot.as_this_expression()) {
      slot = JSXMemberExpressionObject::from_identifier_reference(reference(node->span));
      return;
    }
    Base::visit_jsx_member_expression_object(slot);
  }

  void visit_function(Function&) {}
  void visit_static_block(StaticBlock&) {}
  void walk_method_definition(MethodDefinition& node) {
    for (Decorator& decorator : node.decorators) visit_decorator(decorator);
    if (node.computed) visit_property_key(node.key);
  }
  void walk_property_definition(PropertyDefinition& node) {
    for (Decorator& decorator : node.decorators) visit_decorator(decorator);
    if (node.computed) visit_property_key(node.key);
  }
  void walk_accessor_property(AccessorProperty& node) {
    for (Decorator& decorator : node.decorators) visit_decorator(decorator);
    if (node.computed) visit_property_key(node.key);
  }
  void visit_ts_type_annotation(TSTypeAnnotation&) {}

 private:
  IdentifierReference* reference(Span span) {
    if (!binding_.has_value()) {
      binding_ = ctx_.generate_binding(ctx_.generate_uid_name("this"), scope_,
                                       SymbolFlags::FunctionScopedVariable);
    }
    return binding_->create_reference(ReferenceFlags::Read, ctx_.scoping, ctx_.ast, span);
  }

  std::optional<BoundIdentifier>& binding_;
  ScopeId scope_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
};

// Finds the arrows holding a `super` as the arrow converter does (through
// nested arrows and everything else but functions) and makes a function of
// every other non-async arrow met; with a method's scope, the `this` of
// those functions is captured there.
class KeptArrowLowering : public GeneratedVisitor<KeptArrowLowering, true> {
 public:
  using Base = GeneratedVisitor<KeptArrowLowering, true>;

  KeptArrowLowering(ScopeId method_scope, TraverseCtx& ctx)
      : method_scope_(method_scope), ctx_(ctx) {}

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  void visit_expression(Expression& slot) {
    switch (slot.kind()) {
      case ExpressionKind::Super:
        if (!open_.empty()) open_.back() = true;
        return;
      case ExpressionKind::ArrowFunctionExpression:
        nest([&] { visit_arrow_slot(slot); });
        return;
      default:
        Base::visit_expression(slot);
    }
  }
  // In static code, arrows kept in a function made of an async arrow lost
  // their `super` with the rest of that code, and their `this` was read
  // through a `var` by the lowering that made it. A `super` in a function
  // never counts for the arrows around it.
  void visit_function(Function& function) {
    if (method_scope_.is_some()) return;
    std::vector<bool> outer;
    outer.swap(open_);
    Base::visit_function(function);
    open_.swap(outer);
  }
  void visit_ts_type_annotation(TSTypeAnnotation&) {}

  // The `var` of the captured `this`, when a function read it.
  const std::optional<BoundIdentifier>& this_binding() const { return this_binding_; }

 private:
  void visit_arrow_slot(Expression& slot) {
    ArrowFunctionExpression& arrow = *slot.as_arrow_function_expression();
    open_.push_back(false);
    Base::visit_arrow_function_expression(arrow);
    const bool holds_super = open_.back();
    open_.pop_back();
    if (holds_super) {
      if (!open_.empty()) open_.back() = true;
      return;
    }
    if (arrow.async) return;
    Function* function = function_from_arrow(arrow, ctx_);
    if (method_scope_.is_some()) {
      ThisCapture capture(this_binding_, method_scope_, ctx_);
      capture.visit_formal_parameters(*function->params);
      capture.visit_function_body(*function->body);
    }
    slot = Expression::from_function_expression(function);
  }

  ScopeId method_scope_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
  std::optional<BoundIdentifier> this_binding_;
  // Per open arrow: whether a `super` was met in it.
  std::vector<bool> open_;
};

}  // namespace

void lower_kept_arrows(Expression& expression, TraverseCtx& ctx) {
  KeptArrowLowering lowering(ScopeId(), ctx);
  lowering.visit_expression(expression);
}

void lower_kept_arrows(Statement& statement, TraverseCtx& ctx) {
  KeptArrowLowering lowering(ScopeId(), ctx);
  lowering.visit_statement(statement);
}

void lower_kept_arrows_in_method(Function& function, TraverseCtx& ctx) {
  if (function.body == nullptr) return;
  NUV_CHECK(function.scope_id.is_some(), kUnwrapNone);
  KeptArrowLowering lowering(function.scope_id, ctx);
  lowering.visit_function_body(*function.body);
  if (const std::optional<BoundIdentifier>& binding = lowering.this_binding()) {
    function.body->statements.insert(
        0, build_variable_declaration_statement(*binding, this_expression(ctx),
                                                ctx.ast.allocator()));
  }
}

}  // namespace nuv::transformer
