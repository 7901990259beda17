// The semantic builder: one walk over a parsed program that numbers its
// nodes, opens its scopes, binds its declarations, creates its references
// and records its classes, producing the `Semantic` of the program and its
// early-error diagnostics.
//
//   SemanticBuilderReturn result = SemanticBuilder::new_with_checks()
//                                      .with_node_tables(true)
//                                      .build(program);
//
// The builder is configured, then consumed by one `build`. The walk itself
// (walk/), which also calls the checks, sits above the builder and defines
// `build` and the counting entries; the services here are what the walk,
// the binder, the reference resolution and the checks call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "nuv_ast/generated/nodes.h"
#include "nuv_data_structures/stack/stack.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_semantic/builder/module_instance_state.h"
#include "nuv_semantic/class/class_table.h"
#include "nuv_semantic/node/nodes.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::semantic {

enum class WalkMode : uint8_t;
template <WalkMode kMode>
class Walk;

// Sizes of the tables a build fills.
struct Stats {
  uint32_t nodes = 0;
  uint32_t scopes = 0;
  uint32_t symbols = 0;
  uint32_t references = 0;

  friend bool operator==(const Stats&, const Stats&) = default;
};

// Adds the counts of one statement and everything below it.
void count_semantic_stats(ast::Statement statement, Stats& stats);
// The counts of a whole program: the Program node and the root scope, the
// hashbang, the directives, then each statement.
Stats count_program_stats(const ast::Program& program);

// What a build produces.
struct Semantic {
  std::string_view source_text;
  SourceType source_type;
  std::span<const ast::Comment> comments;
  AstNodes nodes;  // empty unless built with node tables
  Scoping scoping;
  ClassTable classes;  // empty unless the class table was built
  std::vector<NodeId> unused_labels;
  uint32_t node_count = 0;  // node ids issued, with or without node tables

  // The tables the transformer edits; the rest is dropped.
  Scoping into_scoping() && { return std::move(scoping); }
};

struct SemanticBuilderReturn {
  Semantic semantic;
  std::vector<NuvDiagnostic> errors;  // in the order found
};

class SemanticBuilder {
 public:
  static SemanticBuilder new_();
  static SemanticBuilder new_with_checks();

  // True: full node tables; false: only the stack of open nodes.
  SemanticBuilder with_node_tables(bool on) &&;

  // Growth allowance: the counted scopes, symbols and references are
  // multiplied by 1 + this before the tables are reserved.
  double excess_capacity = 0.0;
  // Record TypeScript enum bodies, const enums and member values.
  bool evaluate_enum_members = false;
  // Preset counts: the counting pre-pass is skipped and these are reserved
  // as they stand.
  std::optional<Stats> stats;
  // Build the class table even without checks (the checks force it on).
  bool build_class_table = false;

  SemanticBuilderReturn build(ast::Program& program) &&;

  SemanticBuilder(SemanticBuilder&&) noexcept;
  SemanticBuilder& operator=(SemanticBuilder&&) noexcept;
  ~SemanticBuilder();

  // --- Services for the walk, the binder, reference resolution and checks

  void report_error(NuvDiagnostic error) { errors_.push_back(std::move(error)); }

  // Numbers `node` (its id goes into its `node_id` cell) and makes it the
  // current node, a child of the one current before.
  template <typename T>
  void create_node(T& node) {
    create_node_raw(kAstKindOf<T>, &node, node.node_id);
  }
  void create_node_raw(AstKind kind, const void* node, NodeId& id_cell) {
    if (node_tables_) {
      create_node_in<true>(kind, node, id_cell);
    } else {
      create_node_in<false>(kind, node, id_cell);
    }
  }
  // Numbers a node without children as `create_node` then `leave_node`
  // would, without making it current: the current node stays its parent.
  template <typename T>
  void create_leaf_node(T& node) {
    if (node_tables_) {
      create_leaf_node_in<true>(kAstKindOf<T>, &node, node.node_id);
    } else {
      create_leaf_node_in<false>(kAstKindOf<T>, &node, node.node_id);
    }
  }
  // The parent of the current node becomes current.
  void leave_node() {
    if (node_tables_) {
      leave_node_in<true>();
    } else {
      leave_node_in<false>();
    }
  }
  // The same three for a caller that knows how the nodes are kept
  // (`kTables` must equal the builder's `node_tables_`): the walk has one
  // instance per way, so no node pays for the choice. Inlined at every node
  // of the walk.
  template <bool kTables>
  [[gnu::always_inline]] void create_node_in(AstKind kind, const void* node, NodeId& id_cell) {
    if (next_node_id_ == 0xFFFFFFFFu) [[unlikely]]
      index_detail::index_overflow();
    const NodeId id = NodeId::from_raw(~next_node_id_);
    ++next_node_id_;
    id_cell = id;
    const NodeId parent = current_node_id_;
    current_node_id_ = id;
    if constexpr (kTables) {
      nodes_.push(AstNode{node, current_scope_id_, kind}, parent);
    } else {
      ancestry_.push(AstRef{node, id, kind});
    }
  }
  template <bool kTables>
  [[gnu::always_inline]] void create_leaf_node_in(AstKind kind, const void* node,
                                                  NodeId& id_cell) {
    if (next_node_id_ == 0xFFFFFFFFu) [[unlikely]]
      index_detail::index_overflow();
    id_cell = NodeId::from_raw(~next_node_id_);
    ++next_node_id_;
    if constexpr (kTables) nodes_.push(AstNode{node, current_scope_id_, kind}, current_node_id_);
  }
  template <bool kTables>
  [[gnu::always_inline]] void leave_node_in() {
    if constexpr (kTables) {
      current_node_id_ = nodes_.parent_id(current_node_id_);
    } else {
      (void)ancestry_.pop();
      const AstRef* top = ancestry_.last();
      current_node_id_ = top ? top->id : NodeId::from_usize(0);
    }
  }
  // The current node's parent (the Program for the Program itself).
  AstRef parent_kind() const;
  // The current node.
  AstRef current_node() const;
  // Starting at `node` (which must be open, or in the node tables), the node
  // and its ancestors up to the Program.
  class Ancestors;
  Ancestors ancestors_from(NodeId node) const;
  // The current node's ancestors, parent first.
  Ancestors ancestors() const;
  // Whether any ancestor of the current node is a class.
  bool has_class_ancestor() const;
  // The kind of the nearest ancestor that is not a module declaration; none
  // for the Program itself.
  std::optional<AstKind> nearest_non_module_ancestor_kind() const;

  // Opens a child scope of the current one (inheriting its strict mode) for
  // the current node; its id goes into `scope_cell`.
  void enter_scope(ScopeFlags flags, ScopeId& scope_cell);
  // The parent scope becomes current, carrying a direct `eval` mark outward.
  void leave_scope();

  // The symbol `name` already has in `scope` (its own bindings, then the
  // names hoisted through it); reports a redeclaration when it conflicts
  // with `excludes`. None when there is none, or when it is a function
  // expression's own name.
  SymbolId check_redeclaration(ScopeId scope, Span span, Ident name, SymbolFlags excludes);
  // Declares `name` in `scope`: a new symbol, or the existing one with this
  // declaration recorded. The caller writes the id into the identifier.
  SymbolId declare_symbol(Span span, Ident name, SymbolFlags includes, SymbolFlags excludes,
                          ScopeId scope);

  // --- State

  const Scoping& scoping() const { return scoping_; }
  Scoping& scoping_mut() { return scoping_; }
  const AstNodes& nodes() const { return nodes_; }
  bool has_node_tables() const { return node_tables_; }
  const ClassTableBuilder& class_table_builder() const { return class_table_builder_; }
  std::span<const NuvDiagnostic> errors() const { return errors_; }
  std::string_view source_text() const { return source_text_; }
  const SourceType& source_type() const { return source_type_; }
  bool check_early_errors() const { return check_early_errors_; }
  NodeId current_node_id() const { return current_node_id_; }
  ScopeId current_scope_id() const { return current_scope_id_; }
  ScopeFlags current_scope_flags() const { return scoping_.scope_flags(current_scope_id_); }
  bool is_strict_mode() const { return intersects(current_scope_flags(), ScopeFlags::StrictMode); }
  uint32_t ambient_depth() const { return ambient_depth_; }

  // Names hoisted out of block scopes: (scope the name passed through, name).
  struct HoistedName {
    ScopeId scope;
    Ident name;
    friend bool operator==(const HoistedName&, const HoistedName&) = default;
  };
  struct HoistedNameHash {
    size_t operator()(const HoistedName& key) const {
      return size_t(fast_mix(uint64_t(key.scope.raw()) ^ key.name.map_hash()));
    }
  };
  // A reference waiting to be resolved, looked up from `scope` outward.
  struct UnresolvedReference {
    Ident name;
    ReferenceId reference;
    ScopeId scope;
  };
  struct Label {
    Ident name;
    NodeId statement;
    bool used = false;
  };

  // --- The binder: one operation per kind of declaration, called by the walk
  // at the declaration, before the declaration's names are walked
  // (builder/binder.cpp).

  void bind_variable_declarator(const ast::VariableDeclaration& declaration,
                                ast::VariableDeclarator& declarator);
  // Declarations (FunctionDeclaration, TSDeclareFunction) before the
  // function scope is entered, expressions (FunctionExpression,
  // TSEmptyBodyFunctionExpression) right after.
  void bind_function(ast::Function& function);
  void bind_formal_parameter(const ast::FormalParameters& params, ast::FormalParameter& param);
  void bind_rest_parameter(const ast::FormalParameters& params, ast::FormalParameterRest& rest);
  void bind_catch_parameter(ast::CatchParameter& param);
  void bind_import_specifier(const ast::ImportDeclaration& declaration,
                             ast::ImportDeclarationSpecifier specifier);
  void bind_import_equals(ast::TSImportEqualsDeclaration& declaration);
  // Declarations before the class scope is entered, expressions inside it.
  void bind_class(ast::Class& klass);
  void bind_type_alias(ast::TSTypeAliasDeclaration& declaration);
  void bind_interface(ast::TSInterfaceDeclaration& declaration);
  void bind_enum(ast::TSEnumDeclaration& declaration);
  void bind_enum_member(ast::TSEnumMember& member);
  void bind_namespace(ast::TSNamespaceDeclaration& declaration);
  // `in_infer`: the parameter of an `infer` type, bound in the nearest
  // conditional-type scope.
  void bind_type_parameter(ast::TSTypeParameter& param, bool in_infer);
  void bind_mapped_type_parameter(ast::TSMappedType& mapped);

  // --- References and labels (builder/references.cpp)

  // Records the reference of a numbered identifier with its flags. Inlined
  // at the walk's identifier references.
  [[gnu::always_inline]] void create_reference(ast::IdentifierReference& ident,
                                               ReferenceFlags flags) {
    const ReferenceId reference = scoping_.create_reference(
        Reference{ident.node_id, current_scope_id_, SymbolId(), flags});
    unresolved_references_.push_back(
        UnresolvedReference{ident.name, reference, current_scope_id_});
    ident.reference_id = reference;
  }
  // The position in the unresolved-reference list that a parameter list's
  // early resolution starts from.
  uint32_t resolution_mark() const { return uint32_t(unresolved_references_.size()); }
  // Resolves what was referenced since `mark` against the current (function,
  // arrow or catch) scope; what stays unresolved is looked up from its
  // parent later.
  void resolve_references_since(uint32_t mark);
  // Resolves everything still unresolved; runs after the program's body.
  void resolve_all_references();
  void push_label(const ast::LabeledStatement& statement);
  void pop_label();
  // A `break` or `continue` names the label.
  void use_label(const ast::LabelIdentifier& label);

  // --- TypeScript enums (builder/enum_members.cpp)

  // Records the enum's body scope and evaluates its members' values.
  void evaluate_enum(const ast::TSEnumDeclaration& declaration);

 private:
  template <WalkMode kMode>
  friend class Walk;
  friend class BuilderTestAccess;

  SemanticBuilder();
  void visit_program(ast::Program& program);

  // Binder internals (builder/binder.cpp).
  // `declare_symbol` for the identifier, whose symbol cell gets the id.
  SymbolId declare_binding(ast::BindingIdentifier& ident, SymbolFlags includes,
                           SymbolFlags excludes, ScopeId scope);
  // A `var` name, declared in the nearest var scope through the blocks
  // between.
  void hoist_var(ast::BindingIdentifier& ident, SymbolFlags includes);
  // A sloppy-mode function declared in a block, also bound in the var scope.
  void hoist_block_function(const ast::Function& function, SymbolId symbol);
  // A lexical declaration of the name in `scope` takes precedence over a
  // block function hoisted there: the function goes back to its block.
  void unhoist_block_function(ScopeId scope, Ident name);
  // The name of an enum member, as the binder binds it; none for a template
  // name that cannot be a static name.
  static std::optional<Ident> enum_member_name(const ast::TSEnumMember& member);
  SymbolFlags parameter_excludes(const ast::FormalParameters& params) const;
  uint8_t namespace_instance_state(const ast::TSNamespaceDeclaration& declaration);

  // Reference resolution (builder/references.cpp): whether `scope` binds the
  // entry's name to a symbol that answers its use; resolves it if so.
  bool resolve_in(ScopeId scope, const UnresolvedReference& entry);
  // Whether the symbol answers the reference's use; resolves it if so.
  bool resolve_to(SymbolId symbol, ReferenceId reference);
  // The catch clause's bindings move to the scope of its body block.
  void take_over_catch_bindings(ScopeId catch_scope, ScopeId block_scope);

  // Options.
  bool check_early_errors_ = false;
  bool node_tables_ = false;

  std::string_view source_text_;
  SourceType source_type_;
  NodeId current_node_id_ = NodeId::from_usize(0);
  uint32_t next_node_id_ = 0;
  ScopeId current_scope_id_ = Scoping::root_scope_id();
  uint32_t ambient_depth_ = 0;
  ReferenceFlags pending_reference_flags_ = ReferenceFlags::None;

  AstNodes nodes_;
  Stack<AstRef> ancestry_;
  Scoping scoping_;
  ClassTableBuilder class_table_builder_;
  std::vector<NodeId> unused_labels_;
  std::vector<NuvDiagnostic> errors_;

  std::vector<UnresolvedReference> unresolved_references_;
  std::vector<Label> label_stack_;
  absl::flat_hash_map<HoistedName, SymbolId, HoistedNameHash> hoisted_names_;
  // Block functions hoisted to a var scope that no declaration there has
  // joined yet, with the block each came from (binder).
  FastHashMap<SymbolId, ScopeId> hoisted_block_functions_;
  // Namespace declaration node to its instance state (binder).
  ModuleInstanceStates module_instance_states_;
  // String bytes the enum member values of this build have computed.
  uint64_t enum_string_bytes_ = 0;
};

// The nodes from a starting node up to the Program: through the parent
// column with node tables, down the stack of open nodes without.
class SemanticBuilder::Ancestors {
 public:
  // The next node, or none after the Program.
  std::optional<AstRef> next();

 private:
  friend class SemanticBuilder;
  const SemanticBuilder* builder_ = nullptr;
  NodeId next_id_;         // node tables
  size_t next_index_ = 0;  // stack: index + 1 of the next entry, 0 at the end
  bool done_ = false;
};

}  // namespace nuv::semantic
