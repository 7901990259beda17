// A mutating walk that, at a class member, visits only its decorators and
// its computed key: the member's value and body belong to another `this`
// (and `super`) level, which walks of one level must not enter.
#pragma once

#include "nuv_ast/generated/visitor.h"

namespace nuv::transformer {

template <typename Derived>
class ClassMemberKeysVisitor : public ast::GeneratedVisitor<Derived, true> {
 public:
  void walk_method_definition(ast::MethodDefinition& node) { keys(node); }
  void walk_property_definition(ast::PropertyDefinition& node) { keys(node); }
  void walk_accessor_property(ast::AccessorProperty& node) { keys(node); }

 private:
  template <typename Member>
  void keys(Member& node) {
    Derived& self = static_cast<Derived&>(*this);
    for (ast::Decorator& decorator : node.decorators) self.visit_decorator(decorator);
    if (node.computed) self.visit_property_key(node.key);
  }
};

}  // namespace nuv::transformer
