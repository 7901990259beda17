/*
 * Classifies a namespace by walking its statements recursively and stopping at the first one that
 * is more than a type. An export list cannot be judged by itself, so its names are searched in the
 * statement lists around it and the declarations found are classified in turn; for that search the
 * walk keeps a stack of the lists it is inside. States and name tables go into a cache owned by
 * the caller. A state is entered provisionally before its body is walked, so a declaration reached
 * again from inside itself finds an answer.
 */
#include "nuv_semantic/builder/module_instance_state.h"

#include <vector>

#include "nuv_ast/bound_names/bound_names.h"

namespace nuv::semantic {

namespace {

using ast::Statement;
using StatementList = ArenaVec<Statement>;

// Namespaces nested deeper than this (far beyond the parser's own nesting
// limit) are taken as values, which is what keeps their code.
constexpr uint32_t kMaxDepth = 256;

class StateComputer {
 public:
  StateComputer(std::span<const StatementList* const> enclosing, ModuleInstanceStates& cache)
      : lists_(enclosing.begin(), enclosing.end()), cache_(cache) {}

  uint8_t namespace_state(const ast::TSNamespaceDeclaration& declaration) {
    if (auto it = cache_.states.find(&declaration); it != cache_.states.end()) return it->second;
    // The limit's answer is not stored for this declaration, so a later call that reaches it at a
    // lower depth can still compute its state.
    if (depth_ >= kMaxDepth) return kInstantiated;
    // In `namespace N { export { N }; }` the export list leads back to N through `declared_state`;
    // the second visit reads this entry and N ends as non-instantiated. Without it the recursion
    // would run on to the depth limit.
    cache_.states[&declaration] = kNonInstantiated;  // while it is being computed
    ++depth_;
    // This value stands when the body is neither a block nor a nested namespace.
    uint8_t state = kInstantiated;
    if (const ast::TSModuleBlock* block = declaration.body.as_ts_module_block()) {
      state = list_state(block->body);
    } else if (const ast::TSNamespaceDeclaration* inner =
                   declaration.body.as_ts_namespace_declaration()) {
      // The dotted form `namespace A.B { }` has B as the body of A, so A simply takes B's state;
      // there is no statement list to push at this level.
      state = namespace_state(*inner);
    }
    --depth_;
    // The key is looked up afresh because the recursion may have added entries to the map in the
    // meantime.
    cache_.states[&declaration] = state;
    return state;
  }

 private:
  uint8_t module_state(const ast::TSModuleDeclaration& declaration) {
    // A bodiless module such as `declare module "m";` has no list to walk and counts as a value.
    if (declaration.body == nullptr) return kInstantiated;
    if (auto it = cache_.states.find(&declaration); it != cache_.states.end()) return it->second;
    if (depth_ >= kMaxDepth) return kInstantiated;
    cache_.states[&declaration] = kNonInstantiated;
    ++depth_;
    const uint8_t state = list_state(declaration.body->body);
    --depth_;
    cache_.states[&declaration] = state;
    return state;
  }

  // The first state of the list that is not non-instantiated.
  uint8_t list_state(const StatementList& list) {
    // While the list is on the stack, export lists inside it, at whatever depth, can find its
    // names. The pop below must match this push, or later lookups would search a list they are not
    // in.
    lists_.push_back(&list);
    uint8_t state = kNonInstantiated;
    for (const Statement statement : list) {
      state = statement_state(statement);
      if (state != kNonInstantiated) break;
    }
    lists_.pop_back();
    return state;
  }

  uint8_t statement_state(Statement statement) {
    using K = ast::StatementKind;
    switch (statement.kind()) {
      case K::TSInterfaceDeclaration:
      case K::TSTypeAliasDeclaration:
      // An import alias adds nothing by itself, whatever it points to; `declared_state` treats it
      // differently once an export list names it.
      case K::TSImportEqualsDeclaration:
        return kNonInstantiated;
      case K::TSEnumDeclaration:
        return statement.as_ts_enum_declaration()->const_ ? kConstEnumOnly : kInstantiated;
      case K::TSModuleDeclaration:
        return module_state(*statement.as_ts_module_declaration());
      case K::TSNamespaceDeclaration:
        return namespace_state(*statement.as_ts_namespace_declaration());
      case K::ExportDefaultDeclaration:
        return statement.as_export_default_declaration()->declaration.as_ts_interface_declaration()
                   ? kNonInstantiated
                   : kInstantiated;
      case K::ExportNamedDeclaration: {
        const ast::Declaration declaration = statement.as_export_named_declaration()->declaration;
        switch (declaration.kind()) {
          case ast::DeclarationKind::TSInterfaceDeclaration:
          case ast::DeclarationKind::TSTypeAliasDeclaration:
            return kNonInstantiated;
          case ast::DeclarationKind::TSNamespaceDeclaration:
            return namespace_state(*declaration.as_ts_namespace_declaration());
          case ast::DeclarationKind::TSModuleDeclaration:
            return module_state(*declaration.as_ts_module_declaration());
          // Exported variables, functions and classes end here, as does each other kind not listed
          // above.
          default:
            return kInstantiated;
        }
      }
      case K::ExportSpecifiersDeclaration:
        // The first specifier that is not a mere type decides. An empty `export {}` runs no
        // iteration and is non-instantiated, while a local name that is not an identifier
        // reference counts as a value.
        for (const ast::ExportSpecifier& specifier :
             statement.as_export_specifiers_declaration()->specifiers) {
          const ast::IdentifierReference* local = specifier.local.as_identifier_reference();
          const uint8_t state = local ? declared_state(local->name) : kInstantiated;
          if (state != kNonInstantiated) return state;
        }
        return kNonInstantiated;
      default:
        return kInstantiated;
    }
  }

  // The state of what `name` names, looked up in the lists being evaluated,
  // innermost first; a name declared nowhere is taken as a value.
  uint8_t declared_state(Ident name) {
    // The nearest list that declares the name settles the answer; outer declarations of the same
    // name are not consulted.
    for (size_t i = lists_.size(); i-- > 0;) {
      const StatementList& list = *lists_[i];
      const FastHashMap<Ident, uint32_t>& names = declared_names(list);
      auto found = names.find(name);
      if (found == names.end()) continue;
      Statement declaration = list[found->second];
      // `export` and `export default` stand for what they export.
      if (const ast::ExportNamedDeclaration* exported = declaration.as_export_named_declaration()) {
        // The declaration is rewrapped from its raw tag and address, which relies on both node
        // types using the same tags for the same declarations.
        declaration =
            Statement::from_raw_parts(exported->declaration.tag(), exported->declaration.address());
      } else if (const ast::ExportDefaultDeclaration* default_ =
                     declaration.as_export_default_declaration()) {
        declaration = exported_default(*default_);
      }
      // The alias target is not followed: after `import x = N.M`, `export { x }` counts as a value
      // even if M holds only types.
      if (declaration.as_ts_import_equals_declaration()) return kInstantiated;
      // Its own state is read among the lists that enclose it.
      std::vector<const StatementList*> saved = lists_;
      // With lists P, A, B on the stack and the name found in P, i is 0 and only P stays while the
      // declaration is classified. Its own export lists thus cannot pick up names from A or B. The
      // full stack is put back afterwards.
      lists_.resize(i + 1);
      const uint8_t state = statement_state(declaration);
      lists_ = std::move(saved);
      return state;
    }
    return kInstantiated;
  }

  // Gives an empty statement when an expression is exported, since that declares no name.
  static Statement exported_default(const ast::ExportDefaultDeclaration& declaration) {
    if (ast::Function* function = declaration.declaration.as_function_declaration()) {
      return Statement::from_function_declaration(function);
    }
    if (ast::Class* klass = declaration.declaration.as_class_declaration()) {
      return Statement::from_class_declaration(klass);
    }
    if (ast::TSInterfaceDeclaration* interface =
            declaration.declaration.as_ts_interface_declaration()) {
      return Statement::from_ts_interface_declaration(interface);
    }
    return Statement();
  }

  const FastHashMap<Ident, uint32_t>& declared_names(const StatementList& list) {
    // The key is the list's address, so the cache must not outlive the syntax tree. An entry that
    // already exists is complete, even if its table is empty.
    auto [it, inserted] = cache_.declared_names.try_emplace(&list);
    if (!inserted) return it->second;
    FastHashMap<Ident, uint32_t>& names = it->second;
    for (uint32_t i = 0; i < list.len(); ++i) {
      Statement statement = list[i];
      if (const ast::ExportNamedDeclaration* exported = statement.as_export_named_declaration()) {
        statement =
            Statement::from_raw_parts(exported->declaration.tag(), exported->declaration.address());
      } else if (const ast::ExportDefaultDeclaration* default_ =
                     statement.as_export_default_declaration()) {
        statement = exported_default(*default_);
      }
      const auto add = [&](const ast::BindingIdentifier& ident) {
        names.try_emplace(ident.name, i);
      };
      if (statement.is_none()) continue;
      using K = ast::StatementKind;
      switch (statement.kind()) {
        case K::VariableDeclaration:
          for (const ast::VariableDeclarator& declarator :
               statement.as_variable_declaration()->declarations) {
            // Patterns are taken apart: `const { a, b: [c] } = o` records a and c, not b.
            ast::for_each_bound_identifier(declarator.id, add);
          }
          break;
        case K::FunctionDeclaration:
          // `export default function () {}` has no name to record; the same goes for an anonymous
          // class below.
          if (const ast::Function* function = statement.as_function_declaration(); function->id) {
            add(*function->id);
          }
          break;
        case K::ClassDeclaration:
          if (const ast::Class* klass = statement.as_class_declaration(); klass->id) {
            add(*klass->id);
          }
          break;
        case K::TSInterfaceDeclaration:
          add(statement.as_ts_interface_declaration()->id);
          break;
        case K::TSTypeAliasDeclaration:
          add(statement.as_ts_type_alias_declaration()->id);
          break;
        case K::TSEnumDeclaration:
          add(statement.as_ts_enum_declaration()->id);
          break;
        case K::TSNamespaceDeclaration:
          add(statement.as_ts_namespace_declaration()->id);
          break;
        case K::TSImportEqualsDeclaration:
          add(statement.as_ts_import_equals_declaration()->id);
          break;
        // Names bound by ordinary imports are not recorded, so exporting one falls through to the
        // outer lists and, if none declares it, counts as a value.
        default:
          break;
      }
    }
    return names;
  }

  std::vector<const StatementList*> lists_;  // outermost first
  ModuleInstanceStates& cache_;
  // Counts the namespace and module bodies now being evaluated, including those entered through an
  // export list.
  uint32_t depth_ = 0;
};

}  // namespace

// The stack and depth start anew on each call; only `cache` carries results over. `enclosing`
// should not include the declaration's own body, which the walk pushes itself.
uint8_t module_instance_state(const ast::TSNamespaceDeclaration& declaration,
                              std::span<const StatementList* const> enclosing,
                              ModuleInstanceStates& cache) {
  return StateComputer(enclosing, cache).namespace_state(declaration);
}

}  // namespace nuv::semantic
