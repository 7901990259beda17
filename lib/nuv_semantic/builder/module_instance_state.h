// Whether a TypeScript namespace is a value: its module instance state.
//
// A namespace that holds only types (interfaces, type aliases, imports of
// namespaces) leaves nothing at run time and shares its name freely; one
// that holds values is a value module; one that holds only const enums is in
// between. The binder asks once per namespace declaration; the answers are
// cached for the build.
#pragma once

#include <cstdint>
#include <span>

#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_str/ident/ident.h"

namespace nuv::semantic {

inline constexpr uint8_t kNonInstantiated = 0;
inline constexpr uint8_t kInstantiated = 1;
inline constexpr uint8_t kConstEnumOnly = 2;

// The binder's memory of one build.
struct ModuleInstanceStates {
  // Namespace or module declaration node to its state. A declaration whose
  // state is being computed reads as non-instantiated, which ends cycles
  // such as a namespace that re-exports itself.
  FastHashMap<const void*, uint8_t> states;
  // Statement list to the index of the first statement declaring each name,
  // built when an `export { … }` list first searches it.
  FastHashMap<const void*, FastHashMap<Ident, uint32_t>> declared_names;
};

// The state of `declaration`, whose enclosing statement lists (block
// statements, module blocks, the program) are `enclosing`, outermost first.
uint8_t module_instance_state(const ast::TSNamespaceDeclaration& declaration,
                              std::span<const ArenaVec<ast::Statement>* const> enclosing,
                              ModuleInstanceStates& cache);

}  // namespace nuv::semantic
