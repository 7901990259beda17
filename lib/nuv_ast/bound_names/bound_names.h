// The bound-names walk: every `BindingIdentifier` a binding pattern declares,
// in source order.
//
// Object patterns give their property values in order, then the rest
// argument (keys, computed or not, are never visited); array patterns their
// elements in order, skipping holes, then the rest argument; an assignment
// pattern its left side (the default value is never visited). So
// `{a, b: [c, , d = 1], ...e}` visits a, c, d, e. The pending patterns wait
// on an explicit stack, so deep nesting costs heap, not call stack.
#pragma once

#include <cstdint>

#include "nuv_ast/ast/work_stack.h"
#include "nuv_ast/generated/nodes.h"

namespace nuv::ast {

// Runs `action(const BindingIdentifier&)` for every identifier `pattern`
// binds. With `enter_defaults` false, a pattern that has a default value is
// not entered, so only the names bound without a default are visited.
template <typename Action>
void for_each_bound_identifier(const BindingPatternKind& pattern, Action&& action,
                               bool enter_defaults = true) {
  // A lone identifier is the common case: no stack.
  if (const BindingIdentifier* id = pattern.as_binding_identifier()) {
    action(*id);
    return;
  }
  WorkStack<BindingPatternKind, 8> pending;
  pending.push(pattern);
  while (!pending.empty()) {
    const BindingPatternKind next = pending.pop();
    // Children are pushed last first, so that they come off in order.
    if (const BindingIdentifier* id = next.as_binding_identifier()) {
      action(*id);
    } else if (const ObjectPattern* object = next.as_object_pattern()) {
      if (object->rest != nullptr) pending.push(object->rest->argument);
      for (uint32_t i = object->properties.len(); i-- > 0;) {
        pending.push(object->properties[i].value);
      }
    } else if (const ArrayPattern* array = next.as_array_pattern()) {
      if (array->rest != nullptr) pending.push(array->rest->argument);
      for (uint32_t i = array->elements.len(); i-- > 0;) {
        if (array->elements[i].is_some()) pending.push(array->elements[i]);
      }
    } else if (const AssignmentPattern* assignment = next.as_assignment_pattern()) {
      if (enter_defaults) pending.push(assignment->left);
    }
  }
}

}  // namespace nuv::ast
