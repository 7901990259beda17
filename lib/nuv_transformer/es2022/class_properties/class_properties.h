// Lowering of class fields, private storage and (when asked) static blocks:
// instance fields move into the constructor, static ones and static blocks
// run after the class, private names get WeakMap / WeakSet storage or loose
// keys, and the class is surrounded by the statements or sequence items that
// set all of it up.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_data_structures/stack/non_empty_stack.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

// The bindings by which generated code names a class.
struct ClassBindings {
  std::optional<BoundIdentifier> name;
  std::optional<BoundIdentifier> temp;
  std::optional<BoundIdentifier> brand;
  ScopeId outer_hoist_scope_id;
  bool static_access_via_temp = false;
  bool temp_declared = false;

  // The binding static code names the class by (and so does code where
  // the class name is shadowed), creating the temp on first need.
  BoundIdentifier class_reference_binding(TraverseCtx& ctx);
};

struct PrivateNameEntry {
  std::optional<BoundIdentifier> second_binding;
  BoundIdentifier binding;
  std::optional<ast::MethodDefinitionKind> method_kind;
  bool is_static = false;
};

// Private names in declaration order, found by name.
class PrivateNames {
 public:
  PrivateNameEntry* find(Ident name);
  // Inserts, or replaces the entry of the same name in its place.
  void insert(Ident name, PrivateNameEntry entry);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<std::pair<Ident, PrivateNameEntry>>& entries() { return entries_; }

 private:
  std::vector<std::pair<Ident, PrivateNameEntry>> entries_;
  FastHashMap<Ident, size_t> index_;
};

struct ClassDetails {
  std::optional<PrivateNames> private_names;
  ClassBindings bindings;
  bool is_declaration = false;
  bool private_methods_as_vars = false;
  bool needs_lowering = false;
  // Static blocks go too, though kept otherwise: they must run in order
  // with static fields that move out of the class.
  bool lower_static_blocks = false;

  void redirect_class_name_reference(ast::IdentifierReference& reference, TraverseCtx& ctx);
};

struct ResolvedPrivateName {
  BoundIdentifier binding;
  ClassBindings* class_bindings = nullptr;
  bool is_static = false;
  bool is_method = false;
  bool is_accessor = false;
  bool is_declaration = false;
};

struct ResolvedPrivateNamePair {
  std::optional<BoundIdentifier> get_binding;
  std::optional<BoundIdentifier> set_binding;
  ClassBindings* class_bindings = nullptr;
  bool is_static = false;
  bool is_method = false;
  bool is_accessor = false;
  bool is_declaration = false;
};

class ClassProperties {
 public:
  // `loose` sets both loose modes.
  ClassProperties(bool loose, bool lower_static_blocks, bool drop_uninitialized_fields);

  // --- Hooks.
  void enter_class_body(ast::Class& klass, TraverseCtx& ctx);
  void exit_class_declaration(ast::Class& klass, TraverseCtx& ctx);
  void exit_class_expression(ast::Expression& expression, TraverseCtx& ctx);
  void enter_static_block(TraverseCtx& ctx);
  void exit_static_block(TraverseCtx& ctx);
  // Private member uses, on every expression the walk enters while some
  // class in scope declares a private name.
  void transform_expression(ast::Expression& expression, TraverseCtx& ctx);
  // A private member as an assignment target becomes the member that
  // writes it.
  void transform_assignment_target(ast::AssignmentTarget& target, TraverseCtx& ctx);
  uint64_t private_name_count() const { return private_name_count_; }
  // The transformer's walk over generated code that lands where the walk has
  // already passed (the `_super` function of a constructor with `super()` in
  // its parameters).
  void set_expression_walker(std::function<void(ast::Expression&, TraverseCtx&)> walker) {
    walk_expression_ = std::move(walker);
  }

  // --- Lookups, innermost class first.
  std::optional<ResolvedPrivateName> lookup_private_name(Ident name);
  std::optional<ResolvedPrivateName> lookup_private_name_for_set(Ident name);
  ResolvedPrivateNamePair lookup_private_name_get_set(Ident name);

  // The entry declaring `name` and its class, innermost class first; a name
  // no class declares is an internal error.
  std::pair<PrivateNameEntry*, ClassDetails*> find_private_name(Ident name);

  ClassDetails& current_class() { return details_[class_stack_.last()]; }

  // --- Private member uses. Each takes the object out of the private field
  // expression it is given.
  // The read form, or with `for_write` a member expression that writes.
  ast::Expression transform_private_field_read(ast::PrivateFieldExpression& field, bool for_write,
                                               TraverseCtx& ctx);
  void transform_private_in(ast::Expression& expression, TraverseCtx& ctx);
  void transform_private_assignment(ast::Expression& expression, TraverseCtx& ctx);
  void transform_private_update(ast::Expression& expression, TraverseCtx& ctx);
  // The read of an update or compound assignment. `klass` is the brand or
  // the class for methods and accessors, none for instance fields; a plain
  // method reads as its brand-checked function.
  ast::Expression build_private_get(Ident name, const std::optional<BoundIdentifier>& klass,
                                    const std::optional<BoundIdentifier>& get_binding,
                                    ast::Expression object, bool plain_method, TraverseCtx& ctx);
  ast::Expression build_private_set(Ident name, const std::optional<BoundIdentifier>& klass,
                                    const std::optional<BoundIdentifier>& set_binding,
                                    ast::Expression object, ast::Expression value, Span span,
                                    TraverseCtx& ctx);
  // The function a private member call calls, and its `this`.
  std::pair<ast::Expression, ast::Expression> split_private_callee(
      ast::PrivateFieldExpression& field, TraverseCtx& ctx);
  void lower_private_call(ast::CallExpression& call, TraverseCtx& ctx);
  // `<callee>.bind(<this>)`
  ast::Expression build_bound_private_callee(ast::PrivateFieldExpression& field,
                                             TraverseCtx& ctx);
  void lower_private_tag(ast::TaggedTemplateExpression& tagged, TraverseCtx& ctx);

  // --- Private members in optional chains. A test is none when nothing
  // needs one.
  // The null test and the plain expression of a chain that holds a private
  // member on its spine (the chain is then taken out), or none.
  std::optional<std::pair<ast::Expression, ast::Expression>> lower_private_chain(
      ast::Expression& chain, TraverseCtx& ctx);
  ast::Expression lower_chain_link(ast::Expression& slot, TraverseCtx& ctx);
  ast::Expression detach_optional_link(ast::Expression& slot, TraverseCtx& ctx);
  ast::Expression lower_chain_call(ast::CallExpression& call, TraverseCtx& ctx);
  // Tests the value in `slot` against null and undefined, leaving a copy in
  // the slot that reads it again without evaluating it twice.
  ast::Expression build_nullish_test(ast::Expression& slot, TraverseCtx& ctx);

  // --- Fields.
  ast::Expression build_define_property_call(ast::PropertyDefinition& field, ast::Expression value,
                                             ast::Expression object, bool is_static,
                                             TraverseCtx& ctx);
  ast::Expression build_field_assignment(ast::PropertyDefinition& field, ast::Expression value,
                                         ast::Expression object, bool is_static,
                                         TraverseCtx& ctx);
  ast::Expression build_loose_private_field_definition(ClassDetails& details,
                                                       ast::PropertyDefinition& field, Ident name,
                                                       ast::Expression value,
                                                       ast::Expression object, Span span,
                                                       TraverseCtx& ctx);
  // The field's value named by the field's key where it is an anonymous
  // function or class, which the code that creates the field would leave
  // unnamed; `key` is the key expression that code uses, none for a name.
  ast::Expression name_field_value(ast::PropertyDefinition& field, ast::Expression key,
                                   ast::Expression value, TraverseCtx& ctx);
  ast::Expression computed_key_to_temp(ast::PropertyKey& key, bool is_static, TraverseCtx& ctx);
  void extract_computed_key_side_effects(ast::PropertyDefinition& field, TraverseCtx& ctx);

  // --- Class body on exit.
  void lower_class_body_on_exit(ast::Class& klass, TraverseCtx& ctx);
  // Whether the member stays in the class.
  bool convert_class_element_on_exit(ast::ClassElement& element, TraverseCtx& ctx);

  // --- Constructors.
  void insert_instance_initializers(ast::Class& klass, ast::Function* constructor,
                                    std::vector<ast::Expression> initializers, TraverseCtx& ctx);
  void create_constructor(ast::Class& klass, std::vector<ast::Expression>& initializers,
                          TraverseCtx& ctx);
  void insert_super_arrow_function(ast::Function& constructor,
                                   std::vector<ast::Expression>& initializers,
                                   const BoundIdentifier& super_binding, ScopeId arrow_scope,
                                   TraverseCtx& ctx);
  void create_outer_super_function(std::vector<ast::Expression>& initializers,
                                   const BoundIdentifier& super_binding, ScopeId function_scope,
                                   TraverseCtx& ctx);
  void reparent_instance_initializers(const std::vector<ast::Expression>& initializers,
                                      ScopeId target, std::optional<ScopeId> clash_scope,
                                      TraverseCtx& ctx);
  void rename_clashing_constructor_symbols(ast::Function& constructor, TraverseCtx& ctx);
  // A base constructor whose parameters run code: the initialisers, then
  // the parameters and body as an arrow called with the arguments.
  void run_parameters_after_initializers(ast::Class& klass, ast::Function& constructor,
                                         std::vector<ast::Expression>& initializers,
                                         TraverseCtx& ctx);

 private:
  ast::Expression build_instance_field_initializer(ast::PropertyDefinition& field,
                                                   TraverseCtx& ctx);
  void convert_static_field(ast::PropertyDefinition& field, TraverseCtx& ctx);
  void convert_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void emit_post_class_item(ast::Expression expression, TraverseCtx& ctx);
  ast::Expression static_object(TraverseCtx& ctx);
  void pop_class();

 public:
  std::vector<ast::Expression> pre_class_exprs;
  std::vector<ast::Expression> post_class_exprs;
  std::vector<ast::Statement> post_class_stmts;
  // Filled and emptied within one class; insertion order kept so that the
  // renaming never depends on a hash.
  std::vector<std::pair<SymbolId, Ident>> clashing_constructor_symbols;

  bool assign_public_fields = false;
  bool loose_private_fields = false;
  bool lower_static_blocks = false;
  bool drop_uninitialized_fields = false;
  // Arrow functions are lowered too: a static block made into a call after
  // the walk must not leave an arrow behind, nor moved code an arrow kept
  // for a `super` that is rewritten.
  bool arrows_lowered = false;
  // Set when `??` is lowered too: a `??=` on a `super` member becomes a `??`
  // that the walk, already past it, would not lower.
  std::function<void(ast::Expression&, TraverseCtx&)> lower_nullish;

 private:
  // Indices into `details_`, whose first entry is the placeholder that is
  // never popped; the records themselves live in `details_`, innermost last.
  NonEmptyStack<uint32_t> class_stack_;
  std::vector<ast::Statement> private_method_functions_;
  std::function<void(ast::Expression&, TraverseCtx&)> walk_expression_;
  std::vector<ClassDetails> details_;
  uint64_t private_name_count_ = 0;
  // Chain lowering recurses along a chain's links.
  NestingBudget* chain_budget_ = nullptr;
};

// `_classPrivateFieldLooseKey("name")`, marked pure.
ast::Expression build_loose_private_key_call(Ident name, TraverseCtx& ctx);
// A key whose evaluation has no side effect: a literal, a template without
// expressions, or a reference to a binding never written.
bool key_is_side_effect_free(const ast::Expression& key, const TraverseCtx& ctx);

}  // namespace nuv::transformer
