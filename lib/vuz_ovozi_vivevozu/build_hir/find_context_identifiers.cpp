/*
 * Walks a function's syntax once and turns what it meets into a table of references, a map of
 * binding spans and, on request, the set of context identifiers. The walker appends raw records to
 * two lists and, when given a search, also marks per-variable usage flags with the help of a scope
 * stack and a stack of nested functions. After the walk the lists become the result tables, and a
 * second pass over the finished reference table settles the variables whose flags are still
 * undecided. Separate helpers answer whether an expression refers to symbols bound in given
 * scopes, and how a binding scope lies relative to a function.
 */
#include "vuz_ovozi_vivevozu/build_hir/find_context_identifiers.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "vuz_ovozi_vivevozu/build_hir/hir_builder.h"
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
  // The parts are visited directly, not through the function node, so the compiled function is not
  // entered as a nested one and its scope has to be seeded by the ContextSearch constructor. If
  // both pointers were set, only the function would be walked; with neither, nothing is.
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
  // The callable runs exactly once on either path; only the stack it runs on differs.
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

// Flags for one symbol. They only go from false to true, so the order in which uses are met does
// not matter, and a symbol without an entry has had no use that counts so far.
struct ContextUsage {
  bool reassigned = false;
  bool reassigned_in_nested_function = false;
  bool referenced_in_nested_function = false;
};

// What the walk learns of the variables' uses across function boundaries,
// when it is asked to.
struct ContextSearch {
  ContextSearch(const semantic::Scoping& scoping_, const semantic::AstNodes& nodes_,
                SymbolFacts& facts_, ScopeId scope)
      : scoping(scoping_), nodes(nodes_), facts(facts_), scope_stack{scope} {}

  const semantic::Scoping& scoping;
  const semantic::AstNodes& nodes;
  // The same symbols come back at every reference: each is looked up once.
  SymbolFacts& facts;
  FastHashMap<SymbolId, ContextUsage> usage;
  // Starts with the compiled function's own scope and each push is matched by a pop, so back() is
  // valid throughout the walk.
  std::vector<ScopeId> scope_stack;
  // Scopes of the functions entered below the compiled one, innermost last. Empty while the walk
  // is in the compiled function's own code.
  std::vector<ScopeId> nested_function_stack;
};

// One walk over the function for both of the lowering's needs: every
// reference and binding it holds, and (with a `ContextSearch`) the uses that
// make context identifiers. The search sees nothing inside a class, as
// nothing written or read there counts; the references are collected there
// too.
class FunctionWalker : public SegmentedVisitor<FunctionWalker> {
 public:
  using Base = ast::GeneratedVisitor<FunctionWalker, false>;
  FunctionWalker(CollectedRecords& records, ContextSearch* search)
      : records_(records), search_(search) {}

  template <typename T>
  void enter_node(const T& node) {
    // Node types without a scope_id field compile to nothing here. The condition must stay
    // identical to the one in leave_node, or the stacks lose their pairing and later writes are
    // resolved from the wrong scope.
    if constexpr (requires { node.scope_id; }) {
      if (searching() && node.scope_id.is_some()) {
        search_->scope_stack.push_back(node.scope_id);
        // A block with a scope moves only the scope stack. Functions and arrows move both, since
        // only they form a boundary that a variable can be captured across.
        if constexpr (std::is_same_v<T, ast::Function> ||
                      std::is_same_v<T, ast::ArrowFunctionExpression>) {
          search_->nested_function_stack.push_back(node.scope_id);
        }
      }
    }
  }
  template <typename T>
  void leave_node(const T& node) {
    if constexpr (requires { node.scope_id; }) {
      if (searching() && node.scope_id.is_some()) {
        search_->scope_stack.pop_back();
        if constexpr (std::is_same_v<T, ast::Function> ||
                      std::is_same_v<T, ast::ArrowFunctionExpression>) {
          search_->nested_function_stack.pop_back();
        }
      }
    }
  }

  // The class's own node enters and leaves inside the count, so that the
  // search's stacks stay as they were.
  void visit_class(const ast::Class& node) {
    // A count and not a flag, because classes nest: leaving an inner class must not switch the
    // search back on while an outer one is still being walked.
    ++class_depth_;
    Base::visit_class(node);
    --class_depth_;
  }

  void visit_identifier_reference(const ast::IdentifierReference& node) {
    // A reference without an id has no key for the table, so no record is made of it.
    if (node.reference_id.is_some()) {
      records_.references.emplace_back(node.reference_id,
                                       ReferenceInfo{jsx_tag_span_, node.span, type_depth_ != 0});
    }
    if (searching()) {
      const SymbolId symbol = reference_symbol_id(search_->scoping, node.reference_id);
      // The read is flagged even when no write has been seen yet. Whether the symbol is also
      // reassigned is weighed only after the walk.
      if (symbol.is_some() && in_nested_function_below(symbol)) {
        search_->usage[symbol].referenced_in_nested_function = true;
      }
    }
  }
  void visit_binding_identifier(const ast::BindingIdentifier& node) {
    if (node.symbol_id.is_none()) return;
    // Names bound inside types, such as type parameters, get no span, as every type visit raises
    // the depth first.
    if (type_depth_ == 0) records_.bindings.emplace_back(node.symbol_id, node.span);
    // The cheap test first: finding the binding walks the declaration's
    // pattern.
    if (searching() && in_nested_function_below(node.symbol_id) &&
        search_->facts.binding_identifier(node.symbol_id) == &node) {
      search_->usage[node.symbol_id].referenced_in_nested_function = true;
    }
  }
  void visit_assignment_expression(const ast::AssignmentExpression& node) {
    // The writes are recorded before the walk goes into the operands, so in "a = b = 1" the write
    // to a is noted first, and b follows when the right side is visited.
    if (searching()) record_target_writes(node.left);
    Base::visit_assignment_expression(node);
  }
  void visit_update_expression(const ast::UpdateExpression& node) {
    if (searching()) record_expression_write(node.argument.to_expression());
    Base::visit_update_expression(node);
  }
  void visit_jsx_opening_element(const ast::JSXOpeningElement& node) {
    // The span is set only while the name is walked. In "<Foo bar={baz} />" the reference Foo
    // carries the element's span, while baz is met after the reset and carries none.
    jsx_tag_span_ = node.span;
    visit_jsx_element_name(node.name);
    jsx_tag_span_.reset();
    if (node.type_arguments != nullptr) visit_ts_type_parameter_instantiation(*node.type_arguments);
    for (const auto& item : node.attributes) visit_jsx_attribute_item(item);
  }
  void visit_ts_type(const ast::TSType& slot) {
    // Types nest, so this is a depth. For "let v: Array<T>" the annotation, the type, its
    // arguments and the inner type can each add one, and references count as outside types again
    // only when all of them have been left.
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
  bool searching() const { return search_ != nullptr && class_depth_ == 0; }

  bool in_nested_function_below(SymbolId symbol) const {
    // The emptiness test must come first, since back() on an empty vector is undefined. Looking at
    // the innermost function is enough: its scope chain passes through the functions around it, so
    // a variable of any of them is found too.
    return !search_->nested_function_stack.empty() &&
           is_inside_function_below(search_->scoping, search_->facts.binding_scope(symbol),
                                    search_->nested_function_stack.back());
  }

  void record_write(Ident name) {
    // The write is resolved by name from the scope the walk is in now, so this has to run while
    // that scope is on top of the stack. A name without a binding, such as an undeclared global,
    // leaves no entry.
    const SymbolId symbol = search_->scoping.find_binding(search_->scope_stack.back(), name);
    if (symbol.is_none()) return;
    // Creates the entry with all flags false when this is the first use seen of the symbol.
    ContextUsage& entry = search_->usage[symbol];
    entry.reassigned = true;
    if (in_nested_function_below(symbol)) entry.reassigned_in_nested_function = true;
  }

  // An identifier, a member, or an identifier or member inside parentheses
  // and TypeScript wrappers.
  void record_expression_write(ast::Expression expression) {
    // Each turn takes off one layer. For "(x as T)!" it goes from the non-null wrapper to the
    // parentheses, to the "as" expression, to the identifier x, and records the write there. A
    // member ends the loop without a record, because it changes a property and not the variable.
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
        // Anything that is neither a wrapper, an identifier nor a member cannot be written to, so
        // reaching this means the tree breaks an assumption of the walk.
        internal_error(kNonAssignableWrapper);
      }
    }
  }

  static ast::AssignmentTarget without_default(const ast::AssignmentTargetMaybeDefault& target) {
    if (const auto* with_default = target.as_assignment_target_with_default()) {
      return with_default->binding;
    }
    // Rebuilds the same node as the plain target type from its tag and address. This relies on
    // both types using equal tags for the alternatives they share.
    return ast::AssignmentTarget::from_raw_parts(target.tag(), target.address());
  }

  // Destructuring patterns are unfolded with an explicit list instead of recursion. For "[a, {b,
  // c: d}, ...e] = v" the list receives e, the object, then a. It gives back a, then the object,
  // which adds d and b, so the writes are recorded as a, b, d, e.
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
        // The index is tested before it is lowered, so an empty array ends at once and the
        // unsigned value is never used after wrapping.
        for (uint32_t i = array->elements.len(); i-- > 0;) {
          const auto& element = array->elements[i];
          // A hole, as in "[, a] = v", writes nothing.
          if (element.is_none()) continue;
          pending.push_back(without_default(element));
        }
      } else if (const auto* object = target.as_object_assignment_target()) {
        if (object->rest != nullptr) pending.push_back(object->rest->target);
        for (uint32_t i = object->properties.len(); i-- > 0;) {
          const auto& property = object->properties[i];
          // For "{a = 1}" only the binding a is a write; the default is left to the ordinary walk
          // of the assignment. The identifier is wrapped as a target so that the next round takes
          // it through the identifier branch.
          if (const auto* shorthand = property.as_assignment_target_property_identifier()) {
            // Recorded when taken, to keep the order.
            pending.push_back(ast::AssignmentTarget::from_raw_parts(
                0, const_cast<ast::IdentifierReference*>(&shorthand->binding)));
          } else if (const auto* keyed = property.as_assignment_target_property_property()) {
            // The key of "c: d" names a property, so only the value side is a target.
            pending.push_back(without_default(keyed->binding));
          }
        }
      } else if (target.as_static_member_expression() != nullptr ||
                 target.as_computed_member_expression() != nullptr ||
                 target.as_private_field_expression() != nullptr) {
        // A member writes no variable.
      } else if (const auto* as = target.as_ts_as_expression()) {
        // The wrapped part is an expression and no longer a target, so the remaining layers are
        // taken off by the expression version.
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

  CollectedRecords& records_;
  // Null when only references and bindings are wanted. Everything that touches it is guarded by
  // searching().
  ContextSearch* search_;
  uint32_t type_depth_ = 0;
  uint32_t class_depth_ = 0;
  std::optional<Span> jsx_tag_span_;
};

// Answers one yes-or-no question about an expression. Once found is set it stays set, and the
// identifiers still to come return at once, though the walk itself runs to its end. An instance is
// therefore good for one question.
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
    // An unresolved name belongs to no scope and cannot match.
    if (symbol.is_none() || !scopes_.contains(binding_scope_of_symbol(scoping_, symbol))) return;
    // Asked last, as it needs the declaration and matters only for symbols already in the scopes.
    // Returning without setting found lets a later reference in the same expression still decide
    // the answer.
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
  // The step to the parent comes before the test, so the node itself is not considered, even if it
  // is a function. Node 0 is the root, where the climb ends.
  while (at != NodeId::from_usize(0)) {
    at = nodes.parent_id(at);
    const semantic::AstNode& row = nodes.get_node(at);
    if (const auto* function = row.as<ast::Function>()) {
      // A function without a scope is passed over and the climb goes on to the next one.
      if (function->scope_id.is_some()) return function->scope_id;
    } else if (const auto* arrow = row.as<ast::ArrowFunctionExpression>()) {
      if (arrow->scope_id.is_some()) return arrow->scope_id;
    } else if (const auto* property = row.as<ast::ObjectProperty>()) {
      // Code in the method's body meets the function node first and returns above. This branch
      // serves what hangs on the property itself: in "{ [k]() {} }" the reference k counts as
      // inside the method's function.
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
  // Starts at the parent, so a function's own variables do not count as captured by it. With
  // scopes 1 (program), 2 (outer function) and 3 (arrow), asking for function 3 visits 2 and then
  // 1: a binding in 2 gives true, one in 3 gives false. The chain runs to the top, so bindings
  // outside the compiled function match as well.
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

namespace {

References walk_references(FunctionSyntax function, ContextSearch* search,
                           std::vector<ReferenceId> room) {
  Kept<CollectedRecords> kept;
  CollectedRecords& records = *kept;
  // The lists may still hold the records of an earlier function; clearing them drops the contents
  // but keeps the capacity.
  records.references.clear();
  records.bindings.clear();
  FunctionWalker walker(records, search);
  walk_function_parts(walker, function);
  // The first visit of a reference or binding keeps its record. The
  // tables are only looked up, and gone through where the order does not
  // matter, so their room does not change what the lowering makes.
  References result;
  // The count includes repeated ids, so it is an upper bound and the table does not need to grow
  // while it is filled.
  result.reference_table.reserve(uint32_t(records.references.size()));
  result.value_references = std::move(room);
  // Only the capacity of the passed list is wanted, so whatever it held is dropped.
  result.value_references.clear();
  result.value_references.reserve(records.references.size());
  for (const auto& [reference, info] : records.references) {
    const bool inserted = result.reference_table.try_insert(reference, info);
    // Tying the push to the insertion keeps the list free of duplicates and in step with the
    // table. An id first met in a type and again outside one stays marked as in a type and is left
    // out of the list.
    if (inserted && !info.in_type) result.value_references.push_back(reference);
  }
  result.binding_spans.reserve(records.bindings.size());
  for (const auto& [symbol, span] : records.bindings) result.binding_spans.try_emplace(symbol, span);
  return result;
}

// The symbols the search found to be context identifiers. A symbol
// reassigned anywhere and read inside a nested function counts too, whatever
// the order of the two: the function's own references are gone through
// once, not each such symbol's references in the whole file.
ContextIdentifiers context_identifiers_of(ContextSearch& search,
                                          const ReferenceTable& reference_table) {
  const semantic::Scoping& scoping = search.scoping;
  // The pass over all references is needed only if some symbol is reassigned without a nested read
  // on record. Otherwise the flags already decide everything.
  bool any_pending = false;
  for (const auto& usage : search.usage) {
    const ContextUsage& entry = usage.second;
    if (entry.reassigned && !entry.referenced_in_nested_function) any_pending = true;
  }
  if (any_pending) {
    for (const ReferenceId reference : reference_table.keys()) {
      const SymbolId symbol = reference_symbol_id(scoping, reference);
      if (symbol.is_none()) continue;
      auto it = search.usage.find(symbol);
      // No entry means that no write was recorded, so a read alone could not make the symbol a
      // context identifier.
      if (it == search.usage.end()) continue;
      auto& entry = it->second;
      if (!entry.reassigned || entry.referenced_in_nested_function) continue;
      // Here the function is found by climbing the syntax tree from the reference, not from the
      // walk's stacks. A read directly in the compiled function yields that function's own scope,
      // and its locals then fail the test below because the chain starts above it.
      const ScopeId enclosing =
          enclosing_function_scope(search.nodes, scoping.get_reference(reference).node_id);
      if (enclosing.is_none()) continue;
      if (is_inside_function_below(scoping, search.facts.binding_scope(symbol), enclosing)) {
        entry.referenced_in_nested_function = true;
      }
    }
  }
  ContextIdentifiers result;
  for (const auto& [symbol, entry] : search.usage) {
    // With "let x = 0; x = 1; () => x" the first condition holds, and with "let x; () => { x = 1;
    // }" the second does. A variable that is captured but not written after its declaration meets
    // neither.
    if ((entry.reassigned && entry.referenced_in_nested_function) ||
        entry.reassigned_in_nested_function) {
      result.insert(symbol);
    }
  }
  return result;
}

}  // namespace

References collect_references(FunctionSyntax function) {
  return walk_references(function, nullptr, {});
}

References collect_references(FunctionSyntax function, const semantic::Scoping& scoping,
                              const semantic::AstNodes& nodes, SymbolFacts& facts,
                              ContextIdentifiers& context, std::vector<ReferenceId> room) {
  // One of the two pointers must be set: without a function the arrow is read unchecked.
  const ScopeId scope =
      function.function != nullptr ? function.function->scope_id : function.arrow->scope_id;
  ContextSearch search(scoping, nodes, facts, scope);
  References references = walk_references(function, &search, std::move(room));
  // Has to follow the walk, as it needs both the flags and the finished table. The caller's set is
  // replaced, not added to.
  context = context_identifiers_of(search, references.reference_table);
  return references;
}

}  // namespace nuv::vavuv
