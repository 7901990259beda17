/*
 * Walks the function's own instructions once and replaces a method call in place when the type of
 * its receiver has the BuiltInProps shape.
 */
#include "vuz_ovozi_vivevozu/optimization/optimize_props_method_calls.h"

namespace nuv::vavuv {

void optimize_props_method_calls(HIRFunction& fn, Environment& env) {
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      Instruction& instruction = fn.instruction(index);
      const auto* call = std::get_if<MethodCall>(&instruction.value);
      if (!call) continue;
      const Type& receiver =
          env.tables.types[env.tables.identifiers[call->receiver.identifier].type];
      if (receiver.form != TypeForm::Object || receiver.shape_id != ShapeId("BuiltInProps")) {
        continue;
      }
      // Built before the assignment, because `call` points into the value being replaced.
      CallExpression plain{call->property, call->args, call->loc};
      instruction.value = plain;
    }
  }
}

}  // namespace nuv::vavuv
