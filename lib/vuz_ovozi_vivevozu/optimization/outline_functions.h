// Moves every anonymous function expression that captures nothing out of
// the compiled function, to be emitted as a module-level function.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The functions nested in a function, and in each of those, with the
// method calls and whether any object method is among them, as a walk of
// every instruction finds them. Outlining makes the list as it leaves the
// functions (or method-call alignment, when outlining is off), and the
// scope alignments right after it take it instead of walking again: they
// change scopes and ranges only.
struct NestedFunctions {
  struct Call {
    IdentifierId lvalue;
    IdentifierId property;
  };
  struct Node {
    uint32_t first = 0;  // its nested functions: `ids[first, first + count)`
    uint32_t count = 0;
    uint32_t first_call = 0;  // its method calls: `calls[first_call, + call_count)`
    uint32_t call_count = 0;
    bool has_object_method = false;
  };
  // The function first, and each nested function before those nested in
  // it, in instruction order.
  std::vector<Node> nodes;
  std::vector<FunctionId> ids;
  std::vector<Call> calls;  // in instruction order

  void clear() {
    nodes.clear();
    ids.clear();
    calls.clear();
  }
  size_t kept_size() const { return std::max({nodes.size(), ids.size(), calls.size()}); }
};

// Inner functions go first. `excluded`: lvalue identifiers of macro
// operands, whose functions stay in place. The outlined copies wait in the
// environment's list; the expression becomes a load of the new global.
void outline_functions(HIRFunction& fn, Environment& env,
                       const absl::flat_hash_set<uint32_t>& excluded);
// The same, and `nested` becomes the list of the functions left nested in
// `fn` (an outlined one is no longer).
void outline_functions(HIRFunction& fn, Environment& env,
                       const absl::flat_hash_set<uint32_t>& excluded, NestedFunctions& nested);

}  // namespace nuv::vavuv
