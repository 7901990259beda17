/*
 * Edits the parsed tree around the compiled functions, by mode: puts compiled code into the
 * original nodes, copies one function out as an expression, inserts statements after a
 * declaration, or puts a gating conditional where a function stood. The visit methods find
 * functions by scope id through `matches`, and each mode has its own end signal (`remaining`,
 * `captured`, an emptied `inserts`, `done`) that cuts the walk short. In Replace mode
 * `sort_replacements` must run before the walk, as the lookups need a sorted list. New nodes go
 * into the arena.
 */
#include "vuz_ovozi_vivevozu/entrypoint/program_rewriter.h"

#include <algorithm>
#include <utility>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vavuv {
namespace {

constexpr std::string_view kUnreachable = "internal error: entered unreachable code";

template <typename T>
T* copy_node(Allocator& allocator, const T* node) {
  // A missing optional part, such as a type annotation, stays missing in the copy.
  if (node == nullptr) return nullptr;
  return ast::alloc_node(allocator, ast::clone_in_with_mask(*node, 0, allocator));
}

ast::Expression copy_expression(Allocator& allocator, const ast::Expression& e) {
  return ast::clone_in_with_mask(e, 0, allocator);
}

// The declaring function of a statement, when it is one.
ast::Function* declared_function(const ast::Statement& statement) {
  if (auto* fn = statement.as_function_declaration()) return fn;
  if (auto* d = statement.as_export_default_declaration()) return d->declaration.as_function_declaration();
  if (auto* d = statement.as_export_named_declaration()) return d->declaration.as_function_declaration();
  return nullptr;
}

// The entry of `scope` in the sorted `list` not yet put in place, or null.
template <typename List>
auto* replacement_of(List& list, uint32_t scope) {
  // Binary search, so the list has to be sorted by scope. A null `code` marks an entry already
  // taken; it stays in the list so that the order holds.
  const auto it = std::lower_bound(list.begin(), list.end(), scope,
                                   [](const Replacement& r, uint32_t s) { return r.scope < s; });
  return it == list.end() || it->scope != scope || it->code == nullptr ? nullptr : &*it;
}

}  // namespace

void ProgramRewriter::sort_replacements() {
  const auto by_scope = [](const Replacement& a, const Replacement& b) { return a.scope < b.scope; };
  // Functions come in source order, which is mostly scope order already: no
  // sort, and no buffer for one.
  if (!std::is_sorted(replacements.begin(), replacements.end(), by_scope)) {
    // Must be stable: the merge below relies on equal scopes staying in the order they were added.
    std::stable_sort(replacements.begin(), replacements.end(), by_scope);
  }
  // Of equal scopes the last added is kept, in the place of the first.
  size_t out = 0;
  // Compacts in place: scopes 3, 5, 5 become 3, 5 with the code of the second 5, and `out` ends at
  // 2.
  for (size_t i = 0; i < replacements.size(); ++i) {
    if (out > 0 && replacements[out - 1].scope == replacements[i].scope) {
      replacements[out - 1] = replacements[i];
    } else {
      replacements[out++] = replacements[i];
    }
  }
  replacements.resize(out);
}

CodegenFunction ProgramRewriter::take_replacement(uint32_t scope) {
  Replacement* entry = replacement_of(replacements, scope);
  // Callers test `matches` first; a second take of the same scope fails here.
  NUV_CHECK(entry != nullptr, kUnreachable);
  CodegenFunction code = std::move(*entry->code);
  entry->code = nullptr;
  return code;
}

bool ProgramRewriter::matches(ScopeId scope) const {
  // Scope 0 never matches, even if `target_scope` is 0 as well.
  if (scope.raw() == 0) return false;
  if (mode == RewriteMode::Replace) return replacement_of(replacements, scope.raw()) != nullptr;
  return scope.raw() == target_scope;
}

bool ProgramRewriter::may_hold_replacement(ScopeId scope,
                                           const ast::FormalParameters* params) const {
  // Without the marks nothing can be ruled out, so every function has to be walked.
  return scopes_around == nullptr || may_hold_marked(*scopes_around, scope, params);
}

void ProgramRewriter::visit_statements(ArenaVec<ast::Statement>& statements) {
  switch (mode) {
    case RewriteMode::InsertAfter: {
      if (inserts.empty()) return;
      // This list is searched to its end before any statement is entered, so a declaration at this
      // level is found without walking the bodies before it.
      for (size_t i = 0; i < statements.size(); ++i) {
        ast::Function* fn = declared_function(statements[i]);
        if (fn == nullptr || !matches(fn->scope_id)) continue;
        std::vector<ast::Statement> taken = std::move(inserts);
        // A moved-from vector has no guaranteed content, and the other checks read an empty
        // `inserts` as finished.
        inserts.clear();
        // Each statement goes directly behind the function, so they end up reversed: inserts A, B
        // after f give f, B, A.
        for (const ast::Statement& s : taken) statements.insert(i + 1, s);
        return;
      }
      for (size_t i = 0; i < statements.size() && !inserts.empty(); ++i) {
        visit_statement(statements[i]);
      }
      return;
    }
    case RewriteMode::GateReplace: {
      for (size_t i = 0; i < statements.size(); ++i) {
        // A break, not a return: a default export pending from this list is still to be added
        // below.
        if (done) break;
        ast::Statement& s = statements[i];
        if (auto* fn = s.as_function_declaration(); fn != nullptr && matches(fn->scope_id)) {
          s = ast::Statement::from_variable_declaration(build_const_declaration(
              arena, *gating_conditional, fn->id ? fn->id->name.as_str() : "anonymous",
              fn->id ? fn->id->span : Span(), Span()));
          done = true;
        } else if (auto* e = s.as_export_named_declaration()) {
          auto* fn = e->declaration.as_function_declaration();
          if (fn != nullptr && matches(fn->scope_id)) {
            // The export wrapper stays and only its declaration changes: `export function f`
            // becomes `export const f = ...`.
            e->declaration = ast::Declaration::from_variable_declaration(build_const_declaration(
                arena, *gating_conditional, fn->id ? fn->id->name.as_str() : "anonymous",
                fn->id ? fn->id->span : Span(), Span()));
            done = true;
          } else {
            visit_statement(s);
          }
        } else if (auto* e = s.as_export_default_declaration()) {
          auto* fn = e->declaration.as_function_declaration();
          if (fn != nullptr && matches(fn->scope_id)) {
            if (fn->id) {
              // `export default` can't hold a `const` declaration, so a named function becomes a
              // plain `const` and the export follows as a statement of its own: `const f = ...;
              // export default f;`.
              s = ast::Statement::from_variable_declaration(build_const_declaration(
                  arena, *gating_conditional, fn->id->name.as_str(), fn->id->span, e->span));
              pending_default_export = Ident(arena.alloc_str(fn->id->name.as_str()));
            } else {
              e->declaration = ast::ExportDefaultDeclarationKind::from_expression(
                  copy_expression(arena, *gating_conditional));
            }
            done = true;
          } else {
            visit_statement(s);
          }
        } else {
          visit_statement(s);
        }
      }
      if (pending_default_export) {
        const Ident name = *pending_default_export;
        pending_default_export.reset();
        ast::ExportDefaultDeclaration node;
        node.declaration = ast::ExportDefaultDeclarationKind::from_expression(
            ast::Expression::from_identifier_reference(
                ast::AstBuilder(arena).alloc_identifier_reference(Span(), name)));
        const ast::Statement statement =
            ast::Statement::from_export_default_declaration(ast::alloc_node(arena, node));
        // The export goes right after the first declaration whose first declarator has the name,
        // or at the end of the list when there is none.
        size_t at = statements.size();
        for (size_t i = 0; i < statements.size(); ++i) {
          auto* var = statements[i].as_variable_declaration();
          if (var == nullptr || var->declarations.empty()) continue;
          auto* id = var->declarations[0].id.as_binding_identifier();
          if (id != nullptr && id->name.as_str() == name.as_str()) {
            at = i + 1;
            break;
          }
        }
        statements.insert(at, statement);
      }
      return;
    }
    case RewriteMode::Replace:
    case RewriteMode::CaptureFunction:
      for (ast::Statement& s : statements) {
        if (finished()) return;
        visit_statement(s);
      }
      return;
  }
}

void ProgramRewriter::visit_function(ast::Function& node) {
  switch (mode) {
    case RewriteMode::Replace: {
      if (remaining == 0) return;
      if (!matches(node.scope_id)) {
        if (may_hold_replacement(node.scope_id, node.params)) walk_function(node);
        return;
      }
      CodegenFunction code = take_replacement(node.scope_id.raw());
      --remaining;
      replace_function(node, std::move(code));
      return;
    }
    case RewriteMode::CaptureFunction: {
      if (captured) return;
      if (!matches(node.scope_id)) {
        walk_function(node);
        return;
      }
      // Built field by field because a declaration has to turn into an expression. The copy
      // carries no type parameters, `this` parameter or return type, and the node in the tree is
      // left as it was.
      ast::Function copy;
      copy.span = node.span;
      copy.type = ast::FunctionType::FunctionExpression;
      if (node.id) copy.id = ast::clone_in_with_mask(*node.id, 0, arena);
      copy.params = copy_node(arena, node.params);
      copy.body = copy_node(arena, node.body);
      copy.generator = node.generator;
      copy.async = node.async;
      captured = ast::Expression::from_function_expression(ast::alloc_node(arena, copy));
      rewritten_spans.push_back(node.span);
      return;
    }
    case RewriteMode::InsertAfter:
      if (inserts.empty()) return;
      walk_function(node);
      return;
    case RewriteMode::GateReplace:
      // Nothing is swapped here: putting something else in place of the function needs the slot
      // that holds it, which visit_statements and visit_expression have.
      walk_function(node);
      return;
  }
}

void ProgramRewriter::visit_arrow_function_expression(ast::ArrowFunctionExpression& node) {
  switch (mode) {
    case RewriteMode::Replace: {
      if (remaining == 0) return;
      if (!matches(node.scope_id)) {
        if (may_hold_replacement(node.scope_id, node.params)) walk_arrow_function_expression(node);
        return;
      }
      CodegenFunction code = take_replacement(node.scope_id.raw());
      --remaining;
      replace_arrow(node, std::move(code));
      return;
    }
    case RewriteMode::CaptureFunction:
      if (captured) return;
      if (!matches(node.scope_id)) {
        walk_arrow_function_expression(node);
        return;
      }
      captured = ast::Expression::from_arrow_function_expression(copy_node(arena, &node));
      rewritten_spans.push_back(node.span);
      return;
    case RewriteMode::InsertAfter:
      if (inserts.empty()) return;
      walk_arrow_function_expression(node);
      return;
    case RewriteMode::GateReplace:
      walk_arrow_function_expression(node);
      return;
  }
}

bool ProgramRewriter::finished() const {
  return (mode == RewriteMode::Replace && remaining == 0) ||
         (mode == RewriteMode::CaptureFunction && captured.has_value());
}

void ProgramRewriter::visit_expression(ast::Expression& slot) {
  // A name, the commonest expression, holds nothing any mode changes.
  if (slot.kind() == ast::Expression::Kind::IdentifierReference) return;
  // Only gating changes the slot itself; in the other modes the function node is edited or copied
  // by its own visit method.
  if (mode != RewriteMode::GateReplace) {
    Base::visit_expression(slot);
    return;
  }
  if (done) return;
  ScopeId scope;
  if (auto* fn = slot.as_function_expression()) scope = fn->scope_id;
  if (auto* arrow = slot.as_arrow_function_expression()) scope = arrow->scope_id;
  if (matches(scope)) {
    // The slot gets its own copy, so the tree doesn't share the nodes of `gating_conditional`.
    slot = copy_expression(arena, *gating_conditional);
    done = true;
    return;
  }
  Base::visit_expression(slot);
}

void ProgramRewriter::replace_function(ast::Function& node, CodegenFunction code) {
  rewritten_spans.push_back(node.span);
  // With cache slots the type parameters, `this` parameter and return type are dropped. Without
  // any they stay, and the parameters get their annotations back. That has to happen before
  // `node.params` is overwritten below, since the old parameters are the source.
  if (code.cache_slot_count != 0) {
    node.type_parameters = nullptr;
    node.this_param = nullptr;
    node.return_type = nullptr;
  } else if (code.params != nullptr && node.params != nullptr) {
    copy_parameter_annotations(arena, *code.params, *node.params);
  }
  // The compiled name takes the position of the old one; without a compiled name the node keeps
  // its own.
  if (code.id) {
    ast::BindingIdentifier name = *code.id;
    if (node.id) name.span = node.id->span;
    node.id = name;
  }
  node.params = code.params;
  node.body = code.body;
  node.generator = code.generator;
  node.async = code.async;
  node.declare = false;
}

void ProgramRewriter::replace_arrow(ast::ArrowFunctionExpression& node, CodegenFunction code) {
  rewritten_spans.push_back(node.span);
  // The same rule as in replace_function, again ahead of the change of `node.params`.
  if (code.cache_slot_count != 0) {
    node.type_parameters = nullptr;
    node.return_type = nullptr;
  } else if (code.params != nullptr && node.params != nullptr) {
    copy_parameter_annotations(arena, *code.params, *node.params);
  }
  node.params = code.params;
  node.body = ast::ArrowFunctionBody::from_function_body(code.body);
  node.async = code.async;
}

void copy_parameter_annotations(Allocator& allocator, ast::FormalParameters& compiled,
                                const ast::FormalParameters& uncompiled) {
  // Parameters are paired by position and surplus ones left alone: with 1 compiled and 3
  // uncompiled only the first is handled.
  const size_t n = std::min(compiled.items.size(), uncompiled.items.size());
  for (size_t i = 0; i < n; ++i) {
    ast::FormalParameter& to = compiled.items[i];
    const ast::FormalParameter& from = uncompiled.items[i];
    to.decorators = ast::clone_in_with_mask(from.decorators, 0, allocator);
    to.type_annotation = copy_node(allocator, from.type_annotation);
    to.accessibility = from.accessibility;
    to.readonly = from.readonly;
    to.override = from.override;
    to.optional = from.optional;
  }
  // The rest parameter is held outside `items`, so it is handled apart, and only when both sides
  // have one.
  if (compiled.rest != nullptr && uncompiled.rest != nullptr) {
    compiled.rest->decorators = ast::clone_in_with_mask(uncompiled.rest->decorators, 0, allocator);
    compiled.rest->type_annotation = copy_node(allocator, uncompiled.rest->type_annotation);
  }
}

// Copies `name` and `init`, so callers may pass the text of a node they are about to replace and
// use the same conditional again.
ast::VariableDeclaration* build_const_declaration(Allocator& allocator, const ast::Expression& init,
                                                  std::string_view name, Span name_span,
                                                  Span statement_span) {
  ast::BindingIdentifier id;
  id.span = name_span;
  id.name = Ident(allocator.alloc_str(name));
  ast::VariableDeclarator declarator;
  declarator.span = statement_span;
  declarator.id = ast::BindingPatternKind::from_binding_identifier(ast::alloc_node(allocator, id));
  declarator.init = copy_expression(allocator, init);
  ast::VariableDeclaration declaration;
  declaration.span = statement_span;
  declaration.kind = ast::VariableDeclarationKind::Const;
  // Exactly one declarator, which is where the search for a pending default export looks for the
  // name.
  declaration.declarations = ArenaVec<ast::VariableDeclarator>::from_list_in({declarator}, allocator);
  return ast::alloc_node(allocator, declaration);
}

}  // namespace nuv::vavuv
