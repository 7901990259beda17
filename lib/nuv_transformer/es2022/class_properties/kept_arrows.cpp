// Arrows that arrow lowering kept for the `super` they held, in code whose
// `super` members are rewritten into helper calls by now. The walk decided
// their fate before the rewrite; once it is done, an arrow that holds no
// `super` any more becomes a function like every other arrow, so that
// lowering the output again finds nothing left to lower.

#include <functional>
#include <optional>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/class_member_keys_visitor.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

namespace {

// The `this` of a method, read through one `var` of the method: the
// functions made from arrows no longer share it. Functions are not entered
// (those made from nested arrows are done already), nor the members of
// nested classes, which have their own `this`.
class ThisCapture : public ClassMemberKeysVisitor<ThisCapture> {
 public:
  using Base = ClassMemberKeysVisitor<ThisCapture>;

  // `scope` gives the scope of the `var`, asked once it is first needed.
  ThisCapture(std::optional<BoundIdentifier>& binding, std::function<ScopeId()> scope,
              TraverseCtx& ctx)
      : binding_(binding), scope_(std::move(scope)), ctx_(ctx) {}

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
  void visit_ts_type_annotation(TSTypeAnnotation&) {}

 private:
  IdentifierReference* reference(Span span) {
    if (!binding_.has_value()) {
      binding_ = ctx_.generate_binding(ctx_.generate_uid_name("this"), scope_(),
                                       SymbolFlags::FunctionScopedVariable);
    }
    return binding_->create_reference(ReferenceFlags::Read, ctx_.scoping, ctx_.ast, span);
  }

  std::optional<BoundIdentifier>& binding_;
  std::function<ScopeId()> scope_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
};

// var binding = this; return value;
FunctionBody* capture_body(const BoundIdentifier& binding, Expression value, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  FunctionBody body;
  body.directives = ArenaVec<Directive>(allocator);
  body.statements = ArenaVec<Statement>::with_capacity_in(2, allocator);
  body.statements.push(
      build_variable_declaration_statement(binding, this_expression(ctx), allocator));
  body.statements.push(
      Statement::from_return_statement(ctx.ast.alloc_return_statement(Span(), value)));
  return alloc_node(allocator, body);
}

// Finds the arrows holding a `super` as the arrow converter does (through
// nested arrows and everything else but functions) and makes a function of
// every other non-async arrow met; with a method's scope, the `this` of
// those functions is captured there.
class KeptArrowLowering : public GeneratedVisitor<KeptArrowLowering, true> {
 public:
  using Base = GeneratedVisitor<KeptArrowLowering, true>;

  // `in_parameters`: in the parameters of the method of `method_scope`.
  KeptArrowLowering(ScopeId method_scope, bool in_parameters, TraverseCtx& ctx)
      : method_scope_(method_scope), in_parameters_(in_parameters), ctx_(ctx) {}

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
      ThisCapture capture(this_binding_, [this] { return capture_scope(); }, ctx_);
      capture.visit_formal_parameters(*function->params);
      capture.visit_function_body(*function->body);
    }
    slot = Expression::from_function_expression(function);
    if (in_parameters_ && open_.empty() && this_binding_.has_value()) {
      capture_in_parameters(slot, *function);
    }
  }

  // The scope of the captured `this`: the method's for its body; in its
  // parameters, which see no `var` of the body, that of a function made
  // for each outermost arrow.
  ScopeId capture_scope() {
    if (!in_parameters_) return method_scope_;
    const ScopeFlags strict =
        ctx_.scoping.scoping().scope_flags(method_scope_) & ScopeFlags::StrictMode;
    parameter_scope_ = ctx_.scoping.create_child_scope(method_scope_, ScopeFlags::Function | strict);
    return parameter_scope_;
  }

  // `function () { var _this = this; return function () {...}; }.call(this)`
  // in the slot of an arrow of the parameters.
  void capture_in_parameters(Expression& slot, Function& made) {
    Allocator& allocator = ctx_.ast.allocator();
    ctx_.scoping.scoping().set_scope_parent_id(made.scope_id, parameter_scope_);
    Function outer = empty_function_expression(parameter_scope_, allocator);
    outer.body = capture_body(*this_binding_, slot, ctx_);
    IdentifierName call_name;
    call_name.name = Ident("call");
    const Expression callee = build_static_member_expression(
        Span(), Expression::from_function_expression(alloc_node(allocator, outer)), false,
        call_name, allocator);
    auto arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
    arguments.push(Argument::from_expression(this_expression(ctx_)));
    slot = build_call(callee, arguments, false, made.span, allocator);
    this_binding_.reset();
    parameter_scope_ = ScopeId();
  }

  ScopeId method_scope_;
  bool in_parameters_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
  std::optional<BoundIdentifier> this_binding_;
  ScopeId parameter_scope_;
  // Per open arrow: whether a `super` was met in it.
  std::vector<bool> open_;
};

}  // namespace

void lower_kept_arrows(Expression& expression, TraverseCtx& ctx) {
  KeptArrowLowering lowering(ScopeId(), false, ctx);
  lowering.visit_expression(expression);
}

void lower_kept_arrows(Statement& statement, TraverseCtx& ctx) {
  KeptArrowLowering lowering(ScopeId(), false, ctx);
  lowering.visit_statement(statement);
}

void lower_kept_arrows_in_method(Function& function, TraverseCtx& ctx) {
  if (function.body == nullptr) return;
  NUV_CHECK(function.scope_id.is_some(), kUnwrapNone);
  KeptArrowLowering in_parameters(function.scope_id, true, ctx);
  in_parameters.visit_formal_parameters(*function.params);
  KeptArrowLowering lowering(function.scope_id, false, ctx);
  lowering.visit_function_body(*function.body);
  if (const std::optional<BoundIdentifier>& binding = lowering.this_binding()) {
    function.body->statements.insert(
        0, build_variable_declaration_statement(*binding, this_expression(ctx),
                                                ctx.ast.allocator()));
  }
}

}  // namespace nuv::transformer
