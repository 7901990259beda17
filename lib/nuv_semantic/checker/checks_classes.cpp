// The early-error checks of classes, `super`, object literals, the
// redeclarations the binder lets through, and the module-level exports and
// imports.
#include <algorithm>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/checker/diagnostics.h"

namespace nuv::semantic {

using namespace check_detail;

namespace {

// The current node's ancestors, parent first.
absl::InlinedVector<AstRef, 16> collect_ancestors(const SemanticBuilder& builder) {
  absl::InlinedVector<AstRef, 16> chain;
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) chain.push_back(*at);
  return chain;
}

// The private element names of a class and of every class around it.
std::vector<std::string_view> private_names_in_scope(const ClassTable& classes, ClassId id) {
  std::vector<std::string_view> names;
  for (std::optional<ClassId> at = id; at; at = classes.parent_of(*at)) {
    for (const Element& element : classes.elements[*at]) {
      if (element.is_private) names.push_back(element.name);
    }
  }
  return names;
}

bool declares_private_name(const ClassTable& classes, ClassId id,
                           const PrivateIdentifierReference& reference) {
  if (!reference.element_ids.empty()) return true;
  for (std::optional<ClassId> at = classes.parent_of(id); at; at = classes.parent_of(*at)) {
    if (!classes.get_element_ids(*at, reference.name, true).empty()) return true;
  }
  return false;
}

void check_private_references(SemanticBuilder& builder, const ast::Class& klass) {
  const ClassTableBuilder& table = builder.class_table_builder();
  if (!table.build_class_table || !table.current_class_id) return;
  const ClassId id = *table.current_class_id;
  const ClassTable& classes = table.classes;
  if (classes.class_nodes[id] != klass.node_id) return;
  std::optional<std::vector<std::string_view>> candidates;
  size_t budget = kSuggestionBudget;
  for (const PrivateIdentifierReference& reference : classes.private_references[id]) {
    if (declares_private_name(classes, id, reference)) continue;
    if (!candidates) candidates = private_names_in_scope(classes, id);
    builder.report_error(undeclared_private_field(
        reference.name, best_suggestion(reference.name, *candidates, &budget), reference.span));
  }
}

}  // namespace

void check_class(SemanticBuilder& builder, const ast::Class& klass) {
  check_private_references(builder, klass);
  if (klass.type == ast::ClassType::ClassDeclaration && !klass.id &&
      builder.parent_kind().kind != AstKind::ExportDefaultDeclaration) {
    builder.report_error(class_name_required(prefix_span(klass.span, 5)));
  }
  const ast::MethodDefinition* first = nullptr;
  for (const ast::ClassElement element : klass.body->body) {
    const ast::MethodDefinition* method = element.as_method_definition();
    if (method == nullptr || method->kind != ast::MethodDefinitionKind::Constructor ||
        method->value->body == nullptr) {
      continue;
    }
    if (first == nullptr) {
      first = method;
      continue;
    }
    builder.report_error(duplicate_constructor(first->key.span(), method->key.span()));
    return;
  }
}

void check_private_identifier_use(SemanticBuilder& builder, const ast::PrivateIdentifier& ident) {
  // Inside a class body the class check resolves the name.
  if (builder.class_table_builder().current_class_id) return;
  builder.report_error(private_identifier_outside_class(ident.name.as_str(), ident.span));
}

void check_super(SemanticBuilder& builder, const ast::Super& super) {
  const absl::InlinedVector<AstRef, 16> chain = collect_ancestors(builder);
  const ast::CallExpression* call = chain.empty() ? nullptr : chain[0].as<ast::CallExpression>();
  if (call != nullptr && call->callee.address() != &super) call = nullptr;
  const auto report_invalid = [&] {
    builder.report_error(call ? super_call_outside_constructor(call->span)
                              : super_outside_member(super.span));
  };
  // A property access is fine here, a call is not.
  const auto member_only = [&] {
    if (call) builder.report_error(super_call_outside_constructor(call->span));
  };

  const Scoping& scoping = builder.scoping();
  for (ScopeId scope = builder.current_scope_id(); scope.is_some();
       scope = scoping.scope_parent_id(scope)) {
    const ScopeFlags flags = scoping.scope_flags(scope);
    const NodeId owner = scoping.scope_node_id(scope);
    size_t k = 0;
    while (k < chain.size() && chain[k].id != owner) ++k;
    if (k == chain.size()) continue;

    if (chain[k].kind == AstKind::Class) {
      // Directly in a class body: only a field initializer is a member.
      if (k < 2 || chain[k - 1].kind != AstKind::ClassBody) continue;
      const void* child = k >= 3 ? chain[k - 3].node : &super;
      const AstRef& element = chain[k - 2];
      const ast::Expression* value = nullptr;
      if (const ast::PropertyDefinition* property = element.as<ast::PropertyDefinition>()) {
        value = &property->value;
      } else if (const ast::AccessorProperty* accessor = element.as<ast::AccessorProperty>()) {
        value = &accessor->value;
      }
      if (value != nullptr && value->is_some() && value->address() == child) {
        member_only();
        return;
      }
      continue;
    }
    if (intersects(flags, ScopeFlags::StaticBlock)) {
      member_only();
      return;
    }
    if (!intersects(flags, ScopeFlags::Function) || intersects(flags, ScopeFlags::Arrow)) continue;

    const ast::Function* function = chain[k].as<ast::Function>();
    const AstRef* holder = k + 1 < chain.size() ? &chain[k + 1] : nullptr;
    if (function != nullptr && holder != nullptr) {
      if (const ast::MethodDefinition* method = holder->as<ast::MethodDefinition>();
          method != nullptr && method->value == function) {
        if (call == nullptr) return;
        if (method->kind != ast::MethodDefinitionKind::Constructor) {
          builder.report_error(super_call_outside_constructor(call->span));
          return;
        }
        const ast::Class* klass = k + 3 < chain.size() ? chain[k + 3].as<ast::Class>() : nullptr;
        if (klass != nullptr && !klass->super_class) {
          builder.report_error(super_without_extends(super.span, klass->span));
        }
        return;
      }
      if (const ast::ObjectProperty* property = holder->as<ast::ObjectProperty>();
          property != nullptr && property->value.address() == function &&
          (property->method || property->kind != ast::PropertyKind::Init)) {
        member_only();
        return;
      }
    }
    report_invalid();
    return;
  }
  report_invalid();
}

void check_duplicate_proto(SemanticBuilder& builder, const ast::ObjectExpression& object) {
  if (object.properties.len() < 2) return;
  std::optional<Span> previous;
  for (const ast::ObjectPropertyKind property : object.properties) {
    const ast::ObjectProperty* plain = property.as_object_property();
    if (plain == nullptr || plain->method || plain->kind != ast::PropertyKind::Init) continue;
    const auto name = ast::static_key_name(property);
    if (!name || name->first != "__proto__") continue;
    if (previous) builder.report_error(redeclaration("__proto__", *previous, name->second));
    previous = name->second;
  }
}

// --- Redeclarations that the binder's excludes let through

namespace {

constexpr SymbolFlags kVarOrFunction = SymbolFlags::FunctionScopedVariable | SymbolFlags::Function;

// The statement of `list` that starts at or before `at`, by binary search
// (statements are in source order).
const ast::Statement* statement_around(const ArenaVec<ast::Statement>& list, uint32_t at) {
  const ast::Statement* begin = list.data();
  const ast::Statement* end = begin + list.len();
  const ast::Statement* after = std::upper_bound(
      begin, end, at,
      [](uint32_t offset, const ast::Statement& s) { return offset < s.span().start; });
  return after == begin ? nullptr : after - 1;
}

// `list` itself declares the function whose name is at `name_span`.
bool declares_function_at(const ArenaVec<ast::Statement>& list, Span name_span) {
  const ast::Statement* statement = statement_around(list, name_span.start);
  if (statement == nullptr) return false;
  ast::Statement s = *statement;
  while (const ast::LabeledStatement* labeled = s.as_labeled_statement()) s = labeled->body;
  const ast::Function* function = s.as_function_declaration();
  return function != nullptr && function->id && function->id->span == name_span;
}

// A block between the current node and its var scope declares the function
// whose name is at `name_span`: the function is lexical there, and a `var`
// hoisted through that block clashes with it.
bool block_on_hoisting_path_declares(const SemanticBuilder& builder, Span name_span) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    switch (at->kind) {
      case AstKind::BlockStatement:
        if (declares_function_at(at->as<ast::BlockStatement>()->body, name_span)) return true;
        break;
      case AstKind::SwitchStatement: {
        const ArenaVec<ast::SwitchCase>& cases = at->as<ast::SwitchStatement>()->cases;
        const ast::SwitchCase* begin = cases.data();
        const ast::SwitchCase* end = begin + cases.len();
        const ast::SwitchCase* after = std::upper_bound(
            begin, end, name_span.start,
            [](uint32_t offset, const ast::SwitchCase& c) { return offset < c.span.start; });
        if (after != begin && declares_function_at((after - 1)->consequent, name_span)) return true;
        break;
      }
      case AstKind::Function:
      case AstKind::ArrowFunctionExpression:
      case AstKind::StaticBlock:
      case AstKind::Program:
      case AstKind::TSModuleDeclaration:
      case AstKind::TSNamespaceDeclaration:
      case AstKind::TSGlobalDeclaration:
        return false;
      default:
        break;
    }
  }
  return false;
}

// The nearest scope, from the current one outward, that `var` hoists to.
ScopeId var_scope(const SemanticBuilder& builder) {
  const Scoping& scoping = builder.scoping();
  ScopeId scope = builder.current_scope_id();
  while (!intersects(scoping.scope_flags(scope), ScopeFlags::Var)) {
    const ScopeId parent = scoping.scope_parent_id(scope);
    if (parent.is_none()) break;
    scope = parent;
  }
  return scope;
}

// The names bound in the root scope, in declaration order.
std::vector<SymbolId> root_symbols(const Scoping& scoping) {
  std::vector<SymbolId> symbols;
  for (const auto& [name, symbol] : scoping.get_bindings(Scoping::root_scope_id())) {
    symbols.push_back(symbol);
  }
  std::sort(symbols.begin(), symbols.end(),
            [](SymbolId a, SymbolId b) { return a.index() < b.index(); });
  return symbols;
}

bool is_javascript_module(const SemanticBuilder& builder) {
  return builder.source_type().is_javascript() && builder.source_type().is_module();
}

}  // namespace

void check_function_redeclarations_of(SemanticBuilder& builder, const ast::Function& function) {
  if (!function.id || function.id->symbol_id.is_none()) return;
  const ast::BindingIdentifier& id = *function.id;
  const std::span<const Redeclaration> records =
      builder.scoping().symbol_redeclarations(id.symbol_id);
  // This declaration is normally the last one recorded: search from the end.
  size_t index = records.size();
  while (index > 0 && records[index - 1].span != id.span) --index;
  if (index <= 1) return;
  --index;
  const Redeclaration& previous = records[index - 1];

  if (is_sloppy_if_body(builder)) return;
  // Reported by the binder already.
  if (intersects(previous.flags, SymbolFlags::BlockScopedVariable)) return;
  const ScopeFlags scope = builder.current_scope_flags();
  const bool var_like_scope =
      intersects(scope, ScopeFlags::Function | ScopeFlags::StaticBlock) ||
      (intersects(scope, ScopeFlags::Top) && !builder.source_type().is_module());
  if (intersects(previous.flags, kVarOrFunction) && var_like_scope) return;

  const std::string_view name = id.name.as_str();
  if (builder.is_strict_mode() || function.async || function.generator ||
      !intersects(previous.flags, SymbolFlags::Function)) {
    builder.report_error(redeclaration(name, previous.span, id.span));
    return;
  }
  // Sloppy blocks allow a plain function twice, but not after an async or
  // generator one.
  if (!intersects(builder.scoping().symbol_flags(id.symbol_id), SymbolFlags::AsyncOrGenerator)) {
    return;
  }
  for (size_t i = 0; i < index; ++i) {
    if (intersects(records[i].flags, SymbolFlags::AsyncOrGenerator)) {
      builder.report_error(redeclaration(name, records[i].span, id.span));
      return;
    }
  }
}

void check_class_redeclares_function(SemanticBuilder& builder, const ast::Class& klass) {
  if (klass.type != ast::ClassType::ClassDeclaration || !klass.id ||
      klass.id->symbol_id.is_none()) {
    return;
  }
  const std::span<const Redeclaration> records =
      builder.scoping().symbol_redeclarations(klass.id->symbol_id);
  if (records.size() < 2) return;
  const Redeclaration& previous = records[records.size() - 2];
  if (intersects(previous.flags, SymbolFlags::Function)) {
    builder.report_error(redeclaration(klass.id->name.as_str(), previous.span, klass.id->span));
  }
}

void check_var_redeclares_function(SemanticBuilder& builder,
                                   const ast::VariableDeclaration& declaration,
                                   const ast::VariableDeclarator& declarator) {
  if (declaration.kind != ast::VariableDeclarationKind::Var) return;
  const ScopeFlags scope = builder.current_scope_flags();
  // Functions at the top of a function body, a static block or a script are
  // var-like: a `var` may share their name.
  if (intersects(scope, ScopeFlags::Function | ScopeFlags::StaticBlock)) return;
  const bool module = builder.source_type().is_module();
  if (intersects(scope, ScopeFlags::Top) && !module) return;
  const bool hoists_to_module_top =
      module && intersects(builder.scoping().scope_flags(var_scope(builder)), ScopeFlags::Top);

  const Scoping& scoping = builder.scoping();
  ast::for_each_bound_identifier(declarator.id, [&](const ast::BindingIdentifier& ident) {
    if (ident.symbol_id.is_none()) return;
    const std::span<const Redeclaration> records = scoping.symbol_redeclarations(ident.symbol_id);
    if (records.size() < 2) return;
    const Redeclaration& previous = records[records.size() - 2];
    if (!intersects(previous.flags, SymbolFlags::Function)) return;
    // In a script or a function body only a function declared in a block
    // the `var` passes through is lexical; at the top of a module every
    // function is.
    if (!hoists_to_module_top && !block_on_hoisting_path_declares(builder, previous.span)) return;
    builder.report_error(redeclaration(ident.name.as_str(), previous.span, declarator.span));
  });
}

void check_signature_parameters(SemanticBuilder& builder, const ast::FormalParameters& params) {
  if (ast::parameters_count(params) < 2) return;
  absl::flat_hash_map<std::string_view, Span> seen;
  const auto bind = [&](const ast::BindingIdentifier& ident) {
    auto [it, inserted] = seen.try_emplace(ident.name.as_str(), ident.span);
    if (inserted) return;
    builder.report_error(redeclaration(ident.name.as_str(), it->second, ident.span));
    it->second = ident.span;
  };
  for (const ast::FormalParameter& param : params.items) {
    ast::for_each_bound_identifier(param.pattern, bind);
  }
  if (params.rest) ast::for_each_bound_identifier(params.rest->rest.argument, bind);
}

// --- The module's exports and imports

void check_undefined_exports(SemanticBuilder& builder, const ast::Program& program) {
  if (!is_javascript_module(builder)) return;
  const Scoping& scoping = builder.scoping();
  std::optional<std::vector<std::string_view>> candidates;
  size_t budget = kSuggestionBudget;
  for (const ast::Statement statement : program.body) {
    const ast::ExportSpecifiersDeclaration* exports = statement.as_export_specifiers_declaration();
    if (exports == nullptr) continue;
    for (const ast::ExportSpecifier& specifier : exports->specifiers) {
      const ast::IdentifierReference* local = specifier.local.as_identifier_reference();
      if (local == nullptr || local->reference_id.is_none()) continue;
      if (scoping.get_reference(local->reference_id).symbol_id.is_some()) continue;
      if (!candidates) {
        candidates.emplace();
        for (const SymbolId symbol : root_symbols(scoping)) {
          candidates->push_back(scoping.symbol_name(symbol).as_str());
        }
      }
      builder.report_error(undefined_export(
          local->name.as_str(), best_suggestion(local->name.as_str(), *candidates, &budget),
          local->span));
    }
  }
}

void check_import_redeclarations(SemanticBuilder& builder, const ast::Program&) {
  if (!is_javascript_module(builder)) return;
  const Scoping& scoping = builder.scoping();
  constexpr SymbolFlags kValueDeclaration = SymbolFlags::FunctionScopedVariable |
                                            SymbolFlags::BlockScopedVariable | SymbolFlags::Class |
                                            SymbolFlags::Function;
  for (const SymbolId symbol : root_symbols(scoping)) {
    const SymbolFlags flags = scoping.symbol_flags(symbol);
    if (!intersects(flags, SymbolFlags::Import) || !intersects(flags, kValueDeclaration)) continue;
    const std::span<const Redeclaration> records = scoping.symbol_redeclarations(symbol);
    if (records.size() < 2) continue;
    builder.report_error(redeclaration(scoping.symbol_name(symbol).as_str(), records.front().span,
                                       records.back().span));
  }
}

}  // namespace nuv::semantic
