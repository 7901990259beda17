// What the tests that build reactive trees by hand share: the arena and
// environment the tree lives in, fresh places and statement lists. Each
// test adds the statements and terminals it needs on top.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv::hir_testing {

struct ReactiveTreeBase {
  Allocator allocator;
  Environment env = Environment::new_(&allocator, {});
  uint32_t next_id = 1;

  Place temp() { return Place{env.tables.new_identifier(), Effect::Read, false, std::nullopt}; }
  Place named(std::string_view name) {
    Place p = temp();
    ident(p).name = IdentifierName{IdentifierNameKind::Named, allocator.alloc_str(name)};
    return p;
  }
  Identifier& ident(const Place& p) { return env.tables.identifiers[p.identifier]; }
  ReactiveBlock block(std::initializer_list<ReactiveStatement> statements) {
    ReactiveBlock b(allocator);
    for (const ReactiveStatement& s : statements) b.push(s);
    return b;
  }
};

}  // namespace nuv::vavuv::hir_testing
