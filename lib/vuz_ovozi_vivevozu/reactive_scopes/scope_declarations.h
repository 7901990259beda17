// The scope each declaration of a reactive scope was made in. The
// dependency pass records it beside each declaration; a record without it
// (or with a shorter list) falls back to the identifier's own scope.
#pragma once

#include <cstdint>

#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

inline ReactiveScopeId declaration_scope(const ReactiveScope& scope, uint32_t index,
                                         const HirTables& tables) {
  if (index < scope.declaration_scopes.len()) return scope.declaration_scopes[index];
  return tables.identifiers[scope.declarations[index]].scope.value_or(scope.id);
}

// Gives `declaration_scopes` one entry per declaration, so that both lists
// can be edited together.
inline void align_declaration_scopes(ReactiveScope& scope, const HirTables& tables,
                                     Allocator& allocator) {
  if (scope.declaration_scopes.len() == scope.declarations.len()) return;
  ArenaVec<ReactiveScopeId> aligned =
      ArenaVec<ReactiveScopeId>::with_capacity_in(scope.declarations.len(), allocator);
  for (uint32_t i = 0; i < scope.declarations.len(); ++i) {
    aligned.push(declaration_scope(scope, i, tables));
  }
  scope.declaration_scopes = aligned;
}

}  // namespace nuv::vavuv
