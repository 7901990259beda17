// Small builders shared by the class-properties sources.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/es2020/optional_chaining.h"

namespace nuv::transformer {

class ClassProperties;

// callee(arguments), marked pure when asked.
ast::Expression build_call(ast::Expression callee, ArenaVec<ast::Argument> arguments, bool pure,
                           Span span, Allocator& allocator);
// `new Name()` with `Name` resolved from the current scope, marked pure.
ast::Expression build_pure_new(Ident name, TraverseCtx& ctx);
// A new read of what `read`, an identifier reference, reads.
ast::Expression read_again(ast::Expression read, TraverseCtx& ctx);
// `name: value`
ast::ObjectPropertyKind init_property(std::string_view name, ast::Expression value,
                                      TraverseCtx& ctx);
ast::Expression this_expression(TraverseCtx& ctx);
// `Object.defineProperty`, `Object` resolved from the current scope.
ast::Expression object_define_property(TraverseCtx& ctx);
ast::Statement expression_statement(ast::Expression expression, TraverseCtx& ctx);
// `var|let binding` without initialiser into the enclosing statement list.
void declare_var(const BoundIdentifier& binding, TraverseCtx& ctx);
ast::VariableDeclarator declarator(const BoundIdentifier& binding, ast::Expression init,
                                   TraverseCtx& ctx);

// Rewrites a static field value or static block expression for its place
// after the class (`this`, `new.target`, class-name references, scopes).
// `in_block`: the code is a statement of a static block with several
// statements, whose own scope stays the parent of its inner scopes.
void rewrite_static_code(ast::Expression& expression, ClassProperties& transform, bool in_block,
                         TraverseCtx& ctx);
void rewrite_static_statement(ast::Statement& statement, ClassProperties& transform,
                              ScopeId block_scope, TraverseCtx& ctx);

// With arrow lowering on, after the `super` members of moved code are
// rewritten: each arrow kept for its `super` that holds none any more
// becomes a function. In a method's body, the `this` those functions read
// is captured in a `var` of the method; in its parameters, which see no
// `var` of the body, in one of a function called with that `this`.
void lower_kept_arrows(ast::Expression& expression, TraverseCtx& ctx);
void lower_kept_arrows(ast::Statement& statement, TraverseCtx& ctx);
void lower_kept_arrows_in_method(ast::Function& function, TraverseCtx& ctx);

// --- Super properties in moved code. `mode`: 0 static initialiser (home and
// receiver the class), 1 instance private method (home the prototype,
// receiver `this`), 2 static private method (home the class, receiver
// `this`).
std::pair<ast::Expression, ast::Expression> super_home_and_receiver(ClassProperties& transform,
                                                                    uint8_t mode,
                                                                    TraverseCtx& ctx);
ast::Expression build_super_get_call(ClassProperties& transform, uint8_t mode,
                                     ast::Expression key, bool is_call, TraverseCtx& ctx);
ast::Expression build_super_set_call(ClassProperties& transform, uint8_t mode,
                                     ast::Expression key, ast::Expression value,
                                     TraverseCtx& ctx);
ast::Expression wrap_arguments_in_array(ArenaVec<ast::Argument>& arguments, TraverseCtx& ctx);
// Rewrites a super read, call, assignment, update or optional call in its
// slot; false when the expression is none of them.
bool convert_super_expression(ast::Expression& slot, ClassProperties& transform, uint8_t mode,
                              TraverseCtx& ctx);

// `delete super.x` or `delete super[k]`: its key, then a call of a function
// that throws the ReferenceError; `scope` is the scope the code sits in.
// False when the expression is no such delete.
bool convert_super_delete(ast::Expression& slot, ScopeId scope, TraverseCtx& ctx);

// `for (super.x of ...)`, `for (super[k] in ...)`: the loop assigns a temp,
// which the body first stores.
template <typename Loop>
void convert_super_loop_head(Loop& loop, ClassProperties& transform, uint8_t mode,
                             TraverseCtx& ctx);

// --- Private member forms.
// `_readOnlyError("#x")` or `_writeOnlyError("#x")`.
ast::Expression build_private_name_error(Helper helper, Ident name, TraverseCtx& ctx);
// `_assertClassBrand(klass, object)`
ast::Expression build_brand_check(ast::Expression klass, ast::Expression object,
                                  TraverseCtx& ctx);
// `_assertClassBrand(first, second, third)`
ast::Expression build_brand_check_with_value(ast::Expression first, ast::Expression second,
                                             ast::Expression third, TraverseCtx& ctx);
// `_assertClassBrand(klass, object, property)._`
ast::Expression build_brand_checked_slot(ast::Expression klass, ast::Expression object,
                                         ast::Expression property, Span span, TraverseCtx& ctx);
// `_classPrivateFieldLooseBase(object, _x)[_x]`
ast::Expression build_loose_private_member(ast::Expression object, const BoundIdentifier& binding,
                                           Span span, TraverseCtx& ctx);
// `_toSetter(function.bind(receiver))._`
ast::Expression build_setter_slot_from_bind(ast::Expression function, ast::Expression receiver,
                                            Span span, TraverseCtx& ctx);
// `(object, value, _readOnlyError("#x"))`, or without a value
// `(object, _readOnlyError("#x"))._`, which can stand as a target.
ast::Expression build_read_only_error_sequence(Ident name, ast::Expression object,
                                               ast::Expression value, Span span,
                                               TraverseCtx& ctx);
// `test ? void 0 : expression`
ast::Expression build_void_guard(ast::Expression test, ast::Expression expression,
                                 TraverseCtx& ctx);

// The function of a private method, moved out as a declaration.
ast::Statement convert_private_method(ast::MethodDefinition& method, ClassProperties& transform,
                                      TraverseCtx& ctx);

}  // namespace nuv::transformer
