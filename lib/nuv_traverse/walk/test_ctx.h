// A traversal context for the walk's tests with only the members the walk
// uses (the ancestry stack and the three scope ids), whose stack records
// every operation.
#pragma once

#include <cstddef>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_syntax/ids/ids.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::traverse::testing {

struct TestAncestor {
  AncestorType type;
  void* node;
};

class TestAncestry {
 public:
  // Every operation in order: the type pushed or retagged, 0 for a pop.
  std::vector<int> trace;

  void push_stack(AncestorType type, void* node) {
    stack_.push_back({type, node});
    trace.push_back(int(type));
  }
  void retag_stack(AncestorType type) {
    stack_.back().type = type;
    trace.push_back(int(type));
  }
  void pop_stack() {
    NUV_CHECK(stack_.size() > 1, "Cannot pop all entries");
    stack_.pop_back();
    trace.push_back(0);
  }
  const TestAncestor& parent() const { return stack_.back(); }
  const TestAncestor& ancestor(size_t level) const { return stack_[stack_.size() - 1 - level]; }
  size_t depth() const { return stack_.size() - 1; }

 private:
  std::vector<TestAncestor> stack_{{AncestorType::None, nullptr}};
};

class TestScoping {
 public:
  ScopeId current_scope_id() const { return current_; }
  ScopeId current_hoist_scope_id() const { return hoist_; }
  ScopeId current_block_scope_id() const { return block_; }
  void set_current_scope_id(ScopeId id) { current_ = id; }
  void set_current_hoist_scope_id(ScopeId id) { hoist_ = id; }
  void set_current_block_scope_id(ScopeId id) { block_ = id; }

 private:
  ScopeId current_, hoist_, block_;
};

struct TestCtx {
  TestScoping scoping;
  TestAncestry ancestry;
};

}  // namespace nuv::traverse::testing
