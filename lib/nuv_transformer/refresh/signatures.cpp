// The hook-signature half of Refresh: keys collected per function scope
// from its hook calls, and the `_s` signature calls made when the walk
// leaves a function.

#include <algorithm>
#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_str/base64/base64.h"
#include "nuv_str/sha1/sha1.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/refresh/refresh.h"
#include "nuv_transformer/refresh/refresh_internal.h"
#include "nuv_traverse/ancestor_queries.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using refresh_internal::source_text_of;
using traverse::Ancestor;
using traverse::AncestorType;

// Hooks named here add to the key but are not traced to a binding. Every other hook name goes
// through the tracing in `collect_hook_call`, including a bare `use`, which is not in the list.
constexpr std::string_view kBuiltInHooks[] = {
    "useState",      "useReducer",   "useEffect",        "useLayoutEffect", "useInsertionEffect",
    "useMemo",       "useCallback",  "useRef",           "useContext",      "useImperativeHandle",
    "useDebugValue", "useId",        "useDeferredValue", "useTransition",   "useSyncExternalStore",
    "useFormStatus", "useFormState", "useActionState",   "useOptimistic",
};

// "use" alone, or "use" and a capital letter.
bool is_hook_name(std::string_view name) {
  if (!name.starts_with("use")) return false;
  // The length is tested first, so `name[3]` is read only when a fourth character exists: `useFoo`
  // passes on `F`, `user` fails on `r`.
  return name.size() == 3 || (name[3] >= 'A' && name[3] <= 'Z');
}

bool is_built_in_hook(std::string_view name) {
  return std::find(std::begin(kBuiltInHooks), std::end(kBuiltInHooks), name) !=
         std::end(kBuiltInHooks);
}

Expression member(Expression object, Ident property, Allocator& allocator) {
  IdentifierName name;
  name.name = property;
  return build_static_member_expression(Span(), object, false, name, allocator);
}

Expression call_without_arguments(Expression callee, Allocator& allocator) {
  CallExpression call;
  call.callee = callee;
  call.arguments = ArenaVec<Argument>(allocator);
  return Expression::from_call_expression(alloc_node(allocator, call));
}

Statement expression_statement(Expression expression, Span span, Allocator& allocator) {
  ExpressionStatement statement;
  statement.span = span;
  statement.expression = expression;
  return Statement::from_expression_statement(alloc_node(allocator, statement));
}

// The root identifier of a traced hook expression (`useFoo`, `ns.useFoo`,
// `a.b.useFoo`).
IdentifierReference* root_identifier(Expression expression) {
  // Walks down the object side until something other than a static member is reached; null when
  // that is no identifier.
  while (const StaticMemberExpression* access = expression.as_static_member_expression()) {
    expression = access->object;
  }
  return expression.as_identifier_reference();
}

// `function () { return [hooks...]; }` in a new function scope.
Expression custom_hooks_function(const std::vector<Expression>& callees, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const ScopeId scope = ctx.scoping.create_child_scope_of_current(ScopeFlags::Function);
  auto elements = ArenaVec<ArrayExpressionElement>(allocator);
  for (const Expression callee : callees) {
    // An empty expression stands for a hook that could not be traced. It matters only for the
    // caller's count and has no place in the array.
    if (callee.is_none()) continue;
    // The reference now reads from inside the new function.
    if (IdentifierReference* root = root_identifier(callee)) {
      ctx.scoping.scoping().get_reference_mut(root->reference_id).scope_id = scope;
    }
    elements.push(ArrayExpressionElement::from_expression(callee));
  }
  auto statements = ArenaVec<Statement>::with_capacity_in(1, allocator);
  statements.push(Statement::from_return_statement(ctx.ast.alloc_return_statement(
      Span(),
      Expression::from_array_expression(ctx.ast.alloc_array_expression(Span(), elements)))));
  FunctionBody body;
  body.directives = ArenaVec<Directive>(allocator);
  body.statements = statements;
  FormalParameters params;
  params.kind = FormalParameterKind::FormalParameter;
  params.items = ArenaVec<FormalParameter>(allocator);
  Function function;
  function.type = FunctionType::FunctionExpression;
  function.scope_id = scope;
  function.params = alloc_node(allocator, params);
  function.body = alloc_node(allocator, body);
  return Expression::from_function_expression(alloc_node(allocator, function));
}

// Gives a copy of signature arguments its own scopes and a reference record
// for every identifier, bound where the name resolves.
class CopiedArgumentBinder : public GeneratedVisitor<CopiedArgumentBinder, true> {
 public:
  explicit CopiedArgumentBinder(TraverseCtx& ctx) : ctx_(ctx), scopes_{ctx.current_scope_id()} {}

  void visit_identifier_reference(IdentifierReference& node) {
    // The lookup starts at the innermost copied function. A name without a binding gets an unbound
    // reference, so every visited identifier ends up with a record of its own.
    const SymbolId symbol = ctx_.scoping.scoping().find_binding(scopes_.back(), node.name);
    node.reference_id =
        symbol.is_some() ? ctx_.scoping.create_bound_reference(symbol, ReferenceFlags::Read)
                         : ctx_.scoping.create_unbound_reference(node.name, ReferenceFlags::Read);
  }
  void visit_function(Function& node) {
    node.scope_id = ctx_.scoping.create_child_scope(scopes_.back(), ScopeFlags::Function);
    // The new scope must be on the stack while the body is walked; otherwise names would be looked
    // up from the surrounding scope and nested functions would get the wrong parent.
    scopes_.push_back(node.scope_id);
    walk_function(node);
    scopes_.pop_back();
  }

 private:
  TraverseCtx& ctx_;
  // Starts with the scope that is current when the copy is made, and each push is matched by a
  // pop, so `back()` has an element to return.
  std::vector<ScopeId> scopes_;
};

std::vector<Argument> copy_arguments(const std::vector<Argument>& arguments, TraverseCtx& ctx) {
  std::vector<Argument> copies;
  copies.reserve(arguments.size());
  CopiedArgumentBinder binder(ctx);
  for (const Argument& argument : arguments) {
    // Cloning and binding belong together: the binder replaces the reference and function scope
    // ids before the copy is handed out. One binder serves all arguments, as its scope stack is
    // back at its start after each.
    Argument copy = clone_in_with_mask(argument, kCloneFreshIds, ctx.ast.allocator());
    binder.visit_argument(copy);
    copies.push_back(copy);
  }
  return copies;
}

// The callee position counts too, so a function that is called on the spot is treated like one
// passed as an argument.
bool is_call_part(AncestorType type) {
  return type == AncestorType::CallExpressionCallee ||
         type == AncestorType::CallExpressionTypeArguments ||
         type == AncestorType::CallExpressionArguments;
}

}  // namespace

// Files what a hook call contributes under the id of its function's scope: a piece of key text
// and, for a custom hook, a traced callee. `build_signature` picks up both once the walk leaves
// that function, so calls are recorded in the order in which they are visited.
void VavuvRefresh::collect_hook_call(const CallExpression& call, TraverseCtx& ctx) {
  semantic::Scoping& scoping = ctx.scoping.scoping();
  const ScopeId scope = ctx.current_scope_id();
  // Blocks and loops have scopes of their own without the function flag, so a hook call inside `if
  // (x) { ... }` is not recorded.
  if (!contains(scoping.scope_flags(scope), ScopeFlags::Function)) return;

  const IdentifierReference* callee_name = call.callee.as_identifier_reference();
  const StaticMemberExpression* callee_member = call.callee.as_static_member_expression();
  std::string_view hook_name;
  if (callee_name != nullptr) {
    hook_name = callee_name->name.as_str();
  } else if (callee_member != nullptr) {
    hook_name = callee_member->property.name.as_str();
  } else {
    return;
  }
  if (!is_hook_name(hook_name)) return;

  if (!is_built_in_hook(hook_name)) {
    // `useFoo`, `ns.useFoo` or `a.b.useFoo`: the binding of the leftmost
    // name as seen from outside the function.
    const IdentifierReference* root = callee_name;
    const StaticMemberExpression* inner = nullptr;
    if (callee_member != nullptr) {
      root = callee_member->object.as_identifier_reference();
      if (root == nullptr) {
        inner = callee_member->object.as_static_member_expression();
        if (inner != nullptr) root = inner->object.as_identifier_reference();
      }
    }
    // When the leftmost part is no identifier, as in `this.useBaz()`, or the chain is longer, as
    // in `a.b.c.useX()`, not even an empty entry is stored. Such a hook still adds to the key but
    // has no effect on the boolean argument.
    if (root != nullptr) {
      const ScopeId outside = scoping.scope_parent_id(scope);
      // The search begins one scope above the function, so `const useFoo = g()` in its own body is
      // not found: the traced expression is used outside, where that name does not exist.
      const SymbolId symbol =
          outside.is_some() ? scoping.find_binding(outside, root->name) : SymbolId();
      Expression traced;
      if (symbol.is_some()) {
        Allocator& allocator = ctx.ast.allocator();
        traced =
            Expression::from_identifier_reference(ctx.create_ident_reference(root->name, symbol));
        // The chain is rebuilt from new nodes, the inner member first: for `a.b.useBar` the
        // reference `a` becomes `a.b` and then `a.b.useBar`.
        if (inner != nullptr) traced = member(traced, inner->property.name, allocator);
        if (callee_member != nullptr)
          traced = member(traced, callee_member->property.name, allocator);
      }
      // Pushed even when empty, because `build_signature` compares the number of entries with the
      // number traced.
      custom_hook_callees_[scope].push_back(traced);
    }
  }

  // For `const [s, d] = useReducer(r, init)` the steps below give `useReducer{`, then `[s, d]`,
  // then `(init)` and the closing brace.
  std::string key(hook_name);
  key += '{';
  const Ancestor& parent = ctx.ancestry.parent();
  if (parent.type == AncestorType::VariableDeclaratorInit) {
    // The ancestor's type says which field the walk came through and thereby what the node is,
    // which is what makes the cast valid.
    key += source_text_of(static_cast<const VariableDeclarator*>(parent.node)->id.span(), ctx);
  }
  if (hook_name == "useState" && !call.arguments.empty()) {
    key += '(';
    key += source_text_of(call.arguments[0].span(), ctx);
    key += ')';
  } else if (hook_name == "useReducer" && call.arguments.len() >= 2) {
    const std::string_view reducer = source_text_of(call.arguments[1].span(), ctx);
    // Unlike `useState`, no parentheses are written when the argument has no source text.
    if (!reducer.empty()) {
      key += '(';
      key += reducer;
      key += ')';
    }
  }
  key += '}';
  std::string& keys = hook_keys_[scope];
  // A backslash and an `n`, not a line break. The separator is part of the text that is hashed, so
  // another one would change the digest of each function with several hooks.
  if (!keys.empty()) keys += "\\n";
  keys += key;
}

// Returns nothing and changes nothing for a function without recorded hooks. Otherwise it consumes
// the records, declares the `_s` variable and puts the `_s()` call into the body; the caller still
// has to place the call that signs the function.
std::optional<RefreshSignature> VavuvRefresh::build_signature(ScopeId scope, FunctionBody& body,
                                                              TraverseCtx& ctx) {
  const auto keys = hook_keys_.find(scope);
  if (keys == hook_keys_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the stored string.
  const std::string text = std::move(keys->second);
  hook_keys_.erase(keys);
  Allocator& allocator = ctx.ast.allocator();

  RefreshSignature signature;
  Atom key;
  if (emit_full_signatures_) {
    key = Atom::from_in(text, allocator);
  } else {
    const Sha1Digest digest = sha1(text);
    // The digest's raw bytes are viewed as characters for the encoder; 20 bytes become 28
    // characters of Base64.
    key = Atom::from_in(base64_encode(std::string_view(reinterpret_cast<const char*>(digest.data()),
                                                       digest.size())),
                        allocator);
  }
  signature.arguments.push_back(
      Argument::from_string_literal(ctx.ast.alloc_string_literal(Span(), key)));

  std::vector<Expression> callees;
  if (const auto found = custom_hook_callees_.find(scope); found != custom_hook_callees_.end()) {
    callees = std::move(found->second);
    custom_hook_callees_.erase(found);
  }
  // With three custom hooks of which one is untraced, `traced` is 2, the boolean is true and the
  // function returns the other two.
  const size_t traced = size_t(
      std::count_if(callees.begin(), callees.end(), [](Expression e) { return e.is_some(); }));
  // The arguments are positional: key, boolean, function. A positive `traced` implies a non-empty
  // list, so the function never appears without the boolean ahead of it.
  if (!callees.empty()) {
    BooleanLiteral force_reset;
    force_reset.value = traced < callees.size();
    signature.arguments.push_back(
        Argument::from_boolean_literal(alloc_node(allocator, force_reset)));
  }
  if (traced > 0) {
    signature.arguments.push_back(Argument::from_expression(custom_hooks_function(callees, ctx)));
  }

  signature.binding = ctx.generate_binding(ctx.generate_uid_name("s"), ctx.current_hoist_scope_id(),
                                           SymbolFlags::FunctionScopedVariable);
  prepare_callees(allocator);
  VariableDeclarator declarator;
  declarator.id = signature.binding.create_binding_pattern(ctx.ast);
  declarator.init = call_without_arguments(callee_expression(refresh_sig_, ctx), allocator);
  ctx.state->var_declarations.insert_var(declarator, allocator);

  // Inserted at index 0, so it runs ahead of every hook call in the body.
  body.statements.insert(
      0, expression_statement(
             call_without_arguments(signature.binding.create_read_expression(ctx.scoping, ctx.ast),
                                    allocator),
             Span(), allocator));
  return signature;
}

// The stored arguments go in as they are. For a second call with the same signature they have to
// pass through `copy_arguments` first, as `exit_expression` does for an enclosing call. The read
// of the `_s` variable is created anew each time.
Expression VavuvRefresh::signature_call(const RefreshSignature& signature, Expression target,
                                        TraverseCtx& ctx) const {
  Allocator& allocator = ctx.ast.allocator();
  CallExpression call;
  call.callee = signature.binding.create_read_expression(ctx.scoping, ctx.ast);
  call.arguments = ArenaVec<Argument>::with_capacity_in(signature.arguments.size() + 1, allocator);
  call.arguments.push(Argument::from_expression(target));
  for (const Argument& argument : signature.arguments) call.arguments.push(argument);
  return Expression::from_call_expression(alloc_node(allocator, call));
}

void VavuvRefresh::exit_function(Function& function, TraverseCtx& ctx) {
  // Function expressions are left to `exit_expression`, which holds the slot and can replace it
  // with a call.
  if (function.type != FunctionType::FunctionDeclaration) return;
  NUV_CHECK(function.scope_id.is_some(), kUnwrapNone);
  if (function.body == nullptr) return;
  const std::optional<RefreshSignature> signature =
      build_signature(function.scope_id, *function.body, ctx);
  if (!signature.has_value() || !function.id.has_value()) return;

  const Ancestor& parent = ctx.ancestry.parent();
  // The injector needs the statement that stands in the list. For `export function App() {}` that
  // is the export and not the declaration inside it.
  Statement holder = Statement::from_function_declaration(&function);
  if (parent.type == AncestorType::ExportNamedDeclarationDeclaration) {
    holder =
        Statement::from_export_named_declaration(static_cast<ExportNamedDeclaration*>(parent.node));
  } else if (parent.type == AncestorType::ExportDefaultDeclarationDeclaration) {
    holder = Statement::from_export_default_declaration(
        static_cast<ExportDefaultDeclaration*>(parent.node));
  } else if (!traverse::is_statement_list_parent(parent.type)) {
    // The body of an `if` or a label: no list to place the call in.
    return;
  }
  const BindingIdentifier& name = *function.id;
  Expression target =
      Expression::from_identifier_reference(ctx.create_ident_reference(name.name, name.symbol_id));
  ctx.state->statement_injector.insert_after(
      holder, expression_statement(signature_call(*signature, target, ctx), function.span,
                                   ctx.ast.allocator()));
}

// Signs a function or call expression when the walk leaves it, either with a statement after the
// variable declaration or by wrapping the expression in its slot. `pending_signature_` carries a
// signature from an inner expression out to a call around it.
void VavuvRefresh::exit_expression(Expression& slot, TraverseCtx& ctx) {
  std::optional<RefreshSignature> signature;
  bool is_function = true;
  if (ArrowFunctionExpression* arrow = slot.as_arrow_function_expression()) {
    NUV_CHECK(arrow->scope_id.is_some(), kUnwrapNone);
    // Tested before the body is wrapped, so that an arrow without hooks keeps its expression body.
    if (!hook_keys_.contains(arrow->scope_id)) return;
    FunctionBody* body = wrap_expression_in_block(arrow->body, ctx.ast.allocator());
    signature = build_signature(arrow->scope_id, *body, ctx);
  } else if (Function* function = slot.as_function_expression()) {
    NUV_CHECK(function->scope_id.is_some() && function->body != nullptr, kUnwrapNone);
    // A getter or setter wrapped in a call would become a data property.
    const Ancestor& parent = ctx.ancestry.parent();
    if (parent.type == AncestorType::ObjectPropertyValue &&
        static_cast<const ObjectProperty*>(parent.node)->kind != PropertyKind::Init) {
      // No signature will be built for this function, so both of its records are dropped here.
      hook_keys_.erase(function->scope_id);
      custom_hook_callees_.erase(function->scope_id);
      return;
    }
    signature = build_signature(function->scope_id, *function->body, ctx);
  } else if (slot.as_call_expression() != nullptr) {
    // Taking the signature also clears it, so it serves one call. A call with nothing pending
    // leaves at the test below.
    signature = std::exchange(pending_signature_, std::nullopt);
    is_function = false;
  } else {
    NUV_UNREACHABLE();
  }
  if (!signature.has_value()) return;

  // A function declared by a variable is signed after the declaration.
  const Ancestor& parent = ctx.ancestry.parent();
  // Calls are excluded, so `const Foo = memo(...)` is wrapped in place. A destructuring pattern
  // has no single name to sign and also falls through to the wrapping.
  if (is_function && parent.type == AncestorType::VariableDeclaratorInit) {
    const auto* declarator = static_cast<const VariableDeclarator*>(parent.node);
    if (const BindingIdentifier* id = declarator->id.as_binding_identifier()) {
      NUV_CHECK(id->symbol_id.is_some(), kUnwrapNone);
      // The declarator is the direct parent, the declaration comes one step above it, and the
      // second step shows whether that stands in an export, in a statement list or somewhere else.
      const Ancestor& list = ctx.ancestry.ancestor(1);
      NUV_CHECK(list.type == AncestorType::VariableDeclarationDeclarations, kUnreachable);
      Statement holder =
          Statement::from_variable_declaration(static_cast<VariableDeclaration*>(list.node));
      const Ancestor& outer = ctx.ancestry.ancestor(2);
      if (outer.type == AncestorType::ExportNamedDeclarationDeclaration) {
        holder = Statement::from_export_named_declaration(
            static_cast<ExportNamedDeclaration*>(outer.node));
      } else if (!traverse::is_statement_list_parent(outer.type)) {
        // The head of a `for` loop: no list to place the call in.
        return;
      }
      Expression target = Expression::from_identifier_reference(
          ctx.create_ident_reference(id->name, id->symbol_id));
      ctx.state->statement_injector.insert_after(
          holder, expression_statement(signature_call(*signature, target, ctx), Span(),
                                       ctx.ast.allocator()));
      return;
    }
  }

  // Inside a call (through assignments), the call is signed as well.
  for (size_t level = 0; level < ctx.ancestry.depth(); ++level) {
    const AncestorType type = ctx.ancestry.ancestor(level).type;
    if (type == AncestorType::AssignmentExpressionLeft ||
        type == AncestorType::AssignmentExpressionRight) {
      continue;
    }
    if (is_call_part(type)) {
      pending_signature_ =
          RefreshSignature{signature->binding, copy_arguments(signature->arguments, ctx)};
    }
    break;
  }
  // Done last, because the old content of the slot becomes the first argument of the call that
  // replaces it.
  slot = signature_call(*signature, slot, ctx);
}

}  // namespace nuv::transformer
