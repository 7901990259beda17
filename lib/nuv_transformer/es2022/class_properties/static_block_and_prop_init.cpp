// Static field values and static blocks moved out of the class: `this`
// names the class, `new.target` is `undefined`, class-name references go to
// the class's static binding, and the scopes of the moved code hang under
// the scope that now holds it, sloppy when that one is.

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

namespace {

// Walks moved static code with three counters. `this_depth_` is 0 where `this` is still that of
// the static code, `super_depth_` is 0 where `super` is, and `scope_depth_` is 0 for scopes that
// hang directly under the class and need a new parent. Arrows raise only the last, plain functions
// the first and the last, and methods all three.
class StaticCodeRewriter : public GeneratedVisitor<StaticCodeRewriter, true> {
  using Base = GeneratedVisitor<StaticCodeRewriter, true>;

 public:
  // `outer`: the scope the code sits in once moved.
  StaticCodeRewriter(ClassProperties& transform, uint32_t scope_depth, ScopeId outer,
                     TraverseCtx& ctx)
      : transform_(transform), ctx_(ctx), outer_(outer), scope_depth_(scope_depth) {
    // The strictness of the scope the code moves to decides whether strict bits are cleared at
    // all.
    const ScopeId current = ctx.current_scope_id();
    const bool strict = (ctx.scoping.scoping().scope_flags(current) & ScopeFlags::StrictMode) !=
                        ScopeFlags::None;
    make_sloppy_ = !strict;
  }

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  // Every other node with a scope: re-parented at the top level, sloppy
  // when the new place is.
  template <typename T>
  void enter_node(T& node) {
    if constexpr (requires { node.scope_id; }) {
      enter_scope(node.scope_id);
    }
  }
  template <typename T>
  void leave_node(T&) {
    if constexpr (requires { T::scope_id; }) leave_scope();
  }

  void visit_expression(Expression& slot) {
    // Deletion comes before the other cases, because its operand would otherwise be converted as a
    // read. The walk then goes on into the result, whose computed key may itself contain `this` or
    // `super`.
    if (super_depth_ == 0 && convert_super_delete(slot, innermost_scope(), ctx_)) {
      Base::visit_expression(slot);
      return;
    }
    if (this_depth_ == 0) {
      switch (slot.kind()) {
        case ExpressionKind::ThisExpression: {
          const Span span = slot.span();
          slot = Expression::from_identifier_reference(
              transform_.current_class().bindings.class_reference_binding(ctx_).create_reference(
                  ReferenceFlags::Read, ctx_.scoping, ctx_.ast, span));
          // The new reference already points at the right binding, so it is not passed on to the
          // class-name redirection below.
          return;
        }
        case ExpressionKind::UnaryExpression: {
          const UnaryExpression* unary = slot.as_unary_expression();
          // `delete this` evaluates to true. Were only its operand replaced, it would become
          // `delete C`, which is a syntax error in strict code and gives false in sloppy code.
          if (unary->operator_ == UnaryOperator::Delete &&
              unary->argument.as_this_expression() != nullptr) {
            slot = Expression::from_boolean_literal(
                alloc_node(ctx_.ast.allocator(), BooleanLiteral{unary->span, {}, true}));
            return;
          }
          break;
        }
        case ExpressionKind::NewTarget: {
          // In a static initialiser `new.target` is undefined, while at the new place it could
          // belong to an enclosing function or be a syntax error.
          slot = build_void_zero(ctx_.ast);
          return;
        }
        default:
          convert_super_expression(slot, transform_, 0, ctx_);
          break;
      }
    } else if (super_depth_ == 0) {
      // A plain function has its own `this` but no `super`, so here only `super` is converted.
      convert_super_expression(slot, transform_, 0, ctx_);
    }
    // The kind is read afresh, since the slot may have been replaced: `super.x` is a call by now,
    // and the default case walks its arguments.
    switch (slot.kind()) {
      case ExpressionKind::IdentifierReference:
        transform_.current_class().redirect_class_name_reference(*slot.as_identifier_reference(),
                                                                 ctx_);
        return;
      case ExpressionKind::ArrowFunctionExpression:
        visit_arrow(*slot.as_arrow_function_expression());
        return;
      case ExpressionKind::FunctionExpression:
        visit_function(*slot.as_function_expression());
        return;
      case ExpressionKind::ClassExpression:
        visit_class(*slot.as_class_expression());
        return;
      default:
        Base::visit_expression(slot);
    }
  }

  void visit_for_in_statement(ForInStatement& loop) {
    if (super_depth_ == 0) convert_super_loop_head(loop, transform_, 0, ctx_);
    Base::visit_for_in_statement(loop);
  }
  void visit_for_of_statement(ForOfStatement& loop) {
    if (super_depth_ == 0) convert_super_loop_head(loop, transform_, 0, ctx_);
    Base::visit_for_of_statement(loop);
  }

  // A method or accessor of an object literal has its own `super`.
  void walk_object_property(ObjectProperty& node) {
    // A computed key is evaluated in the surrounding code, so it is visited before the depth goes
    // up and its `super` is still converted.
    visit_property_key(node.key);
    const bool own_super = node.method || node.kind != PropertyKind::Init;
    if (own_super) ++super_depth_;
    visit_expression(node.value);
    if (own_super) --super_depth_;
  }

  void visit_identifier_reference(IdentifierReference& reference) {
    transform_.current_class().redirect_class_name_reference(reference, ctx_);
  }

  void visit_arrow(ArrowFunctionExpression& arrow) {
    // The directive has to be seen before the scope is entered, because entering clears the strict
    // bit. The saved value is restored for the code after the arrow. `this_depth_` stays as it is,
    // since an arrow takes `this` from outside.
    const bool saved = make_sloppy_;
    if (const FunctionBody* body = arrow.body.as_function_body()) {
      if (has_use_strict_directive(*body)) make_sloppy_ = false;
    }
    enter_scope(arrow.scope_id);
    walk_arrow_function_expression(arrow);
    leave_scope();
    make_sloppy_ = saved;
  }
  void visit_arrow_function_expression(ArrowFunctionExpression& arrow) { visit_arrow(arrow); }

  void visit_function(Function& function) {
    const bool saved = make_sloppy_;
    if (function.body != nullptr && has_use_strict_directive(*function.body)) make_sloppy_ = false;
    if (scope_depth_ == 0) reparent(function.scope_id);
    // A function that is no method has no `super` of its own: one met in it
    // is the static code's, left in a function that a lowering made of an
    // async arrow, so functions are walked even where nothing else in them
    // would change.
    ++this_depth_;
    ++scope_depth_;
    scopes_.push_back(function.scope_id);
    clear_strict(function.scope_id);
    walk_function(function);
    leave_scope();
    --this_depth_;
    make_sloppy_ = saved;
  }

  void visit_class(Class& klass) {
    const bool saved = make_sloppy_;
    // Class code is strict whatever surrounds it, so no strict bit below this point may be
    // cleared.
    make_sloppy_ = false;
    // Decorators are evaluated outside the class scope, so they are visited while the depth is
    // still that of the surroundings, and a scope in them can be re-parented in its own right.
    for (Decorator& decorator : klass.decorators) visit_decorator(decorator);
    if (scope_depth_ == 0) reparent(klass.scope_id);
    ++scope_depth_;
    scopes_.push_back(klass.scope_id);
    // The heritage expression and the computed keys see the `this` of the static code around the
    // nested class, so they are visited without raising `this_depth_`.
    if (klass.super_class.has_value()) visit_expression(klass.super_class->expression);
    for (ClassElement& element : klass.body->body) {
      if (MethodDefinition* method = element.as_method_definition()) {
        if (method->computed) visit_property_key(method->key);
        // Only the `super` depth is raised here, as visit_function raises the one for `this`.
        ++super_depth_;
        visit_function(*method->value);
        --super_depth_;
      } else if (PropertyDefinition* field = element.as_property_definition()) {
        if (field->computed) visit_property_key(field->key);
        if (field->value.is_some()) {
          // A field value has the `this` and `super` of the nested class. It is walked all the
          // same, because references to the outer class's name in it have to be redirected.
          ++this_depth_;
          ++super_depth_;
          visit_expression(field->value);
          --super_depth_;
          --this_depth_;
        }
      } else if (AccessorProperty* accessor = element.as_accessor_property()) {
        if (accessor->computed) visit_property_key(accessor->key);
        if (accessor->value.is_some()) {
          ++this_depth_;
          ++super_depth_;
          visit_expression(accessor->value);
          --super_depth_;
          --this_depth_;
        }
      } else if (StaticBlock* block = element.as_static_block()) {
        ++this_depth_;
        ++super_depth_;
        for (Statement& statement : block->body) visit_statement(statement);
        --super_depth_;
        --this_depth_;
      }
    }
    leave_scope();
    make_sloppy_ = saved;
  }

 private:
  void enter_scope(ScopeId scope) {
    // A node without a scope repeats the innermost id, so that leave_scope can pop without a test.
    if (scope.is_none()) {
      ++scope_depth_;
      scopes_.push_back(innermost_scope());
      return;
    }
    if (scope_depth_ == 0) reparent(scope);
    clear_strict(scope);
    ++scope_depth_;
    scopes_.push_back(scope);
  }
  void leave_scope() {
    --scope_depth_;
    scopes_.pop_back();
  }
  // Falls back to `outer_` while nothing has been entered, which gives the function made for a
  // deleted `super` member a parent scope at the top level too.
  ScopeId innermost_scope() const { return scopes_.empty() ? outer_ : scopes_.back(); }
  void reparent(ScopeId scope) {
    if (scope.is_some()) ctx_.scoping.scoping().set_scope_parent_id(scope, ctx_.current_scope_id());
  }
  void clear_strict(ScopeId scope) {
    if (make_sloppy_ && scope.is_some()) {
      ctx_.scoping.scoping().scope_flags_mut(scope) &= ~ScopeFlags::StrictMode;
    }
  }

  ClassProperties& transform_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
  ScopeId outer_;
  // The scopes entered, innermost last.
  std::vector<ScopeId> scopes_;
  uint32_t this_depth_ = 0;
  // Inside methods, field values and blocks of nested classes and object
  // literals, whose `super` is their own.
  uint32_t super_depth_ = 0;
  uint32_t scope_depth_ = 0;
  bool make_sloppy_ = false;
};

}  // namespace

// With `in_block` the depth starts at 1, so no scope is re-parented: the scopes then hang under a
// block scope that moves as a whole. Arrows are lowered last, because the rewriter depends on
// their sharing the outer `this`.
void rewrite_static_code(Expression& expression, ClassProperties& transform, bool in_block,
                         TraverseCtx& ctx) {
  StaticCodeRewriter rewriter(transform, in_block ? 1 : 0, ctx.current_scope_id(), ctx);
  rewriter.visit_expression(expression);
  if (transform.arrows_lowered) lower_kept_arrows(expression, ctx);
}

void rewrite_static_statement(Statement& statement, ClassProperties& transform,
                              ScopeId block_scope, TraverseCtx& ctx) {
  StaticCodeRewriter rewriter(transform, 1, block_scope, ctx);
  rewriter.visit_statement(statement);
  if (transform.arrows_lowered) lower_kept_arrows(statement, ctx);
}

// Turns the block into one expression behind the class. `static { this.x = 1; }` becomes `C.x =
// 1`; a block with several statements, none, or a single one that is no expression becomes a
// function called on the spot.
void ClassProperties::convert_static_block(StaticBlock& block, TraverseCtx& ctx) {
  NUV_CHECK(block.scope_id.is_some(), kUnreachable);
  Expression result;
  const ExpressionStatement* single =
      block.body.size() == 1 ? block.body[0].as_expression_statement() : nullptr;
  // Without a function around it, the block's own scope is no longer used, and scopes at the top
  // of the expression move to the current one.
  if (single != nullptr) {
    result = single->expression;
    rewrite_static_code(result, *this, false, ctx);
  } else {
    // The statements keep the block's scope as their parent, so they are rewritten at depth 1 and
    // only the block scope itself is re-parented below.
    for (Statement& statement : block.body) rewrite_static_statement(statement, *this, block.scope_id, ctx);
    semantic::Scoping& scoping = ctx.scoping.scoping();
    const ScopeId current = ctx.current_scope_id();
    // The block's `this` and `super` are rewritten by now, so a function
    // keeps its meaning as well as an arrow does.
    scoping.scope_flags_mut(block.scope_id) =
        ScopeFlags::Function | (arrows_lowered ? ScopeFlags::None : ScopeFlags::Arrow) |
        (scoping.scope_flags(current) & ScopeFlags::StrictMode);
    // The flags are overwritten, not added to, since the scope stops being a static block. Its
    // strict bit comes from the place it moves to.
    scoping.set_scope_parent_id(block.scope_id, current);
    result = arrows_lowered
                 ? build_function_iife(block.body, block.scope_id, block.span, ctx.ast.allocator())
                 : build_arrow_iife(block.body, block.scope_id, block.span, ctx.ast.allocator());
  }
  emit_post_class_item(result, ctx);
}

}  // namespace nuv::transformer
