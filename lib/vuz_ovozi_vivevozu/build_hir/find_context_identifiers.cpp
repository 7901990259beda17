#include "vuz_ovozi_vivevozu/build_hir/find_context_identifiers.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "vuz_ovozi_vivevozu/scope/scope_info.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

using ast::AstKind;

constexpr std::string_view kNonAssignableWrapper =
    "internal error: entered unreachable code: TypeScript wrapper contains a non-assignable "
    "expression";

// The parameters, types and body of the function, without its own name.
template <typename Visitor>
void walk_function_parts(Visitor& visitor, FunctionSyntax function) {
  if (const ast::Function* f = function.function) {
    if (f->type_parameters != nullptr) visitor.visit_ts_type_parameter_declaration(*f->type_parameters);
    if (f->this_param != nullptr) visitor.visit_ts_this_parameter(*f->this_param);
    visitor.visit_formal_parameters(*f->params);
    if (f->return_type != nullptr) visitor.visit_ts_type_annotation(*f->return_type);
    if (f->body != nullptr) visitor.visit_function_body(*f->body);
  } else if (const ast::ArrowFunctionExpression* a = function.arrow) {
    if (a->type_parameters != nullptr) visitor.visit_ts_type_parameter_declaration(*a->type_parameters);
    visitor.visit_formal_parameters(*a->params);
    if (a->return_type != nullptr) visitor.visit_ts_type_annotation(*a->return_type);
    visitor.visit_arrow_function_body(a->body);
  }
}

// Deep syntax goes on on a fresh stack segment instead of overflowing.
template <typename Derived>
class SegmentedVisitor : public ast::GeneratedVisitor<Derived, false> {
 public:
  template <typename F>
  void nest(F&& fn) {
    if (nesting_.stack_low()) [[unlikely]] {
      nesting_.on_fresh_segment(fn);
    } else {
      fn();
    }
  }

 private:
  NestingBudget nesting_;
};

// The records in the order the walk meets them, kept by the thread for the
// next function: the tables are made from them at their final size at once,
// instead of growing record by record.
struct CollectedRecords {
  std::vector<std::pair<ReferenceId, ReferenceInfo>> references;
  std::vector<std::pair<SymbolId, Span>> bindings;
  size_t kept_size() const { return std::max(references.capacity(), bindings.capacity()); }
};

class ReferenceCollector : public SegmentedVisitor<ReferenceCollector> {
 public:
  using Base = ast::GeneratedVisitor<ReferenceCollector, false>;
  explicit ReferenceCollector(CollectedRecords& records) : records_(records) {}

  void visit_identifier_reference(const ast::IdentifierReference& node) {
    if (node.reference_id.is_some()) {
      records_.references.emplace_back(node.reference_id,
                                       ReferenceInfo{jsx_tag_span_, node.span, type_depth_ != 0});
    }
  }
  void visit_binding_identifier(const ast::BindingIdentifier& node) {
    if (type_depth_ == 0 && node.symbol_id.is_some()) {
      records_.bindings.emplace_back(node.symbol_id, node.span);
    }
  }
  void visit_jsx_opening_element(const ast::JSXOpeningElement& node) {
    jsx_tag_span_ = node.span;
    visit_jsx_element_name(node.name);
    jsx_tag_span_.reset();
    if (node.type_arguments != nullptr) visit_ts_type_parameter_instantiation(*node.type_arguments);
    for (const auto& item : node.attributes) visit_jsx_attribute_item(item);
  }
  void visit_ts_type(const ast::TSType& slot) {
    ++type_depth_;
    Base::visit_ts_type(slot);
    --type_depth_;
  }
  void visit_ts_type_annotation(const ast::TSTypeAnnotation& node) {
    ++type_depth_;
    Base::visit_ts_type_annotation(node);
    --type_depth_;
  }
  void visit_ts_type_parameter_declaration(const ast::TSTypeParameterDeclaration& node) {
    ++type_depth_;
    Base::visit_ts_type_parameter_declaration(node);
    --type_depth_;
  }
  void visit_ts_type_parameter_instantiation(const ast::TSTypeParameterInstantiation& node) {
    ++type_depth_;
    Base::visit_ts_type_parameter_instantiation(node);
    --type_depth_;
  }

 private:
  CollectedRecords& records_;
  uint32_t type_depth_ = 0;
  std::optional<Span> jsx_tag_span_;
};

struct ContextUsage {
  bool reassigned = false;
  bool reassigned_in_nested_function = false;
  bool referenced_in_nested_function = false;
};

class ContextFinder : public SegmentedVisitor<ContextFinder> {
 public:
  using Base = ast::GeneratedVisitor<ContextFinder, false>;

  ContextFinder(const semantic::Scoping& scoping, const semantic::AstNodes& nodes, ScopeId scope)
      : scoping_(scoping), nodes_(nodes), scope_stack_{scope} {}

  FastHashMap<SymbolId, ContextUsage> usage;

  template <typename T>
  void enter_node(const T& node) {
    if constexpr (requires { node.scope_id; }) {
      if (node.scope_id.is_some()) {
        scope_stack_.push_back(node.scope_id);
        if constexpr (std::is_same_v<T, ast::Function> ||
                      std::is_same_v<T, ast::ArrowFunctionExpression>) {
          nested_function_stack_.push_back(node.scope_id);
        }
      }
    }
  }
  template <typename T>
  void leave_node(const T& node) {
    if constexpr (requires { node.scope_id; }) {
      if (node.scope_id.is_some()) {
        scope_stack_.pop_back();
        if constexpr (std::is_same_v<T, ast::Function> ||
                      std::is_same_v<T, ast::ArrowFunctionExpression>) {
          nested_function_stack_.pop_back();
        }
      }
    }
  }

  // Nothing written or read inside a class counts.
  void visit_class(const ast::Class&) {}

  void visit_identifier_reference(const ast::IdentifierReference& node) {
    const SymbolId symbol = reference_symbol_id(scoping_, node.reference_id);
    if (symbol.is_some()) visit_reference(symbol);
  }
  void visit_binding_identifier(const ast::BindingIdentifier& node) {
    if (node.symbol_id.is_none()) return;
    // The cheap test first: finding the binding walks the declaration's
    // pattern.
    if (in_nested_function_below(node.symbol_id) &&
        symbol_binding_identifier(scoping_, nodes_, node.symbol_id) == &node) {
      usage[node.symbol_id].referenced_in_nested_function = true;
    }
  }
  void visit_assignment_expression(const ast::AssignmentExpression& node) {
    record_target_writes(node.left);
    Base::visit_assignment_expression(node);
  }
  void visit_update_expression(const ast::UpdateExpression& node) {
    record_expression_write(node.argument.to_expression());
    Base::visit_update_expression(node);
  }

 private:
  bool in_nested_function_below(SymbolId symbol) const {
    return !nested_function_stack_.empty() &&
           is_inside_function_below(scoping_, binding_scope_of_symbol(scoping_, symbol),
                                    nested_function_stack_.back());
  }

  void visit_reference(SymbolId symbol) {
    if (in_nested_function_below(symbol)) usage[symbol].referenced_in_nested_function = true;
  }

  void record_write(Ident name) {
    const SymbolId symbol = scoping_.find_binding(scope_stack_.back(), name);
    if (symbol.is_none()) return;
    ContextUsage& entry = usage[symbol];
    entry.reassigned = true;
    if (in_nested_function_below(symbol)) entry.reassigned_in_nested_function = true;
  }

  // An identifier, a member, or an identifier or member inside parentheses
  // and TypeScript wrappers.
  void record_expression_write(ast::Expression expression) {
    for (;;) {
      if (const auto* id = expression.as_identifier_reference()) return record_write(id->name);
      if (const auto* p = expression.as_parenthesized_expression()) {
        expression = p->expression;
      } else if (const auto* as = expression.as_ts_as_expression()) {
        expression = as->expression;
      } else if (const auto* satisfies = expression.as_ts_satisfies_expression()) {
        expression = satisfies->expression;
      } else if (const auto* assertion = expression.as_ts_type_assertion()) {
        expression = assertion->expression;
      } else if (const auto* non_null = expression.as_ts_non_null_expression()) {
        expression = non_null->expression;
      } else if (const auto* inst = expression.as_ts_instantiation_expression()) {
        expression = inst->expression;
      } else if (expression.as_static_member_expression() != nullptr ||
                 expression.as_computed_member_expression() != nullptr ||
                 expression.as_private_field_expression() != nullptr) {
        return;
      } else {
        internal_error(kNonAssignableWrapper);
      }
    }
  }

  static ast::AssignmentTarget without_default(const ast::AssignmentTargetMaybeDefault& target) {
    if (const auto* with_default = target.as_assignment_target_with_default()) {
      return with_default->binding;
    }
    return ast::AssignmentTarget::from_raw_parts(target.tag(), target.address());
  }

  void record_target_writes(const ast::AssignmentTarget& root) {
    std::vector<ast::AssignmentTarget> pending{root};
    while (!pending.empty()) {
      const ast::AssignmentTarget target = pending.back();
      pending.pop_back();
      if (target.is_none()) continue;
      if (const auto* id = target.as_assignment_target_identifier()) {
        record_write(id->name);
      } else if (const auto* array = target.as_array_assignment_target()) {
        // Pushed in reverse, so that they are taken in source order.
        if (array->rest != nullptr) pending.push_back(array->rest->target);
        for (uint32_t i = array->elements.len(); i-- > 0;) {
          const auto& element = array->elements[i];
          if (element.is_none()) continue;
          pending.push_back(without_default(element));
        }
      } else if (const auto* object = target.as_object_assignment_target()) {
        if (object->rest != nullptr) pending.push_back(object->rest->target);
        for (uint32_t i = object->properties.len(); i-- > 0;) {
          const auto& property = object->properties[i];
          if (const auto* shorthand = property.as_assignment_target_property_identifier()) {
            // Recorded when taken, to keep the order.
            pending.push_back(ast::AssignmentTarget::from_raw_parts(
                0, const_cast<ast::IdentifierReference*>(&shorthand->binding)));
          } else if (const auto* keyed = property.as_assignment_target_property_property()) {
            pending.push_back(without_default(keyed->binding));
          }
        }
      } else if (target.as_static_member_expression() != nullptr ||
                 target.as_computed_member_expression() != nullptr ||
                 target.as_private_field_expression() != nullptr) {
        // A member writes no variable.
      } else if (const auto* as = target.as_ts_as_expression()) {
        record_expression_write(as->expression);
      } else if (const auto* satisfies = target.as_ts_satisfies_expression()) {
        record_expression_write(satisfies->expression);
      } else if (const auto* non_null = target.as_ts_non_null_expression()) {
        record_expression_write(non_null->expression);
      } else if (const auto* assertion = target.as_ts_type_assertion()) {
        record_expression_write(assertion->expression);
      }
    }
  }

  const semantic::Scoping& scoping_;
  const semantic::AstNodes& nodes_;
  std::vector<ScopeId> scope_stack_;
  std::vector<ScopeId> nested_function_stack_;
};

class EnclosingReferenceFinder : public SegmentedVisitor<EnclosingReferenceFinder> {
 public:
  EnclosingReferenceFinder(const OrderedSet<ScopeId>& scopes, const semantic::Scoping& scoping)
      : scopes_(scopes), scoping_(scoping) {}
  bool found = false;

  EnclosingReferenceFinder(const OrderedSet<ScopeId>& scopes, const semantic::Scoping& scoping,
                           const semantic::AstNodes& nodes)
      : scopes_(scopes), scoping_(scoping), nodes_(&nodes) {}

  void visit_identifier_reference(const ast::IdentifierReference& node) {
    if (found) return;
    const SymbolId symbol = reference_symbol_id(scoping_, node.reference_id);
    if (symbol.is_none() || !scopes_.contains(binding_scope_of_symbol(scoping_, symbol))) return;
    if (nodes_ != nullptr &&
        symbol_declaration_kind(scoping_, *nodes_, symbol) == DeclarationKind::TSEnumDeclaration) {
      return;
    }
    found = true;
  }

 private:
  const OrderedSet<ScopeId>& scopes_;
  const semantic::Scoping& scoping_;
  // Set when references to enums are left out.
  const semantic::AstNodes* nodes_ = nullptr;
};

// The scope of the function-like node nearest above `node`: a function or
// arrow, or an object method or accessor standing for its function. None at
// the program.
ScopeId enclosing_function_scope(const semantic::AstNodes& nodes, NodeId node) {
  NodeId at = node;
  while (at != NodeId::from_usize(0)) {
    at = nodes.parent_id(at);
    const semantic::AstNode& row = nodes.get_node(at);
    if (const auto* function = row.as<ast::Function>()) {
      if (function->scope_id.is_some()) return function->scope_id;
    } else if (const auto* arrow = row.as<ast::ArrowFunctionExpression>()) {
      if (arrow->scope_id.is_some()) return arrow->scope_id;
    } else if (const auto* property = row.as<ast::ObjectProperty>()) {
      if (property->method || property->kind != ast::PropertyKind::Init) {
        if (const ast::Function* value = property->value.as_function_expression()) {
          return value->scope_id;
        }
      }
    }
  }
  return ScopeId::none();
}

}  // namespace

bool is_inside_function_below(const semantic::Scoping& scoping, ScopeId binding_scope,
                              ScopeId function_scope) {
  for (ScopeId at = scoping.scope_parent_id(function_scope); at.is_some();
       at = scoping.scope_parent_id(at)) {
    if (at == binding_scope) return true;
  }
  return false;
}

bool references_enclosing_scopes(const ast::Expression& expression,
                                 const OrderedSet<ScopeId>& scopes,
                                 const semantic::Scoping& scoping) {
  EnclosingReferenceFinder finder(scopes, scoping);
  finder.visit_expression(expression);
  return finder.found;
}

bool references_values_of_scopes(const ast::Expression& expression,
                                 const OrderedSet<ScopeId>& scopes,
                                 const semantic::Scoping& scoping,
                                 const semantic::AstNodes& nodes) {
  EnclosingReferenceFinder finder(scopes, scoping, nodes);
  finder.visit_expression(expression);
  return finder.found;
}

References collect_references(FunctionSyntax function) {
  Kept<CollectedRecords> kept;
  CollectedRecords& records = *kept;
  records.references.clear();
  records.bindings.clear();
  ReferenceCollector collector(records);
  walk_function_parts(collector, function);
  // The first visit of a reference or binding keeps its record. The
  // tables are only looked up, and gone through where the order does not
  // matter, so their room does not change what the lowering makes.
  References result;
  result.reference_table.reserve(records.references.size());
  for (const auto& [reference, info] : records.references) {
    result.reference_table.try_emplace(reference, info);
  }
  result.binding_spans.reserve(records.bindings.size());
  for (const auto& [symbol, span] : records.bindings) result.binding_spans.try_emplace(symbol, span);
  return result;
}

ContextIdentifiers find_context_identifiers(FunctionSyntax function,
                                            const semantic::Scoping& scoping,
                                            const semantic::AstNodes& nodes,
                                            const ReferenceTable& reference_table) {
  const ScopeId scope =
      function.function != nullptr ? function.function->scope_id : function.arrow->scope_id;
  ContextFinder finder(scoping, nodes, scope);
  walk_function_parts(finder, function);

  // A symbol reassigned anywhere and read inside a nested function counts
  // too, whatever the order of the two. The function's own references are
  // gone through once, not each such symbol's references in the whole file.
  bool any_pending = false;
  for (const auto& usage : finder.usage) {
    const ContextUsage& entry = usage.second;
    if (entry.reassigned && !entry.referenced_in_nested_function) any_pending = true;
  }
  if (any_pending) {
    for (const auto& row : reference_table) {
      const ReferenceId reference = row.first;
      const SymbolId symbol = reference_symbol_id(scoping, reference);
      if (symbol.is_none()) continue;
      auto it = finder.usage.find(symbol);
      if (it == finder.usage.end()) continue;
      auto& entry = it->second;
      if (!entry.reassigned || entry.referenced_in_nested_function) continue;
      const ScopeId enclosing =
          enclosing_function_scope(nodes, scoping.get_reference(reference).node_id);
      if (enclosing.is_none()) continue;
      if (is_inside_function_below(scoping, binding_scope_of_symbol(scoping, symbol),
                                   enclosing)) {
        entry.referenced_in_nested_function = true;
      }
    }
  }
  ContextIdentifiers result;
  for (const auto& [symbol, entry] : finder.usage) {
    if ((entry.reassigned && entry.referenced_in_nested_function) ||
        entry.reassigned_in_nested_function) {
      result.insert(symbol);
    }
  }
  return result;
}

}  // namespace nuv::vavuv
