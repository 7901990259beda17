// Puts the load of a method into the scope of its call, so that the two
// are memoized together or not at all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The functions nested in a function, and in each of those, as the walk
// of this alignment finds them. The object-method alignment row right after
// it walks the same instructions for the same functions; this alignment
// changes scopes and ranges only, so it takes them from here.
struct NestedFunctions {
  struct Node {
    uint32_t first = 0;  // its nested functions: `ids[first, first + count)`
    uint32_t count = 0;
    bool has_object_method = false;
  };
  // The function first, and each nested function before those nested in
  // it, in the order the walk takes them.
  std::vector<Node> nodes;
  std::vector<FunctionId> ids;

  void clear() {
    nodes.clear();
    ids.clear();
  }
  size_t kept_size() const { return std::max(nodes.size(), ids.size()); }
};

// In `fn` and every function nested in it.
void align_method_call_scopes(HIRFunction& fn, Environment& env);
// The same, and `nested` becomes the list of the functions nested in `fn`.
void align_method_call_scopes(HIRFunction& fn, Environment& env, NestedFunctions& nested);

}  // namespace nuv::vavuv
