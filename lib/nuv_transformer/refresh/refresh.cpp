/*
 * Finds top-level components and makes the program register each under a persistent name.
 * enter_program collects the symbols used in JSX, then rebuilds the body, adding assignments such
 * as `_c = Foo;` after component declarations and wrapping components nested in higher-order
 * calls. Each assignment goes through new_registration, which creates the variable and records it
 * in registrations_. exit_program turns that list into one `var` declaration and one registration
 * call per entry, so it has to run after the registrations have been made.
 */
#include "nuv_transformer/refresh/refresh.h"

#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/var_declarations.h"
#include "nuv_transformer/refresh/jsx_usage_collector.h"
#include "nuv_transformer/refresh/refresh_internal.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using refresh_internal::source_text_of;

// Only ASCII capitals count, so a name starting with `_`, `$` or a non-ASCII letter is not a
// component name.
bool is_component_name(std::string_view name) {
  return !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
}

// A function declaration with an implementation and a component name.
const BindingIdentifier* registrable_function_name(const Function& function) {
  if (!function.id.has_value() || !is_component_name(function.id->name.as_str())) return nullptr;
  // Overload signatures and `declare` functions have no value at run time, so an assignment
  // reading their name must not be generated.
  if (function.body == nullptr || function.declare ||
      function.type == FunctionType::TSDeclareFunction ||
      function.type == FunctionType::TSEmptyBodyFunctionExpression) {
    return nullptr;
  }
  return &*function.id;
}

// The initialisers a component variable may have.
bool may_hold_component(Expression init) {
  init = without_parentheses(init);
  if (const ArrowFunctionExpression* arrow = init.as_arrow_function_expression()) {
    // A curried arrow, `() => () => x`, returns a function rather than rendered output, so it is
    // turned down here as it is in register_inner_components.
    const std::optional<Expression> body = arrow->body.try_to_expression();
    return !(body.has_value() && body->as_arrow_function_expression() != nullptr);
  }
  if (init.as_function_expression() != nullptr || init.as_tagged_template_expression() != nullptr) {
    return true;
  }
  const CallExpression* call = init.as_call_expression();
  if (call == nullptr) return false;
  const Expression callee = without_wrappers(call->callee);
  if (callee.as_import_expression() != nullptr) return false;
  const IdentifierReference* name = callee.as_identifier_reference();
  // A prefix test, so `require("x")` and `requireFoo()` are both turned down, while a callee that
  // is not a plain identifier, such as `React.memo`, passes.
  return name == nullptr || !name->name.as_str().starts_with("require");
}

Statement expression_statement(Expression expression, Span span, Allocator& allocator) {
  ExpressionStatement statement;
  statement.span = span;
  statement.expression = expression;
  return Statement::from_expression_statement(alloc_node(allocator, statement));
}

Expression assignment(IdentifierReference* target, Expression value, const AstBuilder& ast) {
  return Expression::from_assignment_expression(ast.alloc_assignment_expression(
      Span(), AssignmentOperator::Assign,
      AssignmentTarget::from_simple_assignment_target(
          SimpleAssignmentTarget::from_assignment_target_identifier(target)),
      value));
}

}  // namespace

VavuvRefresh::VavuvRefresh(const TransformerRefreshOptions& options)
    : refresh_reg_text_(options.refresh_reg),
      refresh_sig_text_(options.refresh_sig),
      emit_full_signatures_(options.emit_full_signatures) {}

void VavuvRefresh::prepare_callees(Allocator& allocator) {
  // Both program hooks call this; the flag keeps the texts from being parsed again.
  if (callees_ready_) return;
  refresh_reg_ = RefreshCallee::parse(refresh_reg_text_, allocator);
  refresh_sig_ = RefreshCallee::parse(refresh_sig_text_, allocator);
  callees_ready_ = true;
}

Expression VavuvRefresh::callee_expression(const RefreshCallee& callee, TraverseCtx& ctx) {
  // The flag is set before the check, so a file with many registrations goes through it only once.
  if (callee.kind() == RefreshCallee::Kind::ImportMetaMember && !import_meta_checked_) {
    import_meta_checked_ = true;
    reject_import_meta_outside_module(*ctx.state);
  }
  return callee.build_expression(ctx);
}

IdentifierReference* VavuvRefresh::new_registration(std::string_view persistent_id,
                                                    TraverseCtx& ctx) {
  const Ident name = ctx.generate_uid_name("c");
  const BoundIdentifier binding = ctx.generate_binding(name, semantic::Scoping::root_scope_id(),
                                                       SymbolFlags::FunctionScopedVariable);
  // The order of this list decides the order of the declarators and of the registration calls at
  // exit. The returned reference is a write, so the caller must place it as an assignment target.
  registrations_.push_back({binding, Atom(persistent_id)});
  return binding.create_reference(ReferenceFlags::Write, ctx.scoping, ctx.ast);
}

Statement VavuvRefresh::register_function_component(const BindingIdentifier& binding,
                                                    TraverseCtx& ctx) {
  NUV_CHECK(binding.symbol_id.is_some(), kUnwrapNone);
  IdentifierReference* target = new_registration(binding.name.as_str(), ctx);
  Expression value = Expression::from_identifier_reference(
      ctx.create_ident_reference(binding.name, binding.symbol_id));
  return expression_statement(assignment(target, value, ctx.ast), Span(), ctx.ast.allocator());
}

Statement VavuvRefresh::register_variable_component(VariableDeclaration& declaration,
                                                    TraverseCtx& ctx) {
  // A statement declaring several variables is skipped whole: `const A = () => {}, B = 1`
  // registers nothing. The empty Statement tells enter_program to add nothing.
  if (declaration.declarations.len() != 1) return Statement();
  VariableDeclarator& declarator = declaration.declarations[0];
  const BindingIdentifier* id = declarator.id.as_binding_identifier();
  if (declarator.init.is_none() || id == nullptr || !is_component_name(id->name.as_str())) {
    return Statement();
  }
  NUV_CHECK(id->symbol_id.is_some(), kUnwrapNone);
  if (!may_hold_component(declarator.init)) return Statement();
  // This call may already wrap inner parts of the initialiser. When it answers false it has
  // changed nothing, and use in JSX decides instead: `const A = connect(x)(B)` is registered only
  // if `A` appears as a component, because the callee there is itself a call.
  const bool component = register_inner_components(id->name.as_str(), declarator.init, true, ctx);
  if (!component && !jsx_used_symbols_.contains(id->symbol_id)) return Statement();
  return register_function_component(*id, ctx);
}

bool VavuvRefresh::register_inner_components(std::string_view inferred_name, Expression& slot,
                                             bool in_declarator, TraverseCtx& ctx) {
  // Followed in a loop, not by recursion, so that a chain of any depth costs
  // no stack: the higher-order calls down to the innermost expression, each
  // with the length of its inferred name. The names of deeper levels extend
  // the outer ones, so one text holds them all.
  struct Level {
    CallExpression* call;
    size_t name_len;
  };
  std::vector<Level> calls;
  std::string name(inferred_name);
  Expression current = slot;
  enum class Answer { No, Yes, Wrap } answer;
  for (;;) {
    // True only for the initialiser itself. A function there is registered through its variable,
    // so it needs no wrapping, whereas one found inside a call has no name of its own and does.
    const bool declarator = in_declarator && calls.empty();
    if (const IdentifierReference* id = current.as_identifier_reference()) {
      // A named component passed to a call, as in `memo(Foo)`, makes the chain count but is not
      // wrapped itself.
      answer = is_component_name(id->name.as_str()) ? Answer::Yes : Answer::No;
      break;
    }
    if (const ArrowFunctionExpression* arrow = current.as_arrow_function_expression()) {
      const std::optional<Expression> body = arrow->body.try_to_expression();
      if (body.has_value() && body->as_arrow_function_expression() != nullptr) {
        answer = Answer::No;
      } else {
        answer = declarator ? Answer::Yes : Answer::Wrap;
      }
      break;
    }
    if (current.as_function_expression() != nullptr) {
      answer = declarator ? Answer::Yes : Answer::Wrap;
      break;
    }
    CallExpression* call = current.as_call_expression();
    // The callee's source text becomes part of the persistent name, and just these three forms are
    // accepted. Without a plain first argument there is nothing further to follow.
    const bool callee_fits =
        call != nullptr && (call->callee.as_identifier_reference() != nullptr ||
                            call->callee.as_static_member_expression() != nullptr ||
                            call->callee.as_computed_member_expression() != nullptr);
    if (!callee_fits || call->arguments.empty() ||
        call->arguments[0].as_spread_element() != nullptr) {
      answer = Answer::No;
      break;
    }
    // The length is taken before the suffix is added, so it marks this call's own name. For `A =
    // memo(forwardRef(fn))` the lengths are 1 (`A`) and 6 (`A$memo`), and the full text
    // `A$memo$forwardRef` names `fn`.
    calls.push_back({call, name.size()});
    name += '$';
    name += source_text_of(call->callee.span(), ctx);
    current = call->arguments[0].to_expression();
  }
  // Up to here the tree and registrations_ are untouched, so a chain that turns out not to hold a
  // component needs no undoing.
  if (answer == Answer::No) return false;

  // The registrations outlive this call and are read at program exit, so their names must point
  // into the arena and not into the local string.
  const std::string_view names = ctx.ast.allocator().alloc_str(name);
  // Writes `expression` back where level `index` found it (-1: the slot).
  auto put = [&](ptrdiff_t index, Expression expression) {
    if (index < 0) {
      slot = expression;
    } else {
      calls[size_t(index)].call->arguments[0] = Argument::from_expression(expression);
    }
  };
  auto wrap = [&](Expression expression, size_t name_len) {
    return assignment(new_registration(names.substr(0, name_len), ctx), expression, ctx.ast);
  };
  // Wrapping goes from the inside out, so the innermost function gets the first variable. `const A
  // = memo(forwardRef(fn))` becomes `memo(_c2 = forwardRef(_c = fn))`, after which the caller adds
  // `_c3 = A;`.
  if (answer == Answer::Wrap) put(ptrdiff_t(calls.size()) - 1, wrap(current, name.size()));
  for (size_t i = calls.size(); i-- > 0;) {
    if (i == 0 && in_declarator) break;  // the declared variable registers the outer call
    put(ptrdiff_t(i) - 1, wrap(Expression::from_call_expression(calls[i].call), calls[i].name_len));
  }
  return true;
}

void VavuvRefresh::enter_program(Program& program, TraverseCtx& ctx) {
  prepare_callees(ctx.ast.allocator());
  // Must come before the loop, since register_variable_component looks symbols up in this set.
  jsx_used_symbols_ = JsxUsageCollector::collect(program, ctx.scoping.scoping());
  Allocator& allocator = ctx.ast.allocator();
  auto body = ArenaVec<Statement>::with_capacity_in(program.body.len(), allocator);
  for (const Statement statement : program.body) {
    Statement registration;
    // Shared by plain and exported declarations, so `function Foo` and `export function Foo` are
    // treated alike. It leaves `registration` empty when there is nothing to register.
    auto declaration = [&](Declaration declaration) {
      if (Function* function = declaration.as_function_declaration()) {
        if (const BindingIdentifier* name = registrable_function_name(*function)) {
          registration = register_function_component(*name, ctx);
        }
      } else if (VariableDeclaration* variables = declaration.as_variable_declaration()) {
        registration = register_variable_component(*variables, ctx);
      }
    };
    if (statement.is_declaration()) {
      declaration(statement.to_declaration());
    } else if (ExportNamedDeclaration* exported = statement.as_export_named_declaration()) {
      if (exported->declaration.is_some()) declaration(exported->declaration);
    } else if (ExportDefaultDeclaration* exported = statement.as_export_default_declaration()) {
      if (Function* function = exported->declaration.as_function_declaration()) {
        if (const BindingIdentifier* name = registrable_function_name(*function)) {
          registration = register_function_component(*name, ctx);
        }
      } else if (exported->declaration.as_call_expression() != nullptr) {
        // No variable names this value, so in_declarator is false and the outermost call is
        // wrapped too: `export default memo(fn)` becomes `export default _c2 = memo(_c = fn)`,
        // with the ids `%default%$memo` for `_c` and `%default%` for `_c2`. The expression is a
        // local copy, so it has to be stored back.
        Expression expression = exported->declaration.to_expression();
        register_inner_components("%default%", expression, false, ctx);
        exported->declaration = ExportDefaultDeclarationKind::from_expression(expression);
      }
    }
    body.push(statement);
    // Placed directly after its declaration, so a `const` component is already initialised when
    // the assignment reads it.
    if (registration.is_some()) body.push(registration);
  }
  program.body = body;
}

void VavuvRefresh::exit_program(Program& program, TraverseCtx& ctx) {
  if (registrations_.empty()) return;
  Allocator& allocator = ctx.ast.allocator();
  // Does nothing after enter_program; it matters when registrations were added through
  // new_registration alone.
  prepare_callees(allocator);
  auto declarators =
      ArenaVec<VariableDeclarator>::with_capacity_in(registrations_.size(), allocator);
  for (const Registration& registration : registrations_) {
    VariableDeclarator declarator;
    declarator.id = registration.binding.create_binding_pattern(ctx.ast);
    declarators.push(declarator);
  }
  // A `var` is hoisted, so the assignments earlier in the body may write these variables although
  // their declaration comes near the end.
  program.body.push(
      build_declaration_statement(VariableDeclarationKind::Var, declarators, allocator));
  // Appended at the end of the body, after the top-level assignments have run, so each call passes
  // the assigned component: `_c` with the id `Foo` gives a call with the arguments `(_c, "Foo")`.
  for (const Registration& registration : registrations_) {
    CallExpression call;
    call.callee = callee_expression(refresh_reg_, ctx);
    call.arguments = ArenaVec<Argument>::with_capacity_in(2, allocator);
    call.arguments.push(Argument::from_expression(
        registration.binding.create_read_expression(ctx.scoping, ctx.ast)));
    call.arguments.push(Argument::from_string_literal(
        ctx.ast.alloc_string_literal(Span(), registration.persistent_id)));
    program.body.push(expression_statement(
        Expression::from_call_expression(alloc_node(allocator, call)), Span(), allocator));
  }
}

}  // namespace nuv::transformer
