// Private methods, getters and setters moved out of the class as function
// declarations, with `super` accesses, class-name references and the strict
// bits of their scopes fixed for the new place.

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

namespace {

// Rewrites one method in place. The scope stack and the two depth counters follow the walk, so a
// visit that raises one must lower it again on its way out. Expressions are converted before their
// children are walked, which means that keys and arguments moved into a helper call still get
// visited afterwards.
class PrivateMethodVisitor : public GeneratedVisitor<PrivateMethodVisitor, true> {
  using Base = GeneratedVisitor<PrivateMethodVisitor, true>;

 public:
  PrivateMethodVisitor(ClassProperties& transform, uint8_t super_mode, bool make_sloppy,
                       TraverseCtx& ctx)
      : transform_(transform), ctx_(ctx), super_mode_(super_mode), make_sloppy_(make_sloppy) {}

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  template <typename T>
  void enter_node(T& node) {
    if constexpr (requires { node.scope_id; }) enter_strict_scope(node.scope_id, false);
  }
  template <typename T>
  void leave_node(T&) {
    if constexpr (requires { T::scope_id; }) leave_strict_scope();
  }

  // Only arrows share the method's `super`; an object-literal method
  // inside has its own, and other functions none.
  void visit_expression(Expression& slot) {
    // The depth is 1 in the method itself and in its arrows, and 2 or more in a nested function.
    // Deletion is tested first: otherwise the walk would reach the operand of `delete super.x` as
    // a plain read and turn it into a helper call. The scope stack has an entry here, pushed when
    // the method was entered.
    if (function_depth_ == 1 && !convert_super_delete(slot, scopes_.back(), ctx_)) {
      convert_super_expression(slot, transform_, super_mode_, ctx_);
    }
    Base::visit_expression(slot);
  }

  void visit_for_in_statement(ForInStatement& loop) {
    // The left side of the loop is an assignment target, not an expression, so it needs its own
    // conversion. It comes before the walk because the store it puts into the body holds the key,
    // which has to be visited too.
    if (function_depth_ == 1) convert_super_loop_head(loop, transform_, super_mode_, ctx_);
    Base::visit_for_in_statement(loop);
  }
  void visit_for_of_statement(ForOfStatement& loop) {
    if (function_depth_ == 1) convert_super_loop_head(loop, transform_, super_mode_, ctx_);
    Base::visit_for_of_statement(loop);
  }

  void visit_identifier_reference(IdentifierReference& reference) {
    transform_.current_class().redirect_class_name_reference(reference, ctx_);
  }

  // Nested classes keep their own `super`, names and scopes.
  void visit_class(Class&) {}

  void visit_function(Function& function) {
    const bool strict = function.body != nullptr && has_use_strict_directive(*function.body);
    enter_strict_scope(function.scope_id, strict);
    ++function_depth_;
    walk_function(function);
    --function_depth_;
    leave_strict_scope();
  }

  void visit_arrow_function_expression(ArrowFunctionExpression& arrow) {
    const FunctionBody* body = arrow.body.as_function_body();
    enter_strict_scope(arrow.scope_id, body != nullptr && has_use_strict_directive(*body));
    walk_arrow_function_expression(arrow);
    leave_strict_scope();
  }

 private:
  void enter_strict_scope(ScopeId scope, bool own_directive) {
    // A node without a scope id repeats the enclosing one, so that pushes and pops stay paired.
    scopes_.push_back(scope.is_some() || scopes_.empty() ? scope : scopes_.back());
    if (!make_sloppy_) return;
    // Below a "use strict" directive the strict bits must stay. The function with the directive
    // raises the count to 1 and a block in it to 2; leaving both brings it back to 0, and the next
    // sibling scope is cleared again.
    if (strict_depth_ > 0 || own_directive) {
      ++strict_depth_;
      return;
    }
    NUV_CHECK(scope.is_some(), kUnwrapNone);
    ctx_.scoping.scoping().scope_flags_mut(scope) &= ~ScopeFlags::StrictMode;
  }
  void leave_strict_scope() {
    scopes_.pop_back();
    // Scopes entered while the count was 0 did not add to it, so it is lowered only when above 0.
    if (make_sloppy_ && strict_depth_ > 0) --strict_depth_;
  }

  ClassProperties& transform_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
  // The scopes entered, innermost last.
  std::vector<ScopeId> scopes_;
  uint8_t super_mode_;
  uint32_t strict_depth_ = 0;
  uint32_t function_depth_ = 0;
  bool make_sloppy_;
};

bool inside_static_property_value(const TraverseCtx& ctx) {
  const auto ancestors = ctx.ancestry.ancestors();
  for (size_t i = ancestors.size(); i-- > 0;) {
    if (ancestors[i].type != AncestorType::PropertyDefinitionValue) continue;
    // The cast relies on the ancestor type tested just before.
    if (static_cast<const PropertyDefinition*>(ancestors[i].address())->static_) return true;
  }
  return false;
}

}  // namespace

// The result wraps the same Function node that `method.value` still points to, so the two must not
// both stay in the tree.
Statement convert_private_method(MethodDefinition& method, ClassProperties& transform,
                                 TraverseCtx& ctx) {
  Function* function = method.value;
  const PrivateIdentifier* key = method.key.as_private_identifier();
  NUV_CHECK(key != nullptr && function != nullptr, kUnreachable);
  const std::optional<ResolvedPrivateName> resolved =
      method.kind == MethodDefinitionKind::Set ? transform.lookup_private_name_for_set(key->name)
                                               : transform.lookup_private_name(key->name);
  NUV_CHECK(resolved.has_value(), kUnreachable);
  const BoundIdentifier binding = resolved->binding;
  function->span = method.span;
  function->id = binding.create_binding_identifier();
  function->type = FunctionType::FunctionDeclaration;

  semantic::Scoping& scoping = ctx.scoping.scoping();
  const bool as_vars = transform.current_class().private_methods_as_vars;
  if (!as_vars) {
    // The symbol now names a function declaration, so the flags are rebuilt from the function:
    // `async #m() {}` gets AsyncOrGenerator back, a plain `#m() {}` does not.
    SymbolFlags& flags = scoping.symbol_flags_mut(binding.symbol_id);
    flags &= ~(SymbolFlags::FunctionExpressionName | SymbolFlags::AsyncOrGenerator);
    if (function->async || function->generator) flags |= SymbolFlags::AsyncOrGenerator;
  }
  NUV_CHECK(function->scope_id.is_some(), kUnwrapNone);
  const ScopeId parent = !as_vars && inside_static_property_value(ctx)
                             ? ctx.current_hoist_scope_id()
                             : ctx.current_scope_id();
  scoping.set_scope_parent_id(function->scope_id, parent);
  scoping.scope_flags_mut(function->scope_id) &=
      ~(ScopeFlags::GetAccessor | ScopeFlags::SetAccessor);
  // Class code is strict by definition, so strict bits need clearing just where the new parent
  // scope is sloppy.
  const bool make_sloppy =
      (scoping.scope_flags(parent) & ScopeFlags::StrictMode) == ScopeFlags::None;
  PrivateMethodVisitor visitor(transform, method.static_ ? 2 : 1, make_sloppy, ctx);
  visitor.visit_function(*function);
  // This has to follow the visitor, which counts arrows as part of the method. An arrow already
  // made into a function would be at depth 2 and keep its `super`.
  if (transform.arrows_lowered) lower_kept_arrows_in_method(*function, ctx);
  return Statement::from_function_declaration(function);
}

}  // namespace nuv::transformer
